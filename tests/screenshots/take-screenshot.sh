#!/usr/bin/env bash
# Takes a screenshot of the controls gallery (or of the player's video window) on a virtual
# X display.
#   tests/screenshots/take-screenshot.sh [output.png]
#   tests/screenshots/take-screenshot.sh player [output.png]   (needs the fixtures)
# Needs a build (scripts/build) and xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
if [ "${1:-}" = player ]; then
  out=${2:-$build/screenshots/player.png}
  mkdir -p "$(dirname "$out")"
  cmake --build "$build" --target player_gallery >/dev/null
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/player_gallery" "$build/fixtures" "$out"
  echo "$out"
  exit 0
fi
out=${1:-$build/screenshots/controls.png}
mkdir -p "$(dirname "$out")"
cmake --build "$build" --target controls_gallery >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/controls_gallery" "$out"
echo "$out"
