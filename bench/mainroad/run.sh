#!/usr/bin/env bash
# The main road on a ~1 GB 1080p H.264 MP4 (made once, kept under the build folder):
#  - open to the first picture shown in the main window (offscreen), and to the end of the
#    timeline's background reading (index, thumbnails, waveform);
#  - the middle 80 % saved through the window (File > Save Media File As to the end of the run,
#    preview rebuilt) with Control > Frame Accuracy on and off, each against the engine alone
#    in the same mode on the same cut (accurate_bench: the job's run, accuracy 1 and 0), and
#    `ffmpeg -c copy` on the same times as a reference for the key-frame cut.
# Runs interleaved, medians printed as a table. Usage: bench/mainroad/run.sh [build dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
cmake --build "$build" --target mainroad_bench accurate_bench > /dev/null
big=$("$root/bench/make-joined-media.sh" "$build" mainroad_1080p_1gb.mp4 1024 mp4)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-mainroad.XXXXXX")
trap 'rm -rf "$work"' EXIT
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$big")
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { echo "$2" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p; s/^$1=\([0-9.]*\).*/\1/p" | head -1; }
check() {  # the output lasts the kept 80 % (within a group of pictures)
  local got; got=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
  [ "$(echo "($got - $2) < 3 && ($2 - $got) < 3" | bc -l)" = 1 ] || { echo "$1 lasts $got s, expected $2 s" >&2; exit 1; }
}
cat "$big" > /dev/null  # every run starts from the page cache
declare -A window before during after engine
opens=() timeline=() ffm=()
start=0 stop=0
for i in $(seq "$runs"); do
  for acc in 1 0; do
    line=$(QT_QPA_PLATFORM=offscreen "$build/bin/mainroad_bench" "$big" "$work/window.mp4" 1 "$acc" 2>/dev/null | grep '^run=')
    [ "$(field accuracy "$line")" = "$acc" ] || { echo "the window saved with accuracy $(field accuracy "$line"), not $acc" >&2; exit 1; }
    # The engine gets the window's own cut, as the markers hold it.
    start=$(field cut_start_s "$line"); stop=$(field cut_stop_s "$line"); len=$(echo "$stop - $start" | bc -l)
    opens+=("$(field open_ms "$line")"); timeline+=("$(field timeline_ms "$line")")
    window[$acc]+="$(field window_save_s "$line") "; before[$acc]+="$(field before_start_s "$line") "
    during[$acc]+="$(field run_s "$line") "; after[$acc]+="$(field after_run_s "$line") "
    check "$work/window.mp4" "$len"; rm -f "$work/window.mp4"
    # The encoder's own log of the re-encoded ends is shown only when the run fails.
    eline=$("$build/bin/accurate_bench" "$big" "$work/engine.mp4" "$start" "$stop" "$acc" 2> "$work/engine.log") \
      || { cat "$work/engine.log" >&2; exit 1; }
    engine[$acc]+="$(field seconds "$eline") "
    check "$work/engine.mp4" "$len"; rm -f "$work/engine.mp4"
    echo "run $i, accuracy $acc: window $(field window_save_s "$line") s ($(field before_start_s "$line") +" \
      "$(field run_s "$line") + $(field after_run_s "$line")), engine $(field seconds "$eline") s" >&2
  done
  t0=$(now); ffmpeg -hide_banner -loglevel error -y -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/ffmpeg.mp4"; t1=$(now)
  ffm+=("$(echo "$t1 - $t0" | bc -l)")
  rm -f "$work/ffmpeg.mp4"
  echo "run $i: ffmpeg ${ffm[-1]} s" >&2
done
med() { printf '%s\n' $1 | median; }
printf "file: %s (%d MB, %.1f s), kept %.3f s to %.3f s, median of %d runs\n" "$(basename "$big")" \
  $(( $(stat -c %s "$big") / 1048576 )) "$dur" "$start" "$stop" "$runs"
printf "%-56s %10s\n" "measure" "median"
printf "%-56s %8.1f ms\n" "open to first picture in the window" "$(printf '%s\n' "${opens[@]}" | median)"
printf "%-56s %8.1f ms\n" "open to the timeline's reading done" "$(printf '%s\n' "${timeline[@]}" | median)"
for acc in 1 0; do
  [ "$acc" = 1 ] && mode="frame-accurate" || mode="key frames"
  w=$(med "${window[$acc]}"); b=$(med "${before[$acc]}"); d=$(med "${during[$acc]}"); a=$(med "${after[$acc]}")
  e=$(med "${engine[$acc]}")
  printf "%-56s %8.3f s\n" "save middle 80 %, $mode: through the window" "$w"
  printf "%-56s %8.3f s\n" "  command to the engine's start" "$b"
  printf "%-56s %8.3f s\n" "  the run (progress window shown)" "$d"
  printf "%-56s %8.3f s\n" "  the preview's rebuild after the run" "$a"
  printf "%-56s %8.3f s\n" "save middle 80 %, $mode: engine alone" "$e"
  printf "%-56s %8.1f %%\n" "window over engine, $mode, to the preview back" "$(echo "($w / $e - 1) * 100" | bc -l)"
  printf "%-56s %8.1f %%\n" "window over engine, $mode, to the run's end" "$(echo "(($b + $d) / $e - 1) * 100" | bc -l)"
done
f=$(printf '%s\n' "${ffm[@]}" | median)
printf "%-56s %8.3f s\n" "save middle 80 %: ffmpeg -c copy (process)" "$f"
printf "%-56s %8.2f\n" "engine, key frames / ffmpeg" "$(echo "$(med "${engine[0]}") / $f" | bc -l)"
