#!/usr/bin/env bash
# Key-frame cuts of the middle 80 % of a ~480 MB 1080p H.264/AAC file, side by side in one run:
# the engine as the program runs it ("engine"), the stream-copy writer alone ("remux"), for MP4
# the media-data copy (Mp4BoxCutter, "copy"), `ffmpeg -c copy -map 0` of the same range, `mkvmerge --split parts:` of the
# same range (when mkvtoolnix is installed; it always writes Matroska) and `cp` of the whole file.
# The runs are interleaved; prints the median of each, the ratios and the peak memory (max RSS).
# Usage: [KIND=mp4|mkv] [ENGINE_BENCH=binary] run-copy-bench.sh BUILD_DIR [RUNS]
#        (media in BUILD_DIR/bench-media, outside git)
set -euo pipefail
build=${1:?usage: run-copy-bench.sh BUILD_DIR [RUNS]}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
kind=${KIND:-mp4}
case "$kind" in
  mp4) big=$("$here/../make-joined-media.sh" "$build" mp4_1080p_480mb.mp4 480 mp4); ext=mp4 ;;
  mkv) big=$("$here/../make-joined-media.sh" "$build" mkv_1080p_480mb.mkv 480 matroska); ext=mkv ;;
  *) echo "KIND is mp4 or mkv" >&2; exit 2 ;;
esac
work=$(dirname "$big")/$kind-copy-out
mkdir -p "$work"
bench=${ENGINE_BENCH:-$build/bin/engine_bench}
paths=(engine remux)
[ "$kind" = mp4 ] && paths+=(copy)
paths+=(ffmpeg)
have_mkvmerge=0
if command -v mkvmerge > /dev/null; then have_mkvmerge=1; paths+=(mkvmerge); fi
paths+=(cp)
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$big")
start=$(echo "$dur * 0.1" | bc -l); stop=$(echo "$dur * 0.9" | bc -l)
stamp() { awk -v s="$1" 'BEGIN { printf "%02d:%02d:%06.3f", int(s / 3600), int(s % 3600 / 60), s - 60 * int(s / 60) }'; }
cat "$big" > /dev/null  # the same cache state for all
declare -A secs wall rss
# Wall seconds of the whole process and its max RSS (kB), the previous output removed first;
# for the engine also its own seconds (Start to OnStop, as the program sees a save).
measure() {
  local name=$1; shift
  rm -f "$work"/*; sync
  local rc=0
  /usr/bin/time -f "TIME %e %M" -o "$work/.time" "$@" > "$work/.out" 2> "$work/.err" || rc=$?
  # mkvmerge ends with 1 after warnings; anything else is a failure.
  if [ "$rc" -ne 0 ] && ! { [ "$name" = mkvmerge ] && [ "$rc" -eq 1 ]; }; then cat "$work/.err" "$work/.out" >&2; exit 1; fi
  local line own
  line=$(grep '^TIME' "$work/.time")
  own=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/.out")
  wall[$name]+="$(echo "$line" | awk '{print $2}') "
  secs[$name]+="${own:-$(echo "$line" | awk '{print $2}')} "
  rss[$name]+="$(echo "$line" | awk '{print $3}') "
}
for run in $(seq 1 "$runs"); do
  measure engine "$bench" "$big" "$work/engine.$ext" "$start" "$stop"
  measure remux "$bench" "$big" "$work/remux.$ext" "$start" "$stop" 0 0 remux
  [ "$kind" = mp4 ] && measure copy "$bench" "$big" "$work/copy.$ext" "$start" "$stop" 0 0 copy
  measure ffmpeg ffmpeg -hide_banner -loglevel error -y -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/ffmpeg.$ext"
  [ "$have_mkvmerge" = 1 ] && measure mkvmerge mkvmerge -q -o "$work/mkvmerge.mkv" --split "parts:$(stamp "$start")-$(stamp "$stop")" "$big"
  measure cp cp "$big" "$work/whole.$ext"
done
# The engine's cut once more, checked: it decodes without errors and lasts as long as the
# stream-copy writer's.
rm -f "$work"/*
"$bench" "$big" "$work/engine.$ext" "$start" "$stop" > /dev/null
"$bench" "$big" "$work/remux.$ext" "$start" "$stop" 0 0 remux > /dev/null
errors=$(ffmpeg -v error -i "$work/engine.$ext" -map 0 -f null - 2>&1 | head -5)
[ -z "$errors" ] || { echo "the engine's cut decodes with errors: $errors" >&2; exit 1; }
lengths() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
ours=$(lengths "$work/engine.$ext"); before=$(lengths "$work/remux.$ext")
[ "$ours" = "$before" ] || { echo "the engine's cut lasts $ours s, the stream-copy writer's $before s" >&2; exit 1; }
if [ "$kind" = mp4 ]; then
  # The copy holds every picture and sound frame the stream-copy writer's cut holds.
  "$bench" "$big" "$work/copy.$ext" "$start" "$stop" 0 0 copy > /dev/null
  hashes() { ffmpeg -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#'; }
  [ "$(hashes "$work/copy.$ext" | md5sum)" = "$(hashes "$work/remux.$ext" | md5sum)" ] \
    || { echo "the media-data copy differs from the stream-copy writer's cut" >&2; exit 1; }
fi
if [ "$have_mkvmerge" = 1 ]; then
  mkvmerge -q -o "$work/mkvmerge.mkv" --split "parts:$(stamp "$start")-$(stamp "$stop")" "$big" || true
  echo "lengths: engine $ours s, mkvmerge $(lengths "$work/mkvmerge.mkv") s"
fi
rm -rf "$work"
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
printf "source %s, %d MB, cut %.1f s .. %.1f s, %d interleaved runs (medians)\n" "$(basename "$big")" \
  $(( $(stat -c %s "$big") / 1048576 )) "$start" "$stop" "$runs"
printf "%-9s %9s %9s %10s\n" path seconds wall_s max_rss_MB
for k in "${paths[@]}"; do
  printf "%-9s %9.3f %9.3f %10.1f\n" "$k" "$(echo "${secs[$k]}" | median)" "$(echo "${wall[$k]}" | median)" \
    "$(echo "$(echo "${rss[$k]}" | median) / 1024" | bc -l)"
done
e=$(echo "${secs[engine]}" | median); r=$(echo "${secs[remux]}" | median)
f=$(echo "${secs[ffmpeg]}" | median); c=$(echo "${secs[cp]}" | median)
printf "engine/cp %.2f (goal <= 1.3)   remux/cp %.2f   engine/ffmpeg %.2f   remux/ffmpeg %.2f\n" \
  "$(echo "$e / $c" | bc -l)" "$(echo "$r / $c" | bc -l)" "$(echo "$e / $f" | bc -l)" "$(echo "$r / $f" | bc -l)"
if [ "$kind" = mp4 ]; then
  y=$(echo "${secs[copy]}" | median)
  printf "copy/cp %.2f   copy/remux %.2f\n" "$(echo "$y / $c" | bc -l)" "$(echo "$y / $r" | bc -l)"
fi
if [ "$have_mkvmerge" = 1 ]; then
  m=$(echo "${secs[mkvmerge]}" | median)
  printf "engine/mkvmerge %.2f   remux/mkvmerge %.2f\n" "$(echo "$e / $m" | bc -l)" "$(echo "$r / $m" | bc -l)"
fi
