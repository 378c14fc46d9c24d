#!/usr/bin/env bash
# Cuts the middle 80% of a ~1 GB 1080p H.264 file in MP4, MKV and TS with the engine, with
# `ffmpeg -c copy` (and MKV with mkvmerge where MKVToolNix is installed), and copies it with
# `cp`; checks the outputs and prints the ratios.
# Usage: run-bench.sh BUILD_DIR [WORK_DIR]   (the big files stay in WORK_DIR, outside git)
set -euo pipefail
build=${1:?usage: run-bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/vantorel-bench}
bench="$build/bin/engine_bench"
mkdir -p "$work"
# A short high-bitrate clip, concatenated by stream copy up to about 1 GB.
seed="$work/seed.mp4"
if [ ! -f "$seed" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=20" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
    -c:v libx264 -preset ultrafast -g 50 -b:v 60M -maxrate 60M -bufsize 60M -c:a aac -b:a 128k "$seed"
fi
list="$work/list.txt"; : > "$list"
for i in $(seq 1 14); do echo "file '$seed'" >> "$list"; done
for ext in mp4 mkv ts; do
  big="$work/big.$ext"
  [ -f "$big" ] || ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -c copy "$big"
done
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/big.mp4")
start=$(echo "$dur * 0.1" | bc -l); stop=$(echo "$dur * 0.9" | bc -l); len=$(echo "$stop - $start" | bc -l)
now() { date +%s.%N; }
sync
printf "%-4s %9s %9s %9s %12s %10s %10s %12s %11s %12s\n" ext size_MB engine_s ffmpeg_s cp_s eng/ffmpeg eng/cp engine_rss_MB mkvmerge_s eng/mkvmerge
for ext in mp4 mkv ts; do
  big="$work/big.$ext"
  rm -f "$work/out_engine.$ext" "$work/out_ffmpeg.$ext" "$work/copy.$ext"
  cat "$big" > /dev/null  # same cache state for all three
  line=$("$bench" "$big" "$work/out_engine.$ext" "$start" "$stop")
  eng=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'); rss=$(echo "$line" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p')
  t0=$(now); ffmpeg -hide_banner -loglevel error -y -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/out_ffmpeg.$ext"; t1=$(now)
  cp "$big" "$work/copy.$ext"; t2=$(now)
  ff=$(echo "$t1 - $t0" | bc -l); cpt=$(echo "$t2 - $t1" | bc -l)
  mm=- mmratio=-
  if [ "$ext" = mkv ] && command -v mkvmerge > /dev/null; then
    rm -f "$work/out_mkvmerge.mkv"
    t3=$(now); mkvmerge -q -o "$work/out_mkvmerge.mkv" --split "parts:${start}s-${stop}s" "$big"; t4=$(now)
    mm=$(printf "%.2f" "$(echo "$t4 - $t3" | bc -l)"); mmratio=$(printf "%.2f" "$(echo "$eng / ($t4 - $t3)" | bc -l)")
    rm -f "$work/out_mkvmerge.mkv"
  fi
  got=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out_engine.$ext")
  ok=$(echo "($got - $len) < 3 && ($len - $got) < 3" | bc -l)
  [ "$ok" = 1 ] || { echo "engine output of $ext lasts $got s, expected $len s" >&2; exit 1; }
  ffmpeg -hide_banner -loglevel error -i "$work/out_engine.$ext" -map 0 -c copy -f null - || { echo "engine output of $ext does not read back" >&2; exit 1; }
  printf "%-4s %9d %9.2f %9.2f %12.2f %10.2f %10.2f %12.1f %11s %12s\n" "$ext" $(( $(stat -c %s "$big") / 1048576 )) \
    "$eng" "$ff" "$cpt" "$(echo "$eng / $ff" | bc -l)" "$(echo "$eng / $cpt" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$mm" "$mmratio"
  rm -f "$work/out_engine.$ext" "$work/out_ffmpeg.$ext" "$work/copy.$ext"
done
