#!/usr/bin/env bash
# Frame-accurate cut of the middle 80% of the ~1 GB files made by run-bench.sh against a
# key-frame cut of the same interval; prints times, memory (the most of the frame-accurate runs)
# and the copied share of the video.
# Usage: [RUNS=n] run-accurate-bench.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?usage: run-accurate-bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/vantorel-bench}
bench="$build/bin/accurate_bench"
[ -f "$work/big.mp4" ] || { echo "run run-bench.sh first to make $work/big.*" >&2; exit 1; }
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/big.mp4")
# Cuts off the key frames, so both ends need re-encoding.
start=$(echo "$dur * 0.1 + 0.52" | bc -l); stop=$(echo "$dur * 0.9 + 0.52" | bc -l)
# Key-frame and frame-accurate cuts alternate, three of each (RUNS=n for more where the machine
# is busy): the medians are compared, so a busy machine slows both alike.
runs=${RUNS:-3}
median() { printf "%s\n" "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-4s %8s %8s %10s %10s %10s %10s\n" ext gop_s acc_s acc/gop copied% enc_pics acc_rss_MB
for ext in mp4 mkv ts; do
  big="$work/big.$ext"
  [ -f "$big" ] || continue
  cat "$big" > /dev/null
  gtimes=() atimes=() rss=0
  for _ in $(seq 1 $runs); do
    rm -f "$work/out_gop.$ext" "$work/out_acc.$ext"
    g=$("$bench" "$big" "$work/out_gop.$ext" "$start" "$stop" 0 2>/dev/null)
    a=$("$bench" "$big" "$work/out_acc.$ext" "$start" "$stop" 1 2>/dev/null)
    gtimes+=("$(echo "$g" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
    atimes+=("$(echo "$a" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
    r=$(echo "$a" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p'); [ "$r" -gt "$rss" ] && rss=$r
  done
  gs=$(median "${gtimes[@]}"); as=$(median "${atimes[@]}")
  share=$(echo "$a" | sed -n 's/.*copied_share=\([0-9.]*\).*/\1/p'); enc=$(echo "$a" | sed -n 's/.*encoded_pictures=\([0-9]*\).*/\1/p')
  ffmpeg -hide_banner -loglevel error -i "$work/out_acc.$ext" -map 0 -c copy -f null - || { echo "accurate output of $ext does not read back" >&2; exit 1; }
  printf "%-4s %8.2f %8.2f %10.2f %10.2f %10d %10.1f\n" "$ext" "$gs" "$as" "$(echo "$as / $gs" | bc -l)" \
    "$(echo "$share * 100" | bc -l)" "$enc" "$(echo "$rss / 1024" | bc -l)"
  rm -f "$work/out_gop.$ext" "$work/out_acc.$ext"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
