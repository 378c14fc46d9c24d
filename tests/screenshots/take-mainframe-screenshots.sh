#!/usr/bin/env bash
# Starts the program's shell on a virtual X display and saves the splash over the main frame,
# the main frame, its File, View and Edit menus and the Info window as PNG files.
#   tests/screenshots/take-mainframe-screenshots.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
cmake --build "$build" --target mainframe_gallery >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/mainframe_gallery" "$out"
ls "$out"/mainframe*.png
