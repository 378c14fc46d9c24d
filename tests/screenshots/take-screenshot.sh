#!/usr/bin/env bash
# Takes a screenshot of the controls gallery on a virtual X display.
#   tests/screenshots/take-screenshot.sh [output.png]
# Needs a build (scripts/build) and xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/controls.png}
mkdir -p "$(dirname "$out")"
cmake --build "$build" --target controls_gallery >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/controls_gallery" "$out"
echo "$out"
