#!/usr/bin/env bash
# Makes (once, cached) the benchmark's ~1 GB 1080p H.264 MP4: a 20 s high-bitrate clip of a
# test pattern joined by stream copy. Prints its path.
# Usage: bench/mainroad/make-media.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: make-media.sh BUILD_DIR}
mkdir -p "$build"; work="$(cd "$build" && pwd)/bench-media"
mkdir -p "$work"
big="$work/mainroad_1080p_1gb.mp4"
if [ ! -f "$big" ]; then
  seed="$work/mainroad_seed.mp4"
  if [ ! -f "$seed" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=20" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
      -c:v libx264 -preset ultrafast -threads 4 -g 50 -b:v 60M -maxrate 60M -bufsize 60M \
      -c:a aac -b:a 128k "$seed.tmp.mp4"
    mv -f "$seed.tmp.mp4" "$seed"
  fi
  list="$work/mainroad_list.txt"; : > "$list"
  n=$(( (1024 * 1048576 + $(stat -c %s "$seed") - 1) / $(stat -c %s "$seed") ))
  for _ in $(seq 1 "$n"); do echo "file '$seed'" >> "$list"; done
  ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -c copy -movflags +faststart "$big.tmp.mp4"
  mv -f "$big.tmp.mp4" "$big"
  rm -f "$list"
fi
echo "$big"
