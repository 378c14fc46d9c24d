#!/usr/bin/env bash
# Cuts the middle 80% of two ~1 GB transport streams (1080p H.264 with AAC; 1080p MPEG-2 with
# MP2, a DVB subtitle PID and a private data PID) with the engine keeping the transport stream
# information (packet copy), with the engine's re-multiplexing writer, with `ffmpeg -c copy -map 0`, and
# copies the whole file with `cp`; checks the outputs and prints the times and ratios.
# Usage: run-ts-bench.sh BUILD_DIR [WORK_DIR]   (the big files stay in WORK_DIR, outside git)
set -euo pipefail
build=${1:?usage: run-ts-bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/vantorel-ts-bench}
bench="$build/bin/engine_bench"
mkdir -p "$work"
q=(-hide_banner -loglevel error -y)
# Short high-bitrate seeds, joined by stream copy up to about 1 GB.
if [ ! -f "$work/seed_h264.ts" ]; then
  ffmpeg "${q[@]}" -f lavfi -i "testsrc2=s=1920x1080:r=25:d=20" -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
    -c:v libx264 -preset ultrafast -g 50 -b:v 60M -maxrate 60M -bufsize 60M -c:a aac -b:a 128k -f mpegts "$work/seed_h264.ts"
fi
if [ ! -f "$work/seed_mpeg2.ts" ]; then
  printf '\x0f\x10\x00\x01\x00\x02\x00\x00\x0f\x80\x00\x01\x00\x00\xff' > "$work/page.dvbsub"
  for i in $(seq 0 19); do
    printf '%d\n00:00:%02d,000 --> 00:00:%02d,500\nline %d\n\n' $((i + 1)) "$i" "$i" "$i"
  done > "$work/data.srt"
  ffmpeg "${q[@]}" -f lavfi -i "testsrc2=s=1920x1080:r=25:d=20" -f lavfi -i "sine=frequency=440:sample_rate=48000:d=20" \
    -f dvbsub -i "$work/page.dvbsub" -i "$work/data.srt" -map 0 -map 1 -map 2 -map 3 \
    -c:v mpeg2video -g 12 -b:v 60M -maxrate 60M -bufsize 20M -c:a mp2 -b:a 192k -c:s copy -f mpegts "$work/seed_mpeg2.ts"
fi
for kind in h264 mpeg2; do
  big="$work/big_$kind.ts"
  if [ ! -f "$big" ]; then
    list="$work/list_$kind.txt"; : > "$list"
    for i in $(seq 1 14); do echo "file '$work/seed_$kind.ts'" >> "$list"; done
    ffmpeg "${q[@]}" -f concat -safe 0 -i "$list" -map 0 -c copy -f mpegts "$big"
  fi
done
now() { date +%s.%N; }
sync
printf "%-6s %8s %9s %9s %9s %7s %9s %8s %8s %9s\n" source size_MB packets_s remux_s ffmpeg_s cp_s pkt/ffmpeg pkt/cp pkt_rss_MB remux_rss_MB
for kind in h264 mpeg2; do
  big="$work/big_$kind.ts"
  dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$big")
  start=$(echo "$dur * 0.1" | bc -l); stop=$(echo "$dur * 0.9" | bc -l); len=$(echo "$stop - $start" | bc -l)
  cat "$big" > /dev/null  # the same cache state for all
  # Best of three runs each, with the previous outputs written out first: the machine is shared.
  pkt=999; rem=999; ff=999; cpt=999; prss=0; rrss=0
  for run in 1 2 3; do
    rm -f "$work"/out_*.ts "$work/copy.ts"; sync
    line=$("$bench" "$big" "$work/out_packets.ts" "$start" "$stop" mpg_ts 0x200000)
    t=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'); prss=$(echo "$line" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p')
    pkt=$(echo "if ($t < $pkt) $t else $pkt" | bc -l); sync
    line=$("$bench" "$big" "$work/out_remux.ts" "$start" "$stop" mpg_ts 0 remux)
    t=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'); rrss=$(echo "$line" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p')
    rem=$(echo "if ($t < $rem) $t else $rem" | bc -l); sync
    t0=$(now); ffmpeg "${q[@]}" -ss "$start" -to "$stop" -i "$big" -map 0 -c copy "$work/out_ffmpeg.ts" 2>/dev/null; t1=$(now)
    ff=$(echo "if ($t1 - $t0 < $ff) $t1 - $t0 else $ff" | bc -l); sync
    t1=$(now); cp "$big" "$work/copy.ts"; t2=$(now)
    cpt=$(echo "if ($t2 - $t1 < $cpt) $t2 - $t1 else $cpt" | bc -l)
  done
  got=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out_packets.ts")
  ok=$(echo "($got - $len) < 3 && ($len - $got) < 3" | bc -l)
  [ "$ok" = 1 ] || { echo "packet-copy output of $kind lasts $got s, expected $len s" >&2; exit 1; }
  want=$(ffprobe -v error -show_entries stream=id -of csv=p=0 "$big" | sort -u | tr '\n' ' ')
  have=$(ffprobe -v error -show_entries stream=id -of csv=p=0 "$work/out_packets.ts" | sort -u | tr '\n' ' ')
  [ "$want" = "$have" ] || { echo "packet-copy output of $kind has PIDs $have, the source $want" >&2; exit 1; }
  printf "%-6s %8d %9.2f %9.2f %9.2f %7.2f %9.2f %8.2f %8.1f %9.1f\n" "$kind" $(( $(stat -c %s "$big") / 1048576 )) \
    "$pkt" "$rem" "$ff" "$cpt" "$(echo "$pkt / $ff" | bc -l)" "$(echo "$pkt / $cpt" | bc -l)" \
    "$(echo "$prss / 1024" | bc -l)" "$(echo "$rrss / 1024" | bc -l)"
  rm -f "$work"/out_*.ts "$work/copy.ts"
done
