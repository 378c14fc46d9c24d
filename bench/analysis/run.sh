#!/usr/bin/env bash
# Generates the benchmark media (outside git, never part of the test run) and times the full
# analysis against ffprobe. Usage: bench/analysis/run.sh [MEDIA_DIR] (default build/bench-media).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
media=${1:-$build/bench-media}
mkdir -p "$media"
common=(-hide_banner -loglevel error -y)
if [ ! -s "$media/h264_1080p.mp4" ]; then
  ffmpeg "${common[@]}" -f lavfi -i testsrc2=s=1920x1080:r=25:d=60 -f lavfi -i sine=frequency=440:d=60 \
    -c:v libx264 -preset veryfast -g 25 -c:a aac -b:a 128k "$media/h264_1080p.mp4"
fi
if [ ! -s "$media/mpeg2_1g.ts" ]; then
  # Stops at 1 GiB.
  ffmpeg "${common[@]}" -f lavfi -i testsrc2=s=1920x1080:r=25:d=900 -f lavfi -i sine=frequency=440:d=900 \
    -c:v mpeg2video -b:v 60M -maxrate 60M -bufsize 12M -g 12 -c:a mp2 -b:a 192k \
    -fs 1073741824 -f mpegts "$media/mpeg2_1g.ts"
fi
cmake --build "$build" --target bench_analysis > /dev/null
"$build/bin/bench_analysis" "$media/h264_1080p.mp4" "$media/mpeg2_1g.ts"
