#!/usr/bin/env bash
# The main road in pictures, on a virtual X display: the file open, the markers placed, the
# progress window and the window behind it (the preview let go of the source), the end of the
# run with the preview back (the MP4 fixture through the main window).
#   tests/mainroad/take-screenshots.sh [output-folder]
# Needs a build (scripts/build), the fixtures and xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/mainroad}
mkdir -p "$out"
cmake --build "$build" --target mainroad_test >/dev/null
VANTOREL_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tests/mainroad_test" --gtest_filter='*mp4_h264_2aac_mp4' >/dev/null
ls "$out"/*.png
