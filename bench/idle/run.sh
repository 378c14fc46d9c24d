#!/usr/bin/env bash
# CPU of the real program under Xvfb with a window manager, a 1080p30 H.264 file open:
#  - paused: CPU over 10 s once the window has settled (goal: under 1 % of one core);
#  - playing: CPU over 10 s of playback, against `ffplay -autoexit` of the same file on the same
#    display in the same run.
# CPU is utime+stime from /proc/PID/stat, as a share of one core.
# Usage: bench/idle/run.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/bin/vantorel
for tool in Xvfb openbox xdotool ffmpeg ffplay; do
  command -v "$tool" > /dev/null || { echo "bench/idle: $tool is missing" >&2; exit 1; }
done

# The path is typed into the open dialog when the command line does not open the file: digits
# only in the folder's name keep it free of letters that a hot key might take.
work=/tmp/vidle-$$-$(date +%s%N)
mkdir -p "$work"
pids=()
fail() {
  echo "bench/idle: $*" >&2
  import -display "$DISPLAY" -window root "${TMPDIR:-/tmp}/vantorel-idle-failure.png" 2> /dev/null &&
    echo "bench/idle: the screen is in ${TMPDIR:-/tmp}/vantorel-idle-failure.png" >&2
  exit 1
}
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

clip=$work/clip1080p.mp4
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=30:d=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
  -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k "$clip"

home=$work/home
mkdir -p "$home"/{config,data,cache,runtime}
chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
  XDG_RUNTIME_DIR=$home/runtime
unset QT_QPA_PLATFORM

# A free display of our own.
display=
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }
done
[ -n "$display" ] || { echo "bench/idle: no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or time is up.
wait_for() {
  local deadline=$(($(date +%s) + $1)); shift
  until "$@" > /dev/null 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_for 20 xdotool getdisplaygeometry || { echo "bench/idle: Xvfb did not start" >&2; exit 1; }
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 xdotool search --class openbox || true

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }   # utime + stime
# cpu_share PID SECONDS: the process's CPU over that many seconds, in % of one core.
cpu_share() {
  local t0 c0 c1 t1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$1")
  sleep "$2"
  c1=$(cpu_ticks "$1"); t1=$(date +%s.%N)
  echo "($c1 - $c0) * 100 / $ticks / ($t1 - $t0)" | bc -l
}
has_open() { ls -l "/proc/$1/fd" 2> /dev/null | grep -qF -- "$2"; }

"$exe" "$clip" > "$work/vantorel.log" 2>&1 &
app=$!
pids+=($app)
wait_for 30 xdotool search --sync --onlyvisible --pid "$app" || { echo "bench/idle: no window" >&2; exit 1; }
# The main window: the largest of the program's windows (a splash may come and go first).
main_window() {
  local best= area=0 w
  for w in $(xdotool search --onlyvisible --pid "$app" 2> /dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2> /dev/null)" || continue
    [ $((WIDTH * HEIGHT)) -le "$area" ] || { area=$((WIDTH * HEIGHT)); best=$w; }
  done
  echo "$best"
}
sleep 1
win=$(main_window)
if ! wait_for 10 has_open "$app" "$clip"; then
  # The command line did not open it: File > Open with the path typed, as a user does.
  xdotool windowactivate --sync "$win" 2> /dev/null || true
  # The hot keys act on the workspace: a click on the timeline gives it the focus. A loaded
  # machine may take the first press before the window is ready, so it is pressed again.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  dialog_up() { [ "$(xdotool getactivewindow)" != "$win" ]; }
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4)) click 1
    sleep 0.5
    xdotool key ctrl+o
    ! wait_for 5 dialog_up || break
  done
  dialog_up || fail "Ctrl+O showed no dialog"
  sleep 0.5
  xdotool type --delay 20 "$clip"
  xdotool key Return
  wait_for 30 has_open "$app" "$clip" || fail "the file did not open"
fi
# Thumbnails, waveform and the first picture come in the background; on a loaded machine they
# take a while to land.
sleep "${VANTOREL_IDLE_SETTLE:-15}"
idle=$(cpu_share "$app" 10)

# Playback from the start for 10 s.
xdotool windowactivate --sync "$win" 2> /dev/null || true
xdotool key Home
sleep 0.5
xdotool key space
sleep 0.3
playing=$(cpu_share "$app" 10)
xdotool key space

# ffplay plays the same file on the same display, measured over the same 10 s once its window
# is up, with sound as the program has it (none without a device).
ffplay -hide_banner -loglevel error -autoexit "$clip" > "$work/ffplay.log" 2>&1 &
player=$!
pids+=($player)
wait_for 30 xdotool search --onlyvisible --pid "$player" || { echo "bench/idle: ffplay showed no window" >&2; exit 1; }
sleep 0.3
ffplay_share=$(cpu_share "$player" 10)
kill "$player" 2> /dev/null || true

printf 'paused, 10 s:            %6.2f %% of one core (goal < 1 %%)\n' "$idle"
printf 'playing 1080p30, 10 s:   %6.2f %% of one core\n' "$playing"
printf 'ffplay, same file, 10 s: %6.2f %% of one core\n' "$ffplay_share"
