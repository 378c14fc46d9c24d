#!/usr/bin/env bash
# Makes its media in /tmp (1080p30 H.264 with 2 s key-frame groups and audio, 60 s, and its
# video as a raw stream; 1080p60, 4K30 and 4K60 H.264, 20 s) and measures the preview player next
# to what the ffmpeg tools do on the same files: opening to the first frame, a key-frame seek, a
# seek between key frames, playing 20 s of 1080p60, 4K30 and 4K60, the audio/video offset after
# 60 s, memory while playing. Playing is measured offscreen and again on a real X display (Xvfb
# with a window manager, when both are installed), where painting goes through the X server.
# Usage: bench/player/run.sh [build dir] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
reps=${2:-5}
work=${VANTOREL_BENCH_MEDIA:-/tmp/vantorel-bench-player}
mkdir -p "$work"
make_media() {  # make_media NAME SIZE RATE SECONDS GOP PRESET
  local f="$work/$1"
  [ -f "$f" ] && return 0
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=$2:r=$3:d=$4" \
    -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:d=$4" \
    -c:v libx264 -preset "$6" -profile:v high -g "$5" -keyint_min "$5" -sc_threshold 0 -bf 2 \
    -c:a aac -b:a 128k -movflags +faststart "$f.tmp.mp4"
  mv -f "$f.tmp.mp4" "$f"
}
make_media h264_1080p30_60s.mp4 1920x1080 30 60 60 veryfast
make_media h264_1080p60_20s.mp4 1920x1080 60 20 120 veryfast
make_media h264_2160p30_20s.mp4 3840x2160 30 20 60 ultrafast
make_media h264_2160p60_20s.mp4 3840x2160 60 20 120 ultrafast
cmake --build "$build" --target player_bench > /dev/null
bin="$build/bin/player_bench"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

seekfile="$work/h264_1080p30_60s.mp4"
echo "== 1080p30 H.264, key frames every 2 s: open and seeks (median of $reps)"
"$bin" seek "$seekfile" "$reps" 6.0 7.9
open=() key=() exact=()
for _ in $(seq "$reps"); do
  t=$(date +%s%N); ffmpeg -v error -i "$seekfile" -map 0:v:0 -frames:v 1 -f null - ; open+=("$(ms "$t")")
  t=$(date +%s%N); ffmpeg -v error -ss 6 -i "$seekfile" -map 0:v:0 -frames:v 1 -f null - ; key+=("$(ms "$t")")
  t=$(date +%s%N); ffmpeg -v error -ss 7.9 -i "$seekfile" -map 0:v:0 -frames:v 1 -f null - ; exact+=("$(ms "$t")")
done
echo "ffmpeg:  open to first frame (process)    $(printf '%s\n' "${open[@]}" | median) ms"
echo "ffmpeg:  -ss 6 first frame (process)      $(printf '%s\n' "${key[@]}" | median) ms"
echo "ffmpeg:  -ss 7.9 first frame (process)    $(printf '%s\n' "${exact[@]}" | median) ms"

# The same pictures as a raw H.264 stream, which carries no times: opening counts its pictures.
rawfile="$work/h264_1080p30_60s.h264"
[ -f "$rawfile" ] || ffmpeg -hide_banner -loglevel error -y -i "$seekfile" -map 0:v -c copy \
  -bsf:v h264_mp4toannexb -f h264 "$rawfile"
echo "== the same video as raw H.264 ($(( $(stat -c %s "$rawfile") >> 20 )) MiB): open and seeks (median of $reps)"
"$bin" seek "$rawfile" "$reps" 6.0 7.9

# A display of our own with a window manager, as a desktop user has, for the playing cases.
xpids=()
display=
stop_x() {
  for p in "${xpids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${xpids[@]}"; do wait "$p" 2> /dev/null || true; done
}
trap stop_x EXIT
if command -v Xvfb > /dev/null && command -v openbox > /dev/null && command -v xdotool > /dev/null; then
  for n in $(seq 150 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }
  done
fi
if [ -n "$display" ]; then
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
  xpids+=($!)
  for _ in $(seq 100); do DISPLAY=$display xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display openbox > /dev/null 2>&1 &
  xpids+=($!)
  for _ in $(seq 50); do DISPLAY=$display xdotool search --class openbox > /dev/null 2>&1 && break; sleep 0.1; done
else
  echo "(no Xvfb, openbox or xdotool: playing is measured offscreen only)"
fi
play() {  # play FILE SECONDS: offscreen, then on the X display
  "$bin" play "$1" "$2"
  if [ -n "$display" ]; then
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin" play "$1" "$2" | sed 's/^player: /player (X):/'
  fi
}

for f in h264_1080p60_20s.mp4 h264_2160p30_20s.mp4 h264_2160p60_20s.mp4; do
  echo "== $f: playing 20 s"
  play "$work/$f" 20
  # ffmpeg decoding at its own pace: faster than real time means it could show every frame.
  ffmpeg -hide_banner -nostats -benchmark -i "$work/$f" -map 0:v:0 -f null - 2>&1 \
    | awk '/frame=/{line=$0} /bench:/{print "ffmpeg:  decode all: " $0} END {print "ffmpeg:  " line}' \
    | sed 's/\r/\n/g' | grep -E "ffmpeg:|speed" | tail -3
done

echo "== h264_1080p30_60s.mp4: audio/video offset after 60 s"
play "$seekfile" 60
