#!/usr/bin/env bash
# Makes (once, cached) a ~480 MB 1080p H.264/AAC transport stream: a 20 s high-bitrate clip of a
# test pattern joined by stream copy. Prints its path.
# Usage: bench/engine/make-ts-media.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: make-ts-media.sh BUILD_DIR}
mkdir -p "$build"; work="$(cd "$build" && pwd)/bench-media"
mkdir -p "$work"
big="$work/ts_1080p_480mb.ts"
if [ ! -f "$big" ]; then
  seed="$work/ts_seed.ts"
  if [ ! -f "$seed" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=20" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
      -c:v libx264 -preset ultrafast -threads 4 -g 50 -b:v 60M -maxrate 60M -bufsize 60M \
      -c:a aac -b:a 128k -f mpegts "$seed.tmp"
    mv -f "$seed.tmp" "$seed"
  fi
  list="$work/ts_list.txt"; : > "$list"
  n=$(( (480 * 1048576 + $(stat -c %s "$seed") / 2) / $(stat -c %s "$seed") ))
  for _ in $(seq 1 "$n"); do echo "file '$seed'" >> "$list"; done
  ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -map 0 -c copy -f mpegts "$big.tmp"
  mv -f "$big.tmp" "$big"
  rm -f "$list"
fi
echo "$big"
