#!/usr/bin/env bash
# Builds and runs the slicing benchmark (offscreen). Makes a 1080p H.264 file of about
# SIZE_MB megabytes (default 1024) once, in the build folder.
#   bench/slicing/run.sh [parts] [files to add]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTOREL_BUILD_DIR:-$root/build}
size=${SIZE_MB:-1024}
media="$build/bench-media/slicing_1080p_${size}mb.mp4"
if [ ! -f "$media" ]; then
  mkdir -p "$(dirname "$media")"
  # 8 Mbit/s: seconds = size * 8 / 8.
  seconds=$size
  ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$seconds" -c:v libx264 -preset ultrafast -b:v 8M -maxrate 8M -bufsize 16M -g 50 -c:a aac -b:a 128k "$media"
fi
cmake --build "$build" --target slicing_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/slicing_bench" "$media" "${1:-10}" "${2:-1000}" "$root/build/fixtures/mp4_h264_2aac.mp4"
