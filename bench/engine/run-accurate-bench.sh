#!/usr/bin/env bash
# Frame-accurate cut of the middle 80% of the ~1 GB files made by run-bench.sh against a
# key-frame cut of the same interval; prints times, memory and the copied share of the video.
# Usage: run-accurate-bench.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?usage: run-accurate-bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/vantorel-bench}
bench="$build/bin/accurate_bench"
[ -f "$work/big.mp4" ] || { echo "run run-bench.sh first to make $work/big.*" >&2; exit 1; }
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/big.mp4")
# Cuts off the key frames, so both ends need re-encoding.
start=$(echo "$dur * 0.1 + 0.52" | bc -l); stop=$(echo "$dur * 0.9 + 0.52" | bc -l)
printf "%-4s %8s %8s %10s %10s %10s %10s\n" ext gop_s acc_s acc/gop copied% enc_pics acc_rss_MB
for ext in mp4 mkv ts; do
  big="$work/big.$ext"
  [ -f "$big" ] || continue
  rm -f "$work/out_gop.$ext" "$work/out_acc.$ext"
  cat "$big" > /dev/null
  g=$("$bench" "$big" "$work/out_gop.$ext" "$start" "$stop" 0)
  a=$("$bench" "$big" "$work/out_acc.$ext" "$start" "$stop" 1)
  gs=$(echo "$g" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'); as=$(echo "$a" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  share=$(echo "$a" | sed -n 's/.*copied_share=\([0-9.]*\).*/\1/p'); enc=$(echo "$a" | sed -n 's/.*encoded_pictures=\([0-9]*\).*/\1/p')
  rss=$(echo "$a" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p')
  ffmpeg -hide_banner -loglevel error -i "$work/out_acc.$ext" -map 0 -c copy -f null - || { echo "accurate output of $ext does not read back" >&2; exit 1; }
  printf "%-4s %8.2f %8.2f %10.2f %10.2f %10d %10.1f\n" "$ext" "$gs" "$as" "$(echo "$as / $gs" | bc -l)" \
    "$(echo "$share * 100" | bc -l)" "$enc" "$(echo "$rss / 1024" | bc -l)"
  rm -f "$work/out_gop.$ext" "$work/out_acc.$ext"
done
