#!/usr/bin/env bash
# Makes (once, cached) a large 1080p H.264/AAC file (MPEG-2/AC-3 for program streams) for the
# benchmarks: a 20 s high-bitrate clip of a test pattern joined by stream copy until it reaches
# the size asked. Prints its path.
# Usage: bench/make-joined-media.sh BUILD_DIR NAME MEGABYTES FORMAT   (FORMAT: mp4, mpegts or vob)
set -euo pipefail
build=${1:?usage: make-joined-media.sh BUILD_DIR NAME MEGABYTES FORMAT}
name=${2:?name}; megabytes=${3:?megabytes}; format=${4:?format}
mkdir -p "$build"; work="$(cd "$build" && pwd)/bench-media"
mkdir -p "$work"
big="$work/$name"
extra=()
[ "$format" = mp4 ] && extra=(-movflags +faststart)
if [ ! -f "$big" ]; then
  seed="$work/seed_1080p_20s.$format"
  if [ ! -f "$seed" ]; then
    codecs=(-c:v libx264 -preset ultrafast -threads 4 -g 50 -b:v 60M -maxrate 60M -bufsize 60M -c:a aac -b:a 128k)
    # Program streams as discs carry them: MPEG-2 pictures in short groups, AC-3 sound.
    [ "$format" = vob ] && codecs=(-c:v mpeg2video -threads 4 -g 12 -bf 2 -b:v 60M -maxrate 60M -bufsize 9781k -c:a ac3 -b:a 192k)
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=20" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" "${codecs[@]}" -f "$format" "$seed.tmp"
    mv -f "$seed.tmp" "$seed"
  fi
  list="$work/$name.list.txt"; : > "$list"
  n=$(( (megabytes * 1048576 + $(stat -c %s "$seed") - 1) / $(stat -c %s "$seed") ))
  for _ in $(seq 1 "$n"); do echo "file '$seed'" >> "$list"; done
  ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -map 0 -c copy "${extra[@]}" -f "$format" "$big.tmp"
  mv -f "$big.tmp" "$big"
  rm -f "$list"
fi
echo "$big"
