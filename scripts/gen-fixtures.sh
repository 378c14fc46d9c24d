#!/usr/bin/env bash
# Generates the small, deterministic media fixtures the tests use, one per container family.
#
# Every video frame carries its own number: the top half is a row of 16 blocks, 20 pixels
# wide, block k white when bit k of the frame number is set and black otherwise (read the
# luma at the block's centre, threshold 128). The bottom half moves so encoders predict.
# Audio is a 440 Hz tone with a beep at every full second.
# Video: 320x240, 25 fps, 10 s (250 frames), a key frame every 25 frames.
#
# Usage: gen-fixtures.sh OUTDIR     (skips the work when OUTDIR holds this script's stamp)
set -euo pipefail
out=${1:?usage: gen-fixtures.sh OUTDIR}
mkdir -p "$out"
stamp="$out/.stamp"
here=$(cd "$(dirname "$0")" && pwd)
me=$(cat "$0" "$here/make-test-font.py" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$me" ]; then
  exit 0
fi
rm -f "$stamp"

dur=10
vsrc="nullsrc=s=320x240:r=25:d=$dur,format=gray,geq=lum='if(lt(Y\,120)\,255*mod(floor(N/pow(2\,floor(X/20)))\,2)\,128+100*sin(X/9+N/4)*cos(Y/7))',format=yuv420p"
asrc="sine=frequency=440:beep_factor=4:sample_rate=48000:d=$dur"
asrc2="sine=frequency=880:beep_factor=2:sample_rate=44100:d=$dur"
# -threads 1 before the inputs; before each output a fixed 9: FFmpeg's own MPEG encoders cut a
# picture into one slice per thread, so left to the machine's cores the files would differ from
# one machine to the next. 9 is what 8 cores gave, the media every test was written against.
common=(-hide_banner -loglevel error -y -threads 1)
bitexact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)
x264=(-c:v libx264 -preset veryfast -profile:v high -g 25 -keyint_min 25 -sc_threshold 0 -bf 2 -x264-params threads=1)

