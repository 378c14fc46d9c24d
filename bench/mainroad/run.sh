#!/usr/bin/env bash
# The main road on a ~1 GB 1080p H.264 MP4 (made once, kept under the build folder):
#  - open to the first picture shown in the main window (offscreen), and to the end of the
#    timeline's background reading (index, thumbnails, waveform);
#  - the middle 80 % saved through the window (File > Save Media File As to the end of the run,
#    preview rebuilt), by the engine alone (engine_bench: Start to the stop callback) and by
#    `ffmpeg -c copy` on the same cut.
# Runs interleaved, medians printed as a table. Usage: bench/mainroad/run.sh [build dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
cmake --build "$build" --target mainroad_bench engine_bench > /dev/null
big=$("$root/bench/mainroad/make-media.sh" "$build")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-mainroad.XXXXXX")
trap 'rm -rf "$work"' EXIT
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$big")
# The window cuts at a tenth of its timeline from each end; the others get the same times.
start=$(echo "$dur * 0.1" | bc -l); stop=$(echo "$dur * 0.9" | bc -l); len=$(echo "$stop - $start" | bc -l)
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
check() {  # the output lasts the kept 80 % (within a group of pictures)
  local got; got=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
  [ "$(echo "($got - $len) < 3 && ($len - $got) < 3" | bc -l)" = 1 ] || { echo "$1 lasts $got s, expected $len s" >&2; exit 1; }
}
cat "$big" > /dev/null  # every run starts from the page cache
opens=() timeline=() window=() before=() during=() after=() engine=() ffm=()
for i in $(seq "$runs"); do
  line=$(QT_QPA_PLATFORM=offscreen "$build/bin/mainroad_bench" "$big" "$work/window.mp4" 1 2>/dev/null | grep '^run=')
  opens+=("$(echo "$line" | sed -n 's/.*open_ms=\([0-9.]*\).*/\1/p')")
  timeline+=("$(echo "$line" | sed -n 's/.*timeline_ms=\([0-9.]*\).*/\1/p')")
  window+=("$(echo "$line" | sed -n 's/.*window_save_s=\([0-9.]*\).*/\1/p')")
  before+=("$(echo "$line" | sed -n 's/.*before_start_s=\([0-9.]*\).*/\1/p')")
  during+=("$(echo "$line" | sed -n 's/.* run_s=\([0-9.]*\).*/\1/p')")
  after+=("$(echo "$line" | sed -n 's/.*after_run_s=\([0-9.]*\).*/\1/p')")
  check "$work/window.mp4"; rm -f "$work/window.mp4"
  line=$("$build/bin/engine_bench" "$big" "$work/engine.mp4" "$start" "$stop")
  engine+=("$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
  check "$work/engine.mp4"; rm -f "$work/engine.mp4"
  t0=$(now); ffmpeg -hide_banner -loglevel error -y -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/ffmpeg.mp4"; t1=$(now)
  ffm+=("$(echo "$t1 - $t0" | bc -l)")
  rm -f "$work/ffmpeg.mp4"
  echo "run $i: open ${opens[-1]} ms, window ${window[-1]} s (${before[-1]} + ${during[-1]} + ${after[-1]}), engine ${engine[-1]} s, ffmpeg ${ffm[-1]} s" >&2
done
o=$(printf '%s\n' "${opens[@]}" | median); w=$(printf '%s\n' "${window[@]}" | median)
e=$(printf '%s\n' "${engine[@]}" | median); f=$(printf '%s\n' "${ffm[@]}" | median)
printf "file: %s (%d MB, %.1f s), kept %.1f s to %.1f s, median of %d runs\n" "$(basename "$big")" \
  $(( $(stat -c %s "$big") / 1048576 )) "$dur" "$start" "$stop" "$runs"
printf "%-44s %10s\n" "measure" "median"
printf "%-44s %8.1f ms\n" "open to first picture in the window" "$o"
printf "%-44s %8.1f ms\n" "open to the timeline's reading done" "$(printf '%s\n' "${timeline[@]}" | median)"
b=$(printf '%s\n' "${before[@]}" | median); d=$(printf '%s\n' "${during[@]}" | median)
a=$(printf '%s\n' "${after[@]}" | median)
printf "%-44s %8.3f s\n" "save middle 80 %: through the window" "$w"
printf "%-44s %8.3f s\n" "  command to the engine's start" "$b"
printf "%-44s %8.3f s\n" "  the run (progress window shown)" "$d"
printf "%-44s %8.3f s\n" "  the preview's rebuild after the run" "$a"
printf "%-44s %8.3f s\n" "save middle 80 %: engine alone" "$e"
printf "%-44s %8.3f s\n" "save middle 80 %: ffmpeg -c copy (process)" "$f"
printf "%-44s %8.1f %%\n" "window over engine, to the preview back" "$(echo "($w / $e - 1) * 100" | bc -l)"
printf "%-44s %8.1f %%\n" "window over engine, to the run's end" "$(echo "(($b + $d) / $e - 1) * 100" | bc -l)"
printf "%-44s %8.2f\n" "engine / ffmpeg" "$(echo "$e / $f" | bc -l)"
