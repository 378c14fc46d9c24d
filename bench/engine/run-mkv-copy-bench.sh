#!/usr/bin/env bash
# The middle 80 % of a ~480 MB 1080p H.264/AAC Matroska file cut on key frames by the engine's
# default path (cluster copy) and by the re-multiplexing path it replaces, against
# `mkvmerge --split parts:` and `ffmpeg -c copy -map 0` of the same range and `cp` of the whole
# file. The runs are interleaved; prints the median of each, the ratios, and the peak memory (max
# RSS). With BASELINE_BENCH another engine_bench (an earlier build) cuts the same range in the
# same runs.
# Usage: [ENGINE_BENCH=binary] [BASELINE_BENCH=binary] run-mkv-copy-bench.sh BUILD_DIR [RUNS]
#        (media in BUILD_DIR/bench-media, outside git)
set -euo pipefail
build=${1:?usage: run-mkv-copy-bench.sh BUILD_DIR [RUNS]}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
big=$("$here/../make-joined-media.sh" "$build" mkv_1080p_480mb.mkv 460 matroska)
work=$(dirname "$big")/mkv-copy-out
mkdir -p "$work"
bench=${ENGINE_BENCH:-$build/bin/engine_bench}
baseline=${BASELINE_BENCH:-}
command -v mkvmerge > /dev/null || { echo "mkvmerge (MKVToolNix) is needed for the comparison" >&2; exit 1; }
paths=(clusters)
[ -n "$baseline" ] && paths+=(baseline)
paths+=(remux mkvmerge ffmpeg cp)
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$big")
start=$(echo "$dur * 0.1" | bc -l); stop=$(echo "$dur * 0.9" | bc -l)
clock() { awk -v s="$1" 'BEGIN { printf "%02d:%02d:%06.3f", int(s / 3600), int(s / 60) % 60, s - 60 * int(s / 60) }'; }
cat "$big" > /dev/null  # the same cache state for all
declare -A secs wall rss
# Wall seconds of the whole process and its max RSS (kB), the output removed and the previous
# one written out first; for the engine also its own seconds (Start to OnStop, as the program
# sees a save), else the process's.
measure() {
  local name=$1; shift
  rm -f "$work"/*.mkv; sync
  /usr/bin/time -f "TIME %e %M" -o "$work/.time" "$@" > "$work/.out" 2> "$work/.err" || { cat "$work/.err" >&2; exit 1; }
  local line own
  line=$(grep '^TIME' "$work/.time")
  own=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/.out")
  wall[$name]+="$(echo "$line" | awk '{print $2}') "
  secs[$name]+="${own:-$(echo "$line" | awk '{print $2}')} "
  rss[$name]+="$(echo "$line" | awk '{print $3}') "
}
for run in $(seq 1 "$runs"); do
  measure clusters "$bench" "$big" "$work/clusters.mkv" "$start" "$stop" matroska
  [ -n "$baseline" ] && measure baseline "$baseline" "$big" "$work/clusters.mkv" "$start" "$stop" matroska
  measure remux "$bench" "$big" "$work/remux.mkv" "$start" "$stop" matroska 0 remux
  measure mkvmerge mkvmerge -q -o "$work/mkvmerge.mkv" --split "parts:$(clock "$start")-$(clock "$stop")" "$big"
  measure ffmpeg ffmpeg -hide_banner -loglevel error -y -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/ffmpeg.mkv"
  measure cp cp "$big" "$work/copy.mkv"
done
# The cuts once more, checked: the cluster copy keeps the pictures the re-multiplexing path keeps
# (from the key picture at or before the start to the stop) and decodes without a word from
# ffmpeg; the lengths are printed beside mkvmerge's (which starts on the key picture after the
# start and runs on to the key picture after the stop).
rm -f "$work"/*
"$bench" "$big" "$work/clusters.mkv" "$start" "$stop" matroska > /dev/null
"$bench" "$big" "$work/remux.mkv" "$start" "$stop" matroska 0 remux > /dev/null 2>&1
mkvmerge -q -o "$work/mkvmerge.mkv" --split "parts:$(clock "$start")-$(clock "$stop")" "$big"
lengths=""
for k in clusters remux mkvmerge; do
  lengths+="$k $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/$k.mkv") s  "
done
last() { ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$1" | tail -1; }
[ "$(last "$work/clusters.mkv")" = "$(last "$work/remux.mkv")" ] || { echo "the cut does not end on the re-multiplexing path's picture ($lengths)" >&2; exit 1; }
echo "lengths: $lengths"
[ -z "$(ffmpeg -v error -i "$work/clusters.mkv" -f null - 2>&1)" ] || { echo "the cut does not decode cleanly" >&2; exit 1; }
rm -rf "$work"
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
printf "source %s, %d MB, cut %.2f s .. %.2f s, %d interleaved runs (medians)\n" "$(basename "$big")" \
  $(( $(stat -c %s "$big") / 1048576 )) "$start" "$stop" "$runs"
printf "lengths: %s\n" "$lengths"
printf "%-9s %9s %9s %10s\n" path seconds wall_s max_rss_MB
for k in "${paths[@]}"; do
  printf "%-9s %9.3f %9.3f %10.1f\n" "$k" "$(echo "${secs[$k]}" | median)" "$(echo "${wall[$k]}" | median)" \
    "$(echo "$(echo "${rss[$k]}" | median) / 1024" | bc -l)"
done
m() { echo "${secs[$1]}" | median; }
w() { echo "${wall[$1]}" | median; }
printf "clusters/cp %.2f (goal <= 1.3)   clusters/mkvmerge %.2f (goal < 1)   clusters/remux %.2f   clusters/ffmpeg %.2f\n" \
  "$(echo "$(m clusters) / $(m cp)" | bc -l)" "$(echo "$(m clusters) / $(m mkvmerge)" | bc -l)" \
  "$(echo "$(m clusters) / $(m remux)" | bc -l)" "$(echo "$(m clusters) / $(m ffmpeg)" | bc -l)"
printf "whole process: clusters/cp %.2f   clusters/mkvmerge %.2f\n" \
  "$(echo "$(w clusters) / $(w cp)" | bc -l)" "$(echo "$(w clusters) / $(w mkvmerge)" | bc -l)"
if [ -n "$baseline" ]; then
  printf "baseline/cp %.2f\n" "$(echo "$(m baseline) / $(m cp)" | bc -l)"
fi
