#!/usr/bin/env bash
# Key-press latency in the real main window on 1080p H.264 with 2 s key-frame groups, as MP4,
# Matroska and MPEG-TS (120 s at 25 fps, made once in /tmp; the frame number is drawn in the top
# strip of every picture). Per key: median, 95th percentile and maximum over the presses, then
# the same keys held at 30 presses a second.
# Usage: bench/player/run-latency.sh [build dir] [presses]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
presses=${2:-50}
work=${VANTOREL_BENCH_MEDIA:-/tmp/vantorel-bench-latency}
mkdir -p "$work"
base="$work/latency_1080p25.mp4"
if [ ! -f "$base" ]; then
  strip="nullsrc=s=320x20:r=25:d=120,format=gray,geq=lum='255*mod(floor(N/pow(2\,floor(X/20)))\,2)',scale=1920:120:flags=neighbor"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=120" -f lavfi -i "$strip" \
    -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:d=120" \
    -filter_complex "[0:v][1:v]overlay=0:0:shortest=1,format=yuv420p[v]" -map "[v]" -map 2:a \
    -threads 3 -c:v libx264 -preset veryfast -profile:v high -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 \
    -c:a aac -b:a 128k -movflags +faststart "$base.tmp.mp4"
  mv -f "$base.tmp.mp4" "$base"
fi
for ext in mkv ts; do
  f="$work/latency_1080p25.$ext"
  [ -f "$f" ] || { ffmpeg -hide_banner -loglevel error -y -i "$base" -map 0 -c copy "$f.tmp.$ext" && mv -f "$f.tmp.$ext" "$f"; }
done
cmake --build "$build" --target latency_bench > /dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
for ext in mp4 mkv ts; do
  "$build/bin/latency_bench" "$work/latency_1080p25.$ext" "$presses" 25 50 || status=$?
done
exit $status