# Each file is made by a job of its own, as many at once as there are cores (each encoder runs
# on one thread). A job that reads a made file waits for the job that makes it, and so does
# every step here that reads one (need); a failed job fails whatever waits for it. Files only
# used on the way are removed at the end (drop), when nothing reads them any more.
cores=$(nproc)
running=()
declare -A producer=()
dropped=()
forget() {  # forget PID: a finished job
  local pid keep=() f
  for pid in "${running[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  running=("${keep[@]}")
  for f in "${!producer[@]}"; do [ "${producer[$f]}" != "$1" ] || unset 'producer[$f]'; done
}
need() {  # need FILE...: waits until the files being made are there
  local f pid
  for f; do
    pid=${producer[$f]:-}
    if [ -n "$pid" ]; then wait "$pid"; forget "$pid"; fi
  done
}
barrier() {
  local pid
  for pid in "${running[@]}"; do wait "$pid"; done
  running=()
  producer=()
}
spawn() {  # spawn NAME TMP ffmpeg-args...: one file's job
  local name=$1 tmp=$2 arg done_pid; shift 2
  for arg in "$@"; do need "$arg"; done
  while [ ${#running[@]} -ge "$cores" ]; do
    wait -n -p done_pid "${running[@]}"
    forget "$done_pid"
  done
  { ffmpeg "$@" -threads 9 "$tmp" < /dev/null && mv -f "$tmp" "$out/$name"; } &
  running+=($!)
  producer["$out/$name"]=$!
}
drop() { dropped+=("$@"); }

gen() {  # gen NAME ffmpeg-args...
  local name=$1; shift
  spawn "$name" "$out/.tmp.$name" "${common[@]}" "$@" "${bitexact[@]}"
}
gen_chaptered() {  # as gen, keeping the chapters' titles (dropping all tags drops those too)
  local name=$1; shift
  spawn "$name" "$out/.tmp.$name" "${common[@]}" "$@" -fflags +bitexact -flags:v +bitexact -flags:a +bitexact
}

# The subtitle source for the Matroska file.
cat > "$out/subs.srt" <<'SRT'
1
00:00:01,000 --> 00:00:02,500
First line

2
00:00:04,000 --> 00:00:05,000
Second line

3
00:00:07,000 --> 00:00:08,500
Third line
SRT

# Unshifted times: shifting them past the MP3 encoder's delay leaves an empty chunk at index 1,
# so picture n would sit at time n+1.
gen avi_mpeg4_mp3.avi -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v mpeg4 -g 25 -bf 0 -q:v 4 -c:a libmp3lame -b:a 128k -avoid_negative_ts disabled -f avi
gen avi_mpeg4_bframes_mp3.avi -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v mpeg4 -g 25 -bf 2 -q:v 4 -c:a libmp3lame -b:a 128k -f avi
gen asf_wmv2_wmav2.wmv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v wmv2 -g 25 -q:v 4 -c:a wmav2 -b:a 128k -f asf
# Pictures for the first 4 s only, sound to the end: the playable length ends at the last picture.
gen asf_wmv2_short_video.wmv -f lavfi -t 4 -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v wmv2 -g 25 -q:v 4 -c:a wmav2 -b:a 128k -f asf
gen mpeg1_system.mpg -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v mpeg1video -g 25 -bf 2 -q:v 4 -c:a mp2 -b:a 192k -ar 44100 -f mpeg
# Open GOPs: the B-frames after each I-frame reference the previous GOP.
gen mpeg2_program.mpg -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v mpeg2video -g 25 -bf 2 -q:v 4 -c:a mp2 -b:a 192k -f vob
# A DVD's VOB: navigation packets (a data stream no output carries) beside pictures and sound (2 s).
gen vob_mpeg2_nav.vob -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 2 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a mp2 -b:a 192k \
  -f dvd
# H.264 in a program stream: small pictures share PES packets, and only the first picture that
# starts in one carries times.
gen ps_h264_mp2.mpg -f lavfi -i "$vsrc" -f lavfi -i "$asrc" "${x264[@]}" -c:a mp2 -b:a 128k -f vob
# A DVD-style program stream: navigation packs before each group of pictures, AC-3, LPCM and
# DTS sound in private stream 1; pictures large enough that each begins a packet of its own.
gen vob_mpeg2_ac3_lpcm_dts.vob -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc" \
  -map 0 -map 1 -map 2 -map 3 -c:v mpeg2video -g 25 -bf 2 -b:v 2M -minrate 2M -maxrate 2M -bufsize 1835k \
  -c:a:0 ac3 -b:a:0 192k -c:a:1 pcm_dvd -c:a:2 dca -strict -2 -b:a:2 768k -ac:a:2 2 -f dvd
# H.264 in a program stream at a constant rate, each picture beginning a packet of its own.
gen ps_h264_ac3_cbr.mpg -f lavfi -i "$vsrc" -f lavfi -i "$asrc" "${x264[@]}" \
  -b:v 1500k -minrate 1500k -maxrate 1500k -bufsize 500k -x264-params threads=1:nal-hrd=cbr -c:a ac3 -b:a 192k -f vob
gen ts_h264_aac.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  "${x264[@]}" -c:a aac -b:a 128k -f mpegts
# The same in 192-byte packets, each with its arrival time code in front (Blu-ray, camcorders);
# at a constant rate, as those are, so that the time codes rise.
gen ts_h264_aac.m2ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  "${x264[@]}" -c:a aac -b:a 128k -muxrate 1M -mpegts_m2ts_mode 1 -f mpegts
# H.264 in groups of 2 s, as cameras record it, and the same with its clock 600 s later: a
# seek that lands past the key picture before the target shows a picture up to 2 s late.
gen ts_h264_aac_gop2s.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  "${x264[@]}" -g 50 -keyint_min 50 -c:a aac -b:a 128k -f mpegts
gen ts_h264_aac_gop2s_600s.ts -i "$out/ts_h264_aac_gop2s.ts" -map 0 -c copy -output_ts_offset 600 -f mpegts
gen ts_mpeg2_mp2.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v mpeg2video -g 25 -bf 2 -q:v 4 -c:a mp2 -b:a 192k -f mpegts
gen ts_two_programs.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$vsrc" -f lavfi -i "$asrc2" \
  -map 0:v -map 1:a -map 2:v -map 3:a \
  "${x264[@]}" -c:a aac -b:a 128k \
  -program title=First:program_num=1:st=0:st=1 -program title=Second:program_num=2:st=2:st=3 -f mpegts
# Two programs whose pictures have their key frames at different times (every 1 s and every 1.6 s).
gen ts_two_programs_gops.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$vsrc" -f lavfi -i "$asrc2" \
  -map 0:v -map 1:a -map 2:v -map 3:a \
  "${x264[@]}" -g:v:1 40 -keyint_min:v:1 40 -c:a aac -b:a 128k \
  -program program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 -f mpegts
# Three video streams with different pictures: each stream's own thumbnail can be told apart.
gen ts_three_video.ts -f lavfi -i "$vsrc" -f lavfi -i "$vsrc,negate" -f lavfi -i "$vsrc,hflip" \
  -map 0:v -map 1:v -map 2:v -t 4 -c:v mpeg2video -g 25 -bf 2 -q:v 4 -f mpegts
gen video_mpeg2.m2v -f lavfi -i "$vsrc" -c:v mpeg2video -g 25 -bf 2 -q:v 4 -f mpeg2video
gen video_h264.h264 -f lavfi -i "$vsrc" "${x264[@]}" -f h264
gen audio_id3.mp3 -f lavfi -i "$asrc" -c:a libmp3lame -b:a 128k \
  -metadata title="Tone" -metadata artist="Fixture" -id3v2_version 3 -write_id3v1 1 -f mp3
gen audio_plain.mp3 -f lavfi -i "$asrc" -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_id3v1 0 -write_xing 0 -f mp3
# A varying bit rate without a header of its length (4 s of tone, then 4 s of noise): the length
# can only be guessed from the first frames' rate.
gen audio_vbr.mp3 -f lavfi -i "sine=frequency=440:sample_rate=44100:d=4" -f lavfi -i "anoisesrc=d=4:c=white:r=44100:a=0.5:seed=7" \
  -filter_complex "[0][1]concat=n=2:v=0:a=1" -c:a libmp3lame -q:a 0 -id3v2_version 0 -write_id3v1 0 -write_xing 0 -f mp3
# A tone near full scale: its waveform fills the timeline's row.
gen audio_loud.mp3 -f lavfi -i "sine=frequency=440:sample_rate=44100:d=3" -af volume=7 -c:a libmp3lame -b:a 128k \
  -id3v2_version 0 -write_id3v1 0 -f mp3
gen audio.wav -f lavfi -i "$asrc" -c:a pcm_s16le -f wav
# Beside audio.wav (mono, 48 kHz): another sample rate, and two channels (1 s each).
gen wav_mono_22k.wav -f lavfi -i "$asrc" -t 1 -ar 22050 -c:a pcm_s16le -f wav
gen wav_stereo.wav -f lavfi -i "$asrc" -t 1 -ac 2 -c:a pcm_s16le -f wav
gen mkv_h264_aac_srt.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -i "$out/subs.srt" \
  -map 0:v -map 1:a -map 2:s "${x264[@]}" -c:a aac -b:a 128k -c:s srt -f matroska
# The same codecs without subtitles, and on a smaller picture (2 s each).
gen mkv_h264_aac.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 2 -map 0:v -map 1:a "${x264[@]}" -c:a aac -b:a 128k -f matroska
gen mkv_h264_aac_small.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 2 -vf scale=160:120 -map 0:v -map 1:a \
  "${x264[@]}" -c:a aac -b:a 128k -f matroska
# Clocks that do not start with the pictures at zero (4 s each): the first cluster 5 s into the
# file's clock (its sound 21 ms before the pictures), and sound half a second before the pictures.
gen mkv_h264_aac_late.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 4 -map 0:v -map 1:a "${x264[@]}" \
  -c:a aac -b:a 128k -output_ts_offset 5 -f matroska
gen mkv_h264_aac_sound_first.mkv -itsoffset 0.5 -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 4 -map 0:v -map 1:a \
  "${x264[@]}" -c:a aac -b:a 128k -f matroska
# NTSC rate in Matroska's millisecond times, a key frame every 26 pictures: picture 78 shows at
# 2.6026 s but is stored at 2.603 s, a hair after its own time (4 s).
gen mkv_h264_ntsc.mkv -f lavfi -i "${vsrc/r=25/r=30000\/1001}" -t 4 -c:v libx264 -preset veryfast -g 26 -keyint_min 26 \
  -sc_threshold 0 -bf 2 -x264-params threads=1 -f matroska
# The same pictures in FLV's millisecond times.
gen flv_h264_ntsc.flv -i "$out/mkv_h264_ntsc.mkv" -c copy -f flv
gen webm_vp8_vorbis.webm -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v libvpx -g 25 -b:v 500k -deadline good -cpu-used 4 -c:a libvorbis -q:a 3 -f webm
gen mp4_h264_2aac.mp4 -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc2" \
  -map 0:v -map 1:a -map 2:a "${x264[@]}" -c:a aac -b:a 128k -f mp4
# One picture and no sound: the open warns that nothing can be cut.
gen mp4_h264_one_frame.mp4 -f lavfi -i "$vsrc" -frames:v 1 "${x264[@]}" -f mp4
gen flv_sorenson_mp3.flv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v flv -g 25 -q:v 4 -c:a libmp3lame -b:a 128k -ar 44100 -f flv
gen flv_h264_aac.flv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  "${x264[@]}" -c:a aac -b:a 128k -f flv

# An ASS script with its own header (a second style, a title) and two overlapping cues.
cat > "$out/subs.ass" <<'ASS'
[Script Info]
Title: Fixture subtitles
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,16,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0
Style: Sign,Arial,12,&H0000FFFF,&H00FFFFFF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,1,0,8,10,10,10,0

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,First line
Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,Second line, with a comma
Dialogue: 1,0:00:04.50,0:00:06.00,Sign,,0,0,0,,{\an8}Sign text
Dialogue: 0,0:00:07.00,0:00:08.50,Default,,0,0,0,,Third line
ASS

gen mkv_h264_ass.mkv -f lavfi -i "$vsrc" -i "$out/subs.ass" \
  -map 0:v -map 1:s "${x264[@]}" -c:s copy -f matroska
# Styled ASS over a plain grey picture, with its own font family attached (solid boxes; the bold
# face is wider), so the styled look does not depend on the machine's fonts. One cue a second:
# top alignment, a red override, the same words plain and bold, a set position.
python3 "$here/make-test-font.py" "$out/fonts"
cat > "$out/.tmp.styled.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,VtTestSans,24,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,2,10,10,10,0

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\an8}Top line
Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\c&H0000FF&}Red line
Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Wide line
Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\b1}Wide line
Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\an5\pos(80,120)}Here
ASS
gen mkv_h264_ass_styled.mkv -f lavfi -i "color=c=0x404040:s=320x240:r=25:d=5" -i "$out/.tmp.styled.ass" \
  -map 0:v -map 1:s "${x264[@]}" -c:s copy \
  -attach "$out/fonts/VtTestSans-Regular.ttf" -metadata:s:t:0 mimetype=application/x-truetype-font \
  -attach "$out/fonts/VtTestSans-Bold.ttf" -metadata:s:t:1 mimetype=application/x-truetype-font -f matroska
