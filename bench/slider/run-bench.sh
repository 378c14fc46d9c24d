#!/usr/bin/env bash
# The timeline's figures beside the ffmpeg tools doing the same work:
#  - key-frame index of a ~1 GB 1080p H.264 TS and MP4 (ffprobe -show_packets; -skip_frame nokey -show_frames)
#  - thumbnails of a 2-hour 1080p file across 1920 pixels (ffmpeg -skip_frame nokey, one seek per picture)
#  - waveform of a 1-hour audio track (ffmpeg decoding the track to nothing)
#  - painting 1000 markers at 1920 pixels
#  - screenshots through the thumbnail library (ffmpeg -ss, one JPEG each)
# Usage: run-bench.sh BUILD_DIR [WORK_DIR]   (the big files stay in WORK_DIR, outside git)
set -euo pipefail
build=${1:?usage: run-bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/vantorel-slider-bench}
bench="$build/bin/slider_bench"
tbench="$build/bin/thumbnail_bench"
mkdir -p "$work"
q=(-nostdin -hide_banner -loglevel error -y)
now() { date +%s.%N; }
rss() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1; }  # peak KB of a tool

# ~1 GB of 1080p H.264: a high-bitrate seed concatenated by stream copy.
seed="$work/seed.mp4"
[ -f "$seed" ] || ffmpeg "${q[@]}" -f lavfi -i "testsrc2=s=1920x1080:r=25:d=30" -f lavfi -i "sine=f=440:d=30" \
  -c:v libx264 -preset ultrafast -g 50 -b:v 30M -maxrate 30M -bufsize 30M -c:a aac "$seed"
list="$work/list.txt"; : > "$list"; for i in $(seq 1 9); do echo "file '$seed'" >> "$list"; done
for ext in ts mp4; do
  [ -f "$work/big.$ext" ] || ffmpeg "${q[@]}" -f concat -safe 0 -i "$list" -c copy "$work/big.$ext"
done
# Two hours of 1080p at a low rate, and an hour of AAC audio.
lseed="$work/lseed.mp4"
[ -f "$lseed" ] || ffmpeg "${q[@]}" -f lavfi -i "testsrc2=s=1920x1080:r=25:d=60" -c:v libx264 -preset ultrafast -g 250 -b:v 1M "$lseed"
llist="$work/llist.txt"; : > "$llist"; for i in $(seq 1 120); do echo "file '$lseed'" >> "$llist"; done
[ -f "$work/long.mp4" ] || ffmpeg "${q[@]}" -f concat -safe 0 -i "$llist" -c copy "$work/long.mp4"
[ -f "$work/hour.m4a" ] || ffmpeg "${q[@]}" -f lavfi -i "sine=f=440:beep_factor=4:sample_rate=48000:d=3600" -c:a aac -b:a 128k "$work/hour.m4a"

echo "== key-frame index (time s, peak RSS MB)"
for ext in ts mp4; do
  f="$work/big.$ext"; cat "$f" > /dev/null
  ours=$("$bench" index "$f" 2>/dev/null)
  t0=$(now); pk=$(rss ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv "$f"); t1=$(now)
  fk=$(rss ffprobe -v error -select_streams v:0 -skip_frame nokey -show_entries frame=pts_time -of csv "$f"); t2=$(now)
  printf "%-4s %6s MB  ours: %s  ffprobe -show_packets: %.2f s %d MB  ffprobe -skip_frame nokey -show_frames: %.2f s %d MB\n" \
    "$ext" "$(( $(stat -c %s "$f") / 1048576 ))" "$ours" "$(echo "$t1 - $t0" | bc -l)" $((pk / 1024)) \
    "$(echo "$t2 - $t1" | bc -l)" $((fk / 1024))
done

echo "== thumbnails of 2 hours across 1920 px"
times="$work/times.txt"
"$bench" thumbnails "$work/long.mp4" 1920 2>/dev/null > "$work/out.txt"
grep -v '^t=' "$work/out.txt"; grep '^t=' "$work/out.txt" | cut -c3- > "$times"
t0=$(now); n=0
while read -r t; do
  ffmpeg "${q[@]}" -skip_frame nokey -ss "$t" -i "$work/long.mp4" -frames:v 1 -s 59x44 "$work/ff_thumb.bmp"; n=$((n + 1))
  [ $n -eq 1 ] && t1=$(now)
done < "$times"
t2=$(now)
printf "ffmpeg -skip_frame nokey -ss T, %d pictures: first %.3f s, last %.3f s\n" $n "$(echo "$t1 - $t0" | bc -l)" "$(echo "$t2 - $t0" | bc -l)"

echo "== waveform of one hour"
"$bench" waveform "$work/hour.m4a" 2>/dev/null
t0=$(now); ffmpeg "${q[@]}" -i "$work/hour.m4a" -f null -; t1=$(now)
printf "ffmpeg decoding the same track: %.2f s\n" "$(echo "$t1 - $t0" | bc -l)"

echo "== painting"
"$bench" paint 1000 1920 2>/dev/null

echo "== screenshots (JPEG of the exact frame) on the 1 GB MP4"
"$tbench" "$work/big.mp4" 20 2>/dev/null > "$work/out.txt"
grep -v '^t=' "$work/out.txt"; grep '^t=' "$work/out.txt" | cut -c3- > "$times"
t0=$(now); while read -r t; do ffmpeg "${q[@]}" -ss "$t" -i "$work/big.mp4" -frames:v 1 "$work/ff_shot.jpg"; done < "$times"; t1=$(now)
printf "ffmpeg -ss T -frames:v 1 out.jpg: %.1f ms per shot\n" "$(echo "($t1 - $t0) * 1000 / 20" | bc -l)"
