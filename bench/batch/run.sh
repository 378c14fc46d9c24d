#!/usr/bin/env bash
# Builds and runs the batch manager benchmark (offscreen, no display needed).
#   bench/batch/run.sh [tasks] [log lines]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
cmake --build "$build" --target batch_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/batch_bench" "$@"
