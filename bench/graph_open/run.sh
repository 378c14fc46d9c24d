#!/usr/bin/env bash
# Makes a 1080p H.264 MP4 (30 fps, key frame every 2 s, 20 s) and times opening it to the first
# frame and a key-frame seek through the graph, through plain libav, and with the ffmpeg tools.
# Usage: bench/graph_open/run.sh [build dir] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
reps=${2:-7}
work="$build/bench-media"
mkdir -p "$work"
media="$work/h264_1080p.mp4"
if [ ! -f "$media" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=30:d=20" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
    -c:v libx264 -preset veryfast -profile:v high -g 60 -keyint_min 60 -sc_threshold 0 -bf 2 \
    -c:a aac -b:a 128k -movflags +faststart "$media.tmp.mp4"
  mv -f "$media.tmp.mp4" "$media"
fi
cmake --build "$build" --target graph_open_bench > /dev/null
bin="$build/bin/graph_open_bench"
[ -x "$bin" ] || bin=$(find "$build" -name graph_open_bench -type f -perm -u+x | head -1)
"$bin" "$media" "$reps" 6.0 7.9

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
probe=() open=() seek=()
for _ in $(seq "$reps"); do
  t=$(date +%s%N); ffprobe -v error -select_streams v:0 -read_intervals "%+#1" -show_entries frame=pts -of csv "$media" > /dev/null; probe+=("$(ms "$t")")
  t=$(date +%s%N); ffmpeg -v error -i "$media" -map 0:v:0 -frames:v 1 -f null - ; open+=("$(ms "$t")")
  t=$(date +%s%N); ffmpeg -v error -ss 6 -i "$media" -map 0:v:0 -frames:v 1 -f null - ; seek+=("$(ms "$t")")
done
echo "ffprobe: first frame (process)        $(printf '%s\n' "${probe[@]}" | median)"
echo "ffmpeg:  open to first frame (process) $(printf '%s\n' "${open[@]}" | median)"
echo "ffmpeg:  -ss 6 first frame (process)   $(printf '%s\n' "${seek[@]}" | median)"
