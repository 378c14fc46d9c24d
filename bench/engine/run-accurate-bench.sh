#!/usr/bin/env bash
# Frame-accurate cut of the middle 80% of the ~1 GB files made by run-bench.sh against a
# key-frame cut of the same interval; prints times, memory (the most of the frame-accurate runs)
# and the copied share of the video. Given a second build (such as one of the main branch), both
# builds are run in turn on the same cuts and each gets its line ("before" and "after").
# Usage: [RUNS=n] run-accurate-bench.sh BUILD_DIR [WORK_DIR [BASELINE_BUILD_DIR]]
set -euo pipefail
build=${1:?usage: run-accurate-bench.sh BUILD_DIR [WORK_DIR [BASELINE_BUILD_DIR]]}
work=${2:-${TMPDIR:-/tmp}/vantorel-bench}
baseline=${3:-}
[ -f "$work/big.mp4" ] || { echo "run run-bench.sh first to make $work/big.*" >&2; exit 1; }
names=(after) benches=("$build/bin/accurate_bench")
if [ -n "$baseline" ]; then
  names=(before after) benches=("$baseline/bin/accurate_bench" "$build/bin/accurate_bench")
fi
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/big.mp4")
# Cuts off the key frames, so both ends need re-encoding.
start=$(echo "$dur * 0.1 + 0.52" | bc -l); stop=$(echo "$dur * 0.9 + 0.52" | bc -l)
# Key-frame and frame-accurate cuts alternate, and so do the builds, three rounds (RUNS=n for
# more where the machine is busy): the medians are compared, so a busy machine slows all alike.
runs=${RUNS:-3}
median() { printf "%s\n" "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
field() { echo "$2" | sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-4s %-6s %8s %8s %10s %10s %10s %10s\n" ext build gop_s acc_s acc/gop copied% enc_pics acc_rss_MB
for ext in mp4 mkv ts; do
  big="$work/big.$ext"
  [ -f "$big" ] || continue
  cat "$big" > /dev/null
  declare -A gtimes=() atimes=() rss=() last=()
  for round in $(seq 1 "$runs"); do
    # Each round starts with the other build, and every cut writes to a disk that holds no
    # earlier output: the first cut of a round and a fuller disk would each favour one build.
    order=("${!benches[@]}")
    [ $((round % 2)) -eq 0 ] && [ ${#order[@]} -eq 2 ] && order=(1 0)
    for b in "${order[@]}"; do
      rm -f "$work/out_gop.$ext" "$work"/out_acc_*."$ext"
      g=$("${benches[$b]}" "$big" "$work/out_gop.$ext" "$start" "$stop" 0 2>/dev/null)
      rm -f "$work/out_gop.$ext"
      a=$("${benches[$b]}" "$big" "$work/out_acc_$b.$ext" "$start" "$stop" 1 2>/dev/null)
      ffmpeg -hide_banner -loglevel error -i "$work/out_acc_$b.$ext" -map 0 -c copy -f null - \
        || { echo "accurate output of $ext (${names[$b]}) does not read back" >&2; exit 1; }
      gtimes[$b]+=" $(field seconds "$g")"
      atimes[$b]+=" $(field seconds "$a")"
      r=$(field peak_rss_kb "$a"); [ "$r" -gt "${rss[$b]:-0}" ] && rss[$b]=$r
      last[$b]=$a
    done
  done
  for b in "${!benches[@]}"; do
    # shellcheck disable=SC2086
    gs=$(median ${gtimes[$b]}); as=$(median ${atimes[$b]})
    printf "%-4s %-6s %8.2f %8.2f %10.2f %10.2f %10d %10.1f\n" "$ext" "${names[$b]}" "$gs" "$as" "$(echo "$as / $gs" | bc -l)" \
      "$(echo "$(field copied_share "${last[$b]}") * 100" | bc -l)" "$(field encoded_pictures "${last[$b]}")" \
      "$(echo "${rss[$b]} / 1024" | bc -l)"
  done
  rm -f "$work/out_gop.$ext" "$work"/out_acc_*."$ext"
  unset gtimes atimes rss last
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