drop "$out/.tmp.styled.ass"
gen mkv_h264_ac3.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -map 0:v -map 1:a "${x264[@]}" -c:a ac3 -b:a 96k -f matroska
gen ts_h264_eac3.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -map 0:v -map 1:a "${x264[@]}" -c:a eac3 -b:a 96k -f mpegts
gen mkv_h264_dts.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -map 0:v -map 1:a "${x264[@]}" -c:a dca -strict -2 -b:a 256k -f matroska

# A GPS log as a camera writes it beside its video: NMEA sentences, an RMC and a GGA every
# 0.2 s and a GSA (no time of its own) each second, crossing midnight after 4 s.
nmea() {  # nmea BODY: the sentence with its checksum and CR LF
  local body=$1 sum=0 i code
  for ((i = 0; i < ${#body}; i++)); do
    printf -v code '%d' "'${body:i:1}"
    sum=$((sum ^ code))
  done
  printf '$%s*%02X\r\n' "$body" "$sum"
}
{
  for ((k = 0; k < 50; k++)); do
    cs=$(((8639600 + k * 20) % 8640000))
    tod=$(printf '%02d%02d%02d.%02d' $((cs / 360000)) $((cs / 6000 % 60)) $((cs / 100 % 60)) $((cs % 100)))
    day=311226
    [ $((8639600 + k * 20)) -ge 8640000 ] && day=010127
    lat=$(printf '4807.%04d' $((380 + k)))
    nmea "GPRMC,$tod,A,$lat,N,01131.0000,E,022.4,084.4,$day,,,A"
    nmea "GPGGA,$tod,$lat,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"
    if [ $((k % 5)) -eq 0 ]; then
      nmea "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"
    fi
  done
} > "$out/.tmp.gps_nmea.txt"
mv -f "$out/.tmp.gps_nmea.txt" "$out/gps_nmea.txt"

# The older AVI and ASF codecs frame-accurate cuts re-encode; the WMV8 one is asf_wmv2_wmav2.wmv.
gen avi_msmpeg4v2_mp3.avi -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v msmpeg4v2 -g 25 -q:v 4 -c:a libmp3lame -b:a 128k -f avi
gen avi_msmpeg4v3_mp3.avi -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v msmpeg4 -vtag DIV3 -g 25 -q:v 4 -c:a libmp3lame -b:a 128k -f avi
gen asf_wmv1_wmav2.wmv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" \
  -c:v wmv1 -g 25 -q:v 4 -c:a wmav2 -b:a 128k -f asf
# WMV8 with its loop filter on, a flag of the stream's setup (gen's own -flags:v would drop it).
ffmpeg "${common[@]}" -f lavfi -i "$vsrc" -c:v wmv2 -g 25 -q:v 4 \
  -fflags +bitexact -flags:v +loop+bitexact -map_metadata -1 -f asf -threads 9 "$out/.tmp.asf_wmv2_loop.wmv"
mv -f "$out/.tmp.asf_wmv2_loop.wmv" "$out/asf_wmv2_loop.wmv"

# A transport stream with a data stream beside its pictures and sound: a program stream
# cannot carry that stream, and FFmpeg's table does not say so.
for ((k = 0; k < 4096; k++)); do printf 'data %08d\n' "$k"; done > "$out/.tmp.payload.bin"
gen ts_mpeg2_data.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f data -i "$out/.tmp.payload.bin" \
  -map 0:v -map 1:a -map 2:d -c:v mpeg2video -g 25 -bf 2 -q:v 4 -c:a mp2 -b:a 192k -c:d copy -f mpegts
drop "$out/.tmp.payload.bin"
# Two picture tracks whose key frames fall in different places (every 25 and every 40 frames).
gen mkv_two_video.mkv -f lavfi -i "$vsrc" -f lavfi -i "$vsrc" -map 0:v -map 1:v \
  -c:v libx264 -preset veryfast -bf 2 -sc_threshold 0 -x264-params threads=1 \
  -g:v:0 25 -keyint_min:v:0 25 -g:v:1 40 -keyint_min:v:1 40 -f matroska
gen mp4_two_video.mp4 -f lavfi -i "$vsrc" -f lavfi -i "$vsrc" -map 0:v -map 1:v \
  -c:v libx264 -preset veryfast -bf 2 -sc_threshold 0 -x264-params threads=1 \
  -g:v:0 25 -keyint_min:v:0 25 -g:v:1 40 -keyint_min:v:1 40 -f mp4
# One file from a car's two cameras: the second picture track is the first one negated, so
# the camera shown can be told from the pixels (4 s).
gen mp4_two_cameras.mp4 -f lavfi -i "$vsrc" -filter_complex "[0:v]split[a][b];[b]negate[n]" -map "[a]" -map "[n]" \
  -t 4 "${x264[@]}" -f mp4
# The rear camera beside mp4_h264_2aac.mp4 in a pair of two files: its picture negated and
# shorter (6 s, no sound), so the camera shown can be told from the pixels and the length.
gen mp4_h264_negated.mp4 -f lavfi -i "$vsrc" -vf negate -t 6 "${x264[@]}" -an -f mp4
# A dual-stream camera's AVI (4 s): both cameras' pictures (the rear one the front one negated)
# and its data stream, a text stream whose handler is "XBLB", one record a second. FFmpeg writes
# no text streams into AVI: the stream's header, chunks and index entries are added here.
gen .tmp.two_cameras.avi -f lavfi -i "$vsrc" -filter_complex "[0:v]split[a][b];[b]negate[n]" -map "[a]" -map "[n]" \
  -t 4 -c:v mpeg4 -g 25 -bf 0 -q:v 4 -f avi
need "$out/.tmp.two_cameras.avi"
python3 - "$out/.tmp.two_cameras.avi" "$out/.tmp.avi_xblb_two_cameras.avi" 4 <<'PY'
import struct, sys
src, dst, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, 'rb').read()
def chunks(b, off, end):
    while off + 8 <= end:
        size = struct.unpack_from('<I', b, off + 4)[0]
        yield off, b[off:off + 4], size, b[off + 8:off + 12]
        off += 8 + size + (size & 1)
def chunk(cid, payload):
    return cid + struct.pack('<I', len(payload)) + payload + (b'\0' if len(payload) & 1 else b'')
top = {kind if cid == b'LIST' else cid: data[off:off + 8 + size + (size & 1)] for off, cid, size, kind in chunks(data, 12, len(data))}
hdrl = bytearray(top[b'hdrl'][12:])
lists = [(off, size) for off, cid, size, kind in chunks(hdrl, 0, len(hdrl)) if cid == b'LIST' and kind == b'strl']
avih = next(off for off, cid, size, kind in chunks(hdrl, 0, len(hdrl)) if cid == b'avih') + 8
struct.pack_into('<I', hdrl, avih + 24, len(lists) + 1)
strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'txts', b'XBLB', 0, 0, 0, 0, 1, 1, 0, seconds, 64, 0xFFFFFFFF, 0, 0, 0, 0, 0)
end = lists[-1][0] + 8 + lists[-1][1] + (lists[-1][1] & 1)
hdrl[end:end] = chunk(b'LIST', b'strl' + chunk(b'strh', strh) + chunk(b'strf', b''))
movi = bytearray(top[b'movi'])
idx = bytearray(top[b'idx1'][8:])
tag = b'%02dtx' % len(lists)
for s in range(seconds):
    record = b'XBLB%04d' % s + bytes(56)
    idx += struct.pack('<4sIII', tag, 0x10, len(movi) - 8, len(record))
    movi += chunk(tag, record)
struct.pack_into('<I', movi, 4, len(movi) - 8)
body = b'AVI ' + chunk(b'LIST', b'hdrl' + bytes(hdrl))
for off, cid, size, kind in chunks(data, 12, len(data)):
    key = kind if cid == b'LIST' else cid
    if key != b'hdrl':
        body += bytes(movi) if key == b'movi' else chunk(b'idx1', bytes(idx)) if key == b'idx1' else data[off:off + 8 + size + (size & 1)]
open(dst, 'wb').write(chunk(b'RIFF', body))
PY
mv -f "$out/.tmp.avi_xblb_two_cameras.avi" "$out/avi_xblb_two_cameras.avi"
drop "$out/.tmp.two_cameras.avi"
# An AVI whose index was cut away: the demultiplexer marks every picture of this codec a key frame.
gen .noindex.avi -f lavfi -i "$vsrc" -c:v msmpeg4 -vtag DIV3 -g 25 -q:v 4 -f avi
need "$out/.noindex.avi"
idx=$(grep -obUa idx1 "$out/.noindex.avi" | tail -1 | cut -d: -f1)
head -c "$idx" "$out/.noindex.avi" > "$out/.tmp.avi_msmpeg4v3_noindex.avi"
mv -f "$out/.tmp.avi_msmpeg4v3_noindex.avi" "$out/avi_msmpeg4v3_noindex.avi"
drop "$out/.noindex.avi"
# Raw H.264 with open groups: one IDR picture, then I-pictures at recovery points every 24
# frames whose leading B-pictures (decoded after them, shown before) refer to the group before.
gen video_h264_open_gop.h264 -f lavfi -i "$vsrc" -c:v libx264 -preset veryfast -g 24 -keyint_min 24 \
  -sc_threshold 0 -x264-params threads=1:open-gop=1:bframes=3:b-adapt=0:ref=4 -f h264
# The same stream taken from its second I-picture on, as a capture joined late begins: no IDR
# picture, and the first leading B-pictures refer to pictures that are not there.
need "$out/video_h264_open_gop.h264"
at=$(ffprobe -v error -show_entries packet=pos,flags -of csv=p=0 "$out/video_h264_open_gop.h264" | awk -F, '$2 ~ /K/ && ++n == 2 {print $1; exit}')
tail -c +$((at + 1)) "$out/video_h264_open_gop.h264" > "$out/.tmp.video_h264_recovery_start.h264"
mv -f "$out/.tmp.video_h264_recovery_start.h264" "$out/video_h264_recovery_start.h264"
# Raw H.264 coded with intra refresh, as cameras stream it: after the first picture no IDR
# picture and no I-picture, each recovery point a P-picture from which a column of intra blocks
# sweeps the picture clean; taken from its second recovery point on it holds no IDR picture.
gen .intra_refresh.h264 -f lavfi -i "$vsrc" -c:v libx264 -preset veryfast -g 25 -bf 0 \
  -x264-params threads=1:intra-refresh=1 -f h264
need "$out/.intra_refresh.h264"
at=$(ffprobe -v error -show_entries packet=pos,flags -of csv=p=0 "$out/.intra_refresh.h264" | awk -F, '$2 ~ /K/ && ++n == 2 {print $1; exit}')
tail -c +$((at + 1)) "$out/.intra_refresh.h264" > "$out/.tmp.video_h264_intra_refresh.h264"
mv -f "$out/.tmp.video_h264_intra_refresh.h264" "$out/video_h264_intra_refresh.h264"
drop "$out/.intra_refresh.h264"
# Lossless audio whose header counts its samples.
gen audio.flac -f lavfi -i "$asrc" -c:a flac -f flac
# Media whose headers state no length: a live WebM (no duration, no cues).
gen webm_live.webm -f lavfi -i "$vsrc" -c:v libvpx -g 25 -b:v 300k -deadline realtime -cpu-used 8 \
  -live 1 -f webm
# A transport stream with its own program number, PMT PID and stream PIDs.
gen ts_pids.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" "${x264[@]}" -c:a mp2 -b:a 128k \
  -streamid 0:0x31 -streamid 1:0x34 -mpegts_service_id 7 -mpegts_pmt_start_pid 0x0200 \
  -metadata service_name=Seven -f mpegts

# Streams with their own languages and dispositions, which outputs keep.
gen mkv_h264_aac_lang.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc2" \
  -map 0:v -map 1:a -map 2:a "${x264[@]}" -c:a aac -b:a 96k \
  -metadata:s:v:0 language=ger -metadata:s:a:0 language=fre -metadata:s:a:1 language=jpn \
  -disposition:a:0 0 -disposition:a:1 default+comment -f matroska
# B-pictures that others refer to (a B-pyramid): in decode order each anchor comes first, then
# a B-picture the next one refers to, then that one (4 s).
gen mp4_h264_pyramid.mp4 -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 4 -map 0:v -map 1:a -c:v libx264 -preset veryfast \
  -profile:v high -g 25 -keyint_min 25 -sc_threshold 0 -x264-params threads=1:bframes=2:b-adapt=0:b-pyramid=normal \
  -c:a aac -b:a 96k -f mp4
# An MP4 whose pictures are MPEG-4 Visual, not H.264.
gen mp4_mpeg4.mp4 -f lavfi -i "$vsrc" -c:v mpeg4 -g 25 -bf 0 -q:v 4 -an -f mp4
# Anamorphic: 320x240 pixels 4:3 wide each, shown 16:9 (2 s).
gen mp4_h264_anamorphic.mp4 -f lavfi -i "$vsrc" -t 2 -vf setsar=4/3 "${x264[@]}" -an -f mp4

# A transport stream with more than audio and video: a DVB subtitle PID (one raw display set,
# page 1, empty) and a private data PID no demuxer knows (the subtitle script's text as it is).
printf '\x0f\x10\x00\x01\x00\x02\x00\x00\x0f\x80\x00\x01\x00\x00\xff' > "$out/.tmp.page.dvbsub"
gen ts_h264_aac_sub_data.ts -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f dvbsub -i "$out/.tmp.page.dvbsub" -i "$out/subs.srt" \
  -map 0 -map 1 -map 2 -map 3 "${x264[@]}" -c:a aac -b:a 128k -c:s copy -f mpegts
drop "$out/.tmp.page.dvbsub"

# MP4 whose first picture comes after the sound's start (4 s): the video's timestamps keep
# their delay, so the file's start is the sound's and the pictures begin later.
gen mp4_h264_aac_late_video.mp4 -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 4 -map 0:v -map 1:a "${x264[@]}" \
  -c:a aac -b:a 96k -filter:v "setpts=PTS+0.3/TB" -copyts -f mp4

# Phone recordings: the pictures are stored turned and the stream's display matrix (written by
# the muxer from the "rotate" tag on a copy) turns them upright. Upright, a red square sits in
# the top left corner beside the frame number (2 s each).
rotated() {  # rotated NAME FORMAT DEGREES TURN [audio ffmpeg-args...]
  local name=$1 fmt=$2 deg=$3 turn=$4; shift 4
  gen ".stored.$name" -f lavfi -i "$vsrc,drawbox=x=0:y=0:w=40:h=40:color=red:t=fill,$turn" "$@" -t 2 \
    "${x264[@]}" -f "$fmt"
  gen "$name" -i "$out/.stored.$name" -map 0 -c copy -metadata:s:v:0 rotate="$deg" -f "$fmt"
  drop "$out/.stored.$name"
}
rotated mp4_h264_rot90.mp4 mp4 90 transpose=clock -an
rotated mp4_h264_rot180.mp4 mp4 180 hflip,vflip -an
rotated mov_h264_aac_rot270.mov mov 270 transpose=cclock -f lavfi -i "$asrc" -c:a aac -b:a 96k

# A sound the engine can silence (AAC) beside one it cannot (FLAC), in 4 s.
gen mkv_h264_aac_flac.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc2" \
  -map 0:v -map 1:a -map 2:a -t 4 "${x264[@]}" -c:a:0 aac -b:a:0 96k -c:a:1 flac -f matroska

# Two audio tracks and a SubRip track, as a film with a dubbed language and subtitles.
gen mkv_h264_2aac_srt.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc2" -i "$out/subs.srt" \
  -map 0:v -map 1:a -map 2:a -map 3:s "${x264[@]}" -c:a aac -b:a 96k -c:s srt -f matroska
# The same film with Vorbis sound, whose sound alone is a WebM file: a Matroska container type of
# its own.
gen mkv_h264_2vorbis_srt.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f lavfi -i "$asrc2" -i "$out/subs.srt" \
  -map 0:v -map 1:a -map 2:a -map 3:s "${x264[@]}" -c:a libvorbis -q:a 3 -c:s srt -f matroska

# Chapters ("One" 0-1.5 s, "Two" 1.5-3 s, "Three" 3-4 s) in 4 s of film; the Matroska copy also
# carries a font for its styled subtitles (any bytes: nothing here renders it).
cat > "$out/.tmp.chapters.txt" <<'META'
;FFMETADATA1
[CHAPTER]
TIMEBASE=1/1000
START=0
END=1500
title=One
[CHAPTER]
TIMEBASE=1/1000
START=1500
END=3000
title=Two
[CHAPTER]
TIMEBASE=1/1000
START=3000
END=4000
title=Three
META
for ((k = 0; k < 64; k++)); do printf 'glyph %04d\n' "$k"; done > "$out/.tmp.font.ttf"
gen_chaptered mkv_h264_aac_chapters_font.mkv -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f ffmetadata -i "$out/.tmp.chapters.txt" \
  -t 4 -map 0:v -map 1:a -map_chapters 2 "${x264[@]}" -c:a aac -b:a 96k \
  -attach "$out/.tmp.font.ttf" -metadata:s:t:0 mimetype=application/x-truetype-font -metadata:s:t:0 filename=Fixture.ttf \
  -f matroska
gen_chaptered mp4_h264_aac_chapters.mp4 -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -f ffmetadata -i "$out/.tmp.chapters.txt" \
  -t 4 -map 0:v -map 1:a -map_chapters 2 "${x264[@]}" -c:a aac -b:a 96k -f mp4
drop "$out/.tmp.chapters.txt" "$out/.tmp.font.ttf"
# Songs with a cover picture (3 s): in the ID3v2 tag, the item list, a picture block, and a
# Matroska attachment.
ffmpeg "${common[@]}" -f lavfi -i "color=c=red:s=64x64" -frames:v 1 -f image2 -c:v png "$out/.tmp.cover.png"
gen audio_cover.mp3 -f lavfi -i "$asrc" -i "$out/.tmp.cover.png" -t 3 -map 0 -map 1 -c:a libmp3lame -b:a 96k -c:v copy \
  -disposition:v attached_pic -id3v2_version 3 -f mp3
gen audio_cover.m4a -f lavfi -i "$asrc" -i "$out/.tmp.cover.png" -t 3 -map 0 -map 1 -c:a aac -b:a 96k -c:v copy \
  -disposition:v attached_pic -f ipod
gen audio_cover.flac -f lavfi -i "$asrc" -i "$out/.tmp.cover.png" -t 3 -map 0 -map 1 -c:a flac -c:v copy \
  -disposition:v attached_pic -f flac
gen audio_cover.mka -f lavfi -i "$asrc" -t 3 -c:a libvorbis -q:a 3 \
  -attach "$out/.tmp.cover.png" -metadata:s:t:0 mimetype=image/png -metadata:s:t:0 filename=cover.png -f matroska
drop "$out/.tmp.cover.png"
# VP8 with an alpha channel (1 s): the track's alpha-mode flag says the pictures carry it.
gen webm_vp8_alpha.webm -f lavfi -i "$vsrc,format=yuva420p" -t 1 -c:v libvpx -pix_fmt yuva420p -g 10 -b:v 300k \
  -deadline realtime -cpu-used 8 -auto-alt-ref 0 -f webm

# Cut-off files, the first 40 % of their bytes. The MP4 keeps its index in front, so its header
# still states 10 s that the data does not hold; Matroska states its length in front and keeps
# its index at the end; a transport stream states no length at all.
cut40() {  # cut40 SOURCE NAME
  local size
  need "$out/$1"
  size=$(stat -c %s "$out/$1")
  head -c $((size * 40 / 100)) "$out/$1" > "$out/.tmp.$2"
  mv -f "$out/.tmp.$2" "$out/$2"
}
gen .faststart.mp4 -i "$out/mp4_h264_2aac.mp4" -map 0 -c copy -movflags +faststart -f mp4
cut40 .faststart.mp4 mp4_h264_2aac_cut.mp4
drop "$out/.faststart.mp4"
cut40 mkv_h264_aac_srt.mkv mkv_h264_aac_srt_cut.mkv
cut40 ts_h264_aac.ts ts_h264_aac_cut.ts
# Streams that state no length and run past the first tail read (12 s): raw MPEG-2 video, whose
# times restart wherever reading starts, and a WebM written to a pipe (live, sizes unknown).
vsrc12=${vsrc/d=$dur/d=12}
gen video_mpeg2_12s.m2v -f lavfi -i "$vsrc12" -c:v mpeg2video -g 25 -bf 2 -q:v 2 -f mpeg2video
ffmpeg "${common[@]}" -f lavfi -i "$vsrc12" -c:v libvpx -g 25 -b:v 300k -deadline realtime -cpu-used 8 \
  "${bitexact[@]}" -live 1 -f webm pipe:1 > "$out/.tmp.webm_piped.webm"
mv -f "$out/.tmp.webm_piped.webm" "$out/webm_piped.webm"
# A short live WebM as browsers record it (VP8 and Opus, to a pipe) whose only cluster holds
# nearly all its 2.9 MB: the tails read for its length begin inside that cluster. Noise makes
# the pictures large; the frame numbers stay legible.
vsrcnoisy=${vsrc/d=$dur/d=1.56}
vsrcnoisy=${vsrcnoisy/,format=yuv420p/,noise=alls=24:allf=t,format=yuv420p}
ffmpeg "${common[@]}" -f lavfi -i "$vsrcnoisy" -f lavfi -i "${asrc/d=$dur/d=1.56}" -c:v libvpx -g 100 -qmin 0 -qmax 0 \
  -b:v 50M -deadline realtime -cpu-used 8 -c:a libopus "${bitexact[@]}" -live 1 -cluster_time_limit 10000 \
  -cluster_size_limit 100000000 -f webm pipe:1 > "$out/.tmp.webm_live_one_cluster.webm"
mv -f "$out/.tmp.webm_live_one_cluster.webm" "$out/webm_live_one_cluster.webm"
# A WebM whose header states an infinite length: its 8-byte Duration float set to +inf.
need "$out/webm_vp8_vorbis.webm"
cp "$out/webm_vp8_vorbis.webm" "$out/.tmp.webm_infinite.webm"
at=$(LC_ALL=C grep -obUaP '\x44\x89\x88' "$out/.tmp.webm_infinite.webm" | head -1 | cut -d: -f1)
printf '\x7f\xf0\x00\x00\x00\x00\x00\x00' | dd of="$out/.tmp.webm_infinite.webm" bs=1 seek=$((at + 3)) conv=notrunc status=none
mv -f "$out/.tmp.webm_infinite.webm" "$out/webm_infinite.webm"
# Raw HEVC with open groups: clean random access pictures every 24 frames, each after the
# leading B-pictures that show before it.
gen video_hevc_open_gop.hevc -f lavfi -i "$vsrc" -c:v libx265 \
  -x265-params log-level=0:pools=1:frame-threads=1:keyint=24:min-keyint=24:scenecut=0:open-gop=1:bframes=3:b-adapt=0 -f hevc
# DV in AVI (1 s: DV runs at 25 Mbit/s), padded to the PAL size DV must have, so the frame
# number stays where it is read.
gen avi_dv_pcm.avi -f lavfi -i "$vsrc,pad=720:576" -f lavfi -i "$asrc" -t 1 -c:v dvvideo -pix_fmt yuv420p \
  -c:a pcm_s16le -ar 48000 -f avi
# Kinds of files users bring from elsewhere (6 s each): H.264 in MP4 with negative composition
# offsets instead of an edit list, a fragmented MP4 (moof boxes, no sample table in front),
# open-GOP HEVC in Matroska, interlaced H.264 (field coding) in a transport stream, and a
# Matroska copy with 512 bytes overwritten in its middle.
vsrc6=${vsrc/d=$dur/d=6}
asrc6=${asrc/d=$dur/d=6}
gen mp4_h264_negative_cts.mp4 -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" "${x264[@]}" -c:a aac -b:a 96k \
  -movflags +negative_cts_offsets -use_editlist 0 -f mp4
gen mp4_h264_fragmented.mp4 -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" "${x264[@]}" -c:a aac -b:a 96k \
  -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4
gen mkv_hevc_open_gop.mkv -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" -c:v libx265 \
  -x265-params log-level=0:pools=1:frame-threads=1:keyint=25:min-keyint=25:scenecut=0:open-gop=1:bframes=3:b-adapt=0 \
  -c:a aac -b:a 96k -f matroska
# HEVC as phones store it in MP4 ("hvc1"), here with open groups, for the media-data copy (4 s).
gen mp4_hevc_aac_open_gop.mp4 -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" -t 4 -c:v libx265 -tag:v hvc1 \
  -x265-params log-level=0:pools=1:frame-threads=1:keyint=25:min-keyint=25:scenecut=0:open-gop=1:bframes=3:b-adapt=0 \
  -c:a aac -b:a 96k -f mp4
# Open groups of H.264 in Matroska: an IDR picture, then I-pictures at recovery points.
gen mkv_h264_open_gop.mkv -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" -c:v libx264 -preset veryfast -g 24 -keyint_min 24 \
  -sc_threshold 0 -x264-params threads=1:open-gop=1:bframes=3:b-adapt=0 -c:a aac -b:a 96k -f matroska
# HEVC with B-pictures in closed groups of 2 s (8 s), as cameras and phones record it, in MP4,
# Matroska and a transport stream (its parameter sets in front of every key picture).
vsrc8=${vsrc/d=$dur/d=8}
asrc8=${asrc/d=$dur/d=8}
gen mp4_hevc_aac.mp4 -f lavfi -i "$vsrc8" -f lavfi -i "$asrc8" -c:v libx265 \
  -x265-params log-level=0:pools=1:frame-threads=1:keyint=50:min-keyint=50:scenecut=0:open-gop=0:bframes=3:b-adapt=0 \
  -c:a aac -b:a 96k -f mp4
gen mkv_hevc_aac.mkv -i "$out/mp4_hevc_aac.mp4" -map 0 -c copy -f matroska
gen ts_hevc_aac.ts -i "$out/mp4_hevc_aac.mp4" -map 0 -c copy -f mpegts
gen ts_h264_interlaced.ts -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" "${x264[@]}" -x264-params threads=1:interlaced=1:tff=1 \
  -c:a aac -b:a 96k -f mpegts
gen .tmp.damaged.mkv -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" "${x264[@]}" -c:a aac -b:a 96k -f matroska
need "$out/.tmp.damaged.mkv"
size=$(stat -c %s "$out/.tmp.damaged.mkv")
head -c 512 /dev/zero | tr '\0' '\377' | dd of="$out/.tmp.damaged.mkv" bs=1 seek=$((size / 2)) conv=notrunc status=none
mv -f "$out/.tmp.damaged.mkv" "$out/mkv_h264_aac_damaged.mkv"
# Two minutes of plain pictures: a join of a few copies takes long enough to be cancelled midway.
gen mkv_h264_aac_long.mkv -f lavfi -i "testsrc2=s=640x360:r=25:d=120" -f lavfi -i "sine=frequency=440:sample_rate=48000:d=120" \
  -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -b:v 2M -c:a aac -b:a 128k -f matroska
# Subtitle kinds beside pictures (10 s, no sound), each with subs.srt's three cues: PGS (display
# sets written here: a 16x8 block shown, then cleared), DVD subtitles made from them, WebVTT;
# and 3GPP timed text in MP4.
python3 - "$out/.tmp.subs.sup" <<'PY'
import struct, sys
def seg(pts, kind, body):
    return b'PG' + struct.pack('>IIBH', pts, 0, kind, len(body)) + body
def display(pts, n, shown):
    pcs = struct.pack('>HHBHBBBB', 320, 240, 0x10, n, 0x80 if shown else 0, 0, 0, 1 if shown else 0)
    wds = struct.pack('>BBHHHH', 1, 0, 150, 200, 16, 8)
    if not shown:
        return seg(pts, 0x16, pcs) + seg(pts, 0x17, wds) + seg(pts, 0x80, b'')
    pcs += struct.pack('>HBBHH', 0, 0, 0, 150, 200)
    pds = struct.pack('>BB', 0, 0) + bytes([1, 235, 128, 128, 255])
    rle = (bytes([1]) * 16 + b'\x00\x00') * 8
    ods = struct.pack('>HBB', 0, 0, 0xC0) + (len(rle) + 4).to_bytes(3, 'big') + struct.pack('>HH', 16, 8) + rle
    return seg(pts, 0x16, pcs) + seg(pts, 0x17, wds) + seg(pts, 0x14, pds) + seg(pts, 0x15, ods) + seg(pts, 0x80, b'')
out = b''
for n, (a, b) in enumerate([(1.0, 2.5), (4.0, 5.0), (7.0, 8.5)]):
    out += display(int(a * 90000), 2 * n, True) + display(int(b * 90000), 2 * n + 1, False)
open(sys.argv[1], 'wb').write(out)
PY
gen mkv_h264_subtitle_kinds.mkv -copyts -f lavfi -i "$vsrc" -i "$out/.tmp.subs.sup" -i "$out/.tmp.subs.sup" -i "$out/subs.srt" \
  -map 0:v -map 1:s -map 2:s -map 3:s "${x264[@]}" -c:s:0 copy -c:s:1 dvdsub -c:s:2 webvtt -f matroska
drop "$out/.tmp.subs.sup"
gen mp4_h264_mov_text.mp4 -f lavfi -i "$vsrc" -i "$out/subs.srt" -map 0:v -map 1:s "${x264[@]}" -c:s mov_text -f mp4
# Timed text with styles (4 s): the encoder writes style boxes after each styled cue's text.
cat > "$out/.tmp.styled.srt" <<'SRT'
1
00:00:01,000 --> 00:00:02,500
<b>Bold</b> and <i>slanted</i>

2
00:00:03,000 --> 00:00:03,800
Grüße, Ünïcode
SRT
vsrc4=${vsrc/d=$dur/d=4}
gen mp4_h264_mov_text_styled.mp4 -f lavfi -i "$vsrc4" -i "$out/.tmp.styled.srt" -map 0:v -map 1:s "${x264[@]}" -c:s mov_text -f mp4
drop "$out/.tmp.styled.srt"
# VP9 in WebM (6 s) and H.263 in 3GP, whose encoder takes only the standard sizes: the
# pictures padded to 352x288 keep the frame number where it is read.
gen webm_vp9_opus.webm -f lavfi -i "$vsrc" -f lavfi -i "$asrc" -t 6 -c:v libvpx-vp9 -g 25 -keyint_min 25 -b:v 200k \
  -deadline realtime -cpu-used 8 -row-mt 0 -c:a libopus -b:a 48k -f webm
gen 3gp_h263_aac.3gp -f lavfi -i "$vsrc,pad=352:288" -f lavfi -i "$asrc" -c:v h263 -g 25 -q:v 4 -c:a aac -b:a 64k -f 3gp
# Raw DV with its sound (12 pictures: every DV picture takes 144,000 bytes), padded to PAL's
# size so the frame number stays where it is read.
gen video_dv_pcm.dv -f lavfi -i "$vsrc,pad=720:576" -f lavfi -i "$asrc" -t 0.48 -c:v dvvideo -pix_fmt yuv420p \
  -c:a pcm_s16le -ac 2 -f dv
# Sound that tells its own time, a rising sweep, beside the numbered pictures (6 s): every
# stretch of it is found at one place in the source. With the cues of subs.srt where the
# container holds text.
vsrc6=${vsrc/d=$dur/d=6}
sweep="aevalsrc=0.5*sin(2*PI*(100*t+250*t*t)):s=48000:d=6"
gen mp4_h264_sweep.mp4 -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" -i "$out/subs.srt" -map 0:v -map 1:a -map 2:s "${x264[@]}" \
  -c:a aac -b:a 128k -c:s mov_text -f mp4
gen mkv_h264_sweep.mkv -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" -i "$out/subs.srt" -map 0:v -map 1:a -map 2:s "${x264[@]}" \
  -c:a aac -b:a 128k -c:s srt -f matroska
gen ts_h264_sweep.ts -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" "${x264[@]}" -c:a aac -b:a 128k -f mpegts
# The same with MPEG audio, AC-3 and DTS, whose frames are longer and units cut differently.
gen ts_h264_sweep_mp2.ts -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" "${x264[@]}" -c:a mp2 -b:a 192k -f mpegts
gen ts_h264_sweep_ac3.ts -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" "${x264[@]}" -c:a ac3 -b:a 192k -f mpegts
gen ts_h264_sweep_dts.ts -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" "${x264[@]}" -c:a dca -strict -2 -b:a 768k -ac 2 -f mpegts
gen avi_mpeg4_sweep.avi -f lavfi -i "$vsrc6" -f lavfi -i "$sweep" -c:v mpeg4 -g 25 -bf 0 -q:v 4 -c:a libmp3lame -b:a 128k -f avi
# Cut-off AVI and ASF files, the first 40 % of their bytes: their headers count the whole 10 s,
# which the demultiplexer does not go by.
cut40 avi_mpeg4_mp3.avi avi_mpeg4_mp3_cut.avi
cut40 asf_wmv2_wmav2.wmv asf_wmv2_wmav2_cut.wmv
# MPEG-4 part 2 without B-pictures beside AC-3 sound in AVI (6 s).
gen avi_mpeg4_ac3.avi -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" -c:v mpeg4 -g 25 -bf 0 -q:v 4 -c:a ac3 -b:a 192k -f avi
# VP9 with an alpha channel (3 s): opaque on the left, mostly clear on the right.
gen webm_vp9_alpha.webm -f lavfi -i "$vsrc,format=yuva420p,geq=lum='p(X,Y)':cb='p(X,Y)':cr='p(X,Y)':a='if(lt(X,160),255,64)'" \
  -t 3 -c:v libvpx-vp9 -pix_fmt yuva420p -g 25 -keyint_min 25 -b:v 300k -deadline realtime -cpu-used 8 -row-mt 0 -f webm
# A DVD-style program stream with AC-3 and MPEG audio (6 s): the pictures are stored well ahead
# of the sound shown with them.
gen ps_mpeg2_ac3_mp2.vob -f lavfi -i "$vsrc6" -f lavfi -i "$asrc6" -map 0:v -map 1:a -map 1:a -c:v mpeg2video -g 25 -bf 2 \
  -b:v 2M -minrate 2M -maxrate 2M -bufsize 1835k -c:a:0 ac3 -b:a:0 192k -c:a:1 mp2 -b:a:1 192k -f dvd
# Raw H.264 taken up at a recovery point, from an encoder that marks its reference pictures
# itself (adaptive B-pictures, five references): the pictures after each I-picture name
# pictures before it, which a cut that begins on that I-picture does not hold.
gen .tmp.marking_full.h264 -f lavfi -i "$vsrc" -c:v libx264 -preset veryfast -g 24 -keyint_min 24 -sc_threshold 0 \
  -x264-params threads=1:open-gop=1:bframes=3:b-adapt=2:ref=5 -f h264
need "$out/.tmp.marking_full.h264"
at=$(ffprobe -v error -show_entries packet=pos,flags -of csv=p=0 "$out/.tmp.marking_full.h264" | awk -F, '$2 ~ /K/ && ++n == 2 {print $1; exit}')
tail -c +$((at + 1)) "$out/.tmp.marking_full.h264" > "$out/.tmp.video_h264_recovery_marking.264"
mv -f "$out/.tmp.video_h264_recovery_marking.264" "$out/video_h264_recovery_marking.264"
drop "$out/.tmp.marking_full.h264"
barrier
rm -f "${dropped[@]}"
echo "$me" > "$stamp"
echo "Fixtures ready in $out"
