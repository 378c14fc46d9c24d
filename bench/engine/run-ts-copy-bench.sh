#!/usr/bin/env bash
# The middle 80 % of a ~480 MB 1080p transport stream cut with the engine's default settings
# (packet copy, only the program's PIDs), with the flag that keeps every PID, and with the
# re-multiplexing path for reference, against `ffmpeg -c copy -map 0` of the same range and `cp`
# of the whole file. The runs are interleaved; prints the median of each and the ratios, and the
# peak memory (max RSS). With BASELINE_BENCH another engine_bench (an earlier build) cuts the same
# ranges in the same runs, for a before-and-after in one table. KIND=ps does the same for the
# middle 80 % of a ~1 GB program stream (pack copy; there is no flag to compare). KIND=mp4 cuts the
# middle 80 % of a ~480 MB 1080p H.264/AAC MP4 file (media data copied, index written anew).
# Usage: [KIND=ts|ps|mp4] [ENGINE_BENCH=binary] [BASELINE_BENCH=binary] run-ts-copy-bench.sh BUILD_DIR [RUNS]
#        (media in BUILD_DIR/bench-media, outside git)
set -euo pipefail
build=${1:?usage: run-ts-copy-bench.sh BUILD_DIR [RUNS]}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
kind=${KIND:-ts}
if [ "$kind" = ps ]; then
  big=$("$here/../make-joined-media.sh" "$build" ps_1080p_1gb.vob 1024 vob); ext=vob; type=mpg_ps
elif [ "$kind" = mp4 ]; then
  big=$("$here/../make-joined-media.sh" "$build" mp4_1080p_480mb.mp4 480 mp4); ext=mp4; type=mp4
else
  big=$("$here/../make-joined-media.sh" "$build" ts_1080p_480mb.ts 480 mpegts); ext=ts; type=mpg_ts
fi
work=$(dirname "$big")/$kind-copy-out
mkdir -p "$work"
bench=${ENGINE_BENCH:-$build/bin/engine_bench}  # another build of it, to compare
baseline=${BASELINE_BENCH:-}
paths=(packets)
[ -n "$baseline" ] && paths+=(base_pkts)
[ "$kind" = ts ] && paths+=(flag) && [ -n "$baseline" ] && paths+=(base_flag)
paths+=(remux ffmpeg cp)
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$big")
start=$(echo "$dur * 0.1" | bc -l); stop=$(echo "$dur * 0.9" | bc -l); len=$(echo "$stop - $start" | bc -l)
cat "$big" > /dev/null  # the same cache state for all
declare -A secs wall rss
# Wall seconds of the whole process and its max RSS (kB), the output removed and the previous
# one written out first; for the engine also its own seconds (Start to OnStop, as the program
# sees a save), else the process's.
measure() {
  local name=$1; shift
  rm -f "$work"/out.* "$work"/*."$ext"; sync
  /usr/bin/time -f "TIME %e %M" -o "$work/.time" "$@" > "$work/.out" 2> "$work/.err" || { cat "$work/.err" >&2; exit 1; }
  local line own
  line=$(grep '^TIME' "$work/.time")
  own=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/.out")
  wall[$name]+="$(echo "$line" | awk '{print $2}') "
  secs[$name]+="${own:-$(echo "$line" | awk '{print $2}')} "
  rss[$name]+="$(echo "$line" | awk '{print $3}') "
}
for run in $(seq 1 "$runs"); do
  measure packets "$bench" "$big" "$work/default.$ext" "$start" "$stop" "$type"
  [ -n "$baseline" ] && measure base_pkts "$baseline" "$big" "$work/default.$ext" "$start" "$stop" "$type"
  if [ "$kind" = ts ]; then
    measure flag "$bench" "$big" "$work/flag.ts" "$start" "$stop" mpg_ts 0x200000
    [ -n "$baseline" ] && measure base_flag "$baseline" "$big" "$work/flag.ts" "$start" "$stop" mpg_ts 0x200000
  fi
  measure remux "$bench" "$big" "$work/remux.$ext" "$start" "$stop" "$type" 0 remux
  measure ffmpeg ffmpeg -hide_banner -loglevel error -y -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/ffmpeg.$ext"
  measure cp cp "$big" "$work/copy.$ext"
done
# The default cut once more, checked: its length (from the key frame up to 2 s before the start)
# and its streams.
rm -f "$work"/*
"$bench" "$big" "$work/default.$ext" "$start" "$stop" "$type" > /dev/null
got=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/default.$ext")
[ "$(echo "($got - $len) < 2.5 && ($len - $got) < 0.5" | bc -l)" = 1 ] || { echo "default cut lasts $got s, expected $len s" >&2; exit 1; }
types() { ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" | tr -d ',' | grep -v '^$' | sort -u | tr '\n' ' '; }
[ "$(types "$work/default.$ext")" = "$(types "$big")" ] || { echo "default cut lost a stream" >&2; exit 1; }
rm -rf "$work"
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
printf "source %s, %d MB, cut %.1f s .. %.1f s, %d interleaved runs (medians)\n" "$(basename "$big")" \
  $(( $(stat -c %s "$big") / 1048576 )) "$start" "$stop" "$runs"
printf "%-9s %9s %9s %10s\n" path seconds wall_s max_rss_MB
for k in "${paths[@]}"; do
  label=$k; [ "$kind" = mp4 ] && [ "$k" = packets ] && label=boxes  # MP4 copies its media data box
  printf "%-9s %9.3f %9.3f %10.1f\n" "$label" "$(echo "${secs[$k]}" | median)" "$(echo "${wall[$k]}" | median)" \
    "$(echo "$(echo "${rss[$k]}" | median) / 1024" | bc -l)"
done
p=$(echo "${secs[packets]}" | median); f=$(echo "${secs[ffmpeg]}" | median); c=$(echo "${secs[cp]}" | median)
pw=$(echo "${wall[packets]}" | median)
printf "default/cp %.2f (goal <= 1.3)   default/ffmpeg %.2f (goal <= 0.5)   whole process: %.2f and %.2f\n" \
  "$(echo "$p / $c" | bc -l)" "$(echo "$p / $f" | bc -l)" "$(echo "$pw / $c" | bc -l)" "$(echo "$pw / $f" | bc -l)"
r=$(echo "${secs[remux]}" | median)
printf "remux/cp %.2f   remux/ffmpeg %.2f\n" "$(echo "$r / $c" | bc -l)" "$(echo "$r / $f" | bc -l)"
if [ -n "$baseline" ]; then
  b=$(echo "${secs[base_pkts]}" | median)
  printf "baseline: default/cp %.2f\n" "$(echo "$b / $c" | bc -l)"
fi
if [ "$kind" = ts ]; then
  fl=$(echo "${secs[flag]}" | median)
  printf "flag/cp %.2f\n" "$(echo "$fl / $c" | bc -l)"
  if [ -n "$baseline" ]; then
    printf "baseline: flag/cp %.2f\n" "$(echo "$(echo "${secs[base_flag]}" | median) / $c" | bc -l)"
  fi
fi
