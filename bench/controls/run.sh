#!/usr/bin/env bash
# Builds and runs the list benchmark (offscreen, no display needed).
#   bench/controls/run.sh [rows] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
cmake --build "$build" --target list_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/list_bench" "$@"
