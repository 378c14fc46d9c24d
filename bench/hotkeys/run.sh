#!/usr/bin/env bash
# Builds and runs the hot-key benchmark (offscreen, no display needed).
#   bench/hotkeys/run.sh [profiles] [presses]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
cmake --build "$build" --target hotkey_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/hotkey_bench" "$@"
