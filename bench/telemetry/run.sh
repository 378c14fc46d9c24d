#!/usr/bin/env bash
# Builds and runs the telemetry benchmark (offscreen, no display needed).
#   bench/telemetry/run.sh [points] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
cmake --build "$build" --target telemetry_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/telemetry_bench" "$@"
