#!/usr/bin/env bash
# Builds and runs the join run benchmark (offscreen): COPIES files of MEGABYTES each, 1080p H.264.
#   bench/join/run_join.sh [copies] [megabytes]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
copies=${1:-20}; megabytes=${2:-50}
source=$("$root/bench/make-joined-media.sh" "$build" "join_${megabytes}mb.mp4" "$megabytes" mp4)
cmake --build "$build" --target join_run_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/join_run_bench" "$source" "$copies"
