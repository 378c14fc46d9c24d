#!/usr/bin/env bash
# Builds and runs the preferences benchmark (offscreen, no display needed).
#   bench/prefs/run.sh [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
cmake --build "$build" --target prefs_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/prefs_bench" "$@"
