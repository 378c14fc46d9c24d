#!/usr/bin/env bash
# Builds and runs the join list benchmark (offscreen, no display needed); needs the fixtures.
#   bench/join/run.sh [files]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
cmake --build "$build" --target join_list_add_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/join_list_add_bench" "$@"
