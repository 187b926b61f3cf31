#!/usr/bin/env bash
# Generates the small test media that the stand-in platform serves (demo, tests) into the folder
# given: clip.mp4 (on-demand), live.mp4 and its HLS form live.m3u8 with live-NNN.ts (live), and
# the RTSP cases of classroom cameras and encoders, in Matroska (MP4 cannot hold G.711):
# h265-pcmu.mkv (H.265, G.711 µ-law), mjpeg-pcma.mkv (MJPEG, G.711 A-law), video-only.mkv (H.264
# without audio) and audio-only.mkv (AAC without video).
# --seconds N makes every file N seconds long (default: 20 for clip and live, 10 for the others).
# Idempotent: what is already there is left alone; each file appears only once it is complete.
set -euo pipefail

usage() {
  echo "usage: $0 [--seconds N] FOLDER" >&2
  exit 2
}
seconds=""
if [ "${1:-}" = "--seconds" ]; then
  [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage
  seconds=$2
  shift 2
fi
[ $# -eq 1 ] || usage
out=$1
command -v ffmpeg >/dev/null || { echo "make-media: ffmpeg is missing; run scripts/setup.sh" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "$out/.make-media.XXXXXX")
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 320x240 at 25 frames a second throughout.
picture() { echo "$1=size=320x240:rate=25:duration=$2"; }

# H.264 baseline with AAC audio: plays in libVLC and in any browser's video element.
video() {  # name, video source, tone in Hz
  [ -s "$out/$1" ] && return 0
  local length=${seconds:-20}
  ff -f lavfi -i "$(picture "$2" "$length")" -f lavfi -i "sine=frequency=$3:duration=$length" \
    -c:v libx264 -preset veryfast -profile:v baseline -pix_fmt yuv420p -g 50 \
    -c:a aac -b:a 64k -shortest -movflags +faststart "$work/$1"
  mv "$work/$1" "$out/$1"
}

# A camera's stream: a key frame every second, G.711 at 8 kHz mono as telephony has it.
camera() {  # name, then ffmpeg's inputs and codecs
  local name=$1
  shift
  [ -s "$out/$name" ] && return 0
  ff "$@" -shortest "$work/$name"
  mv "$work/$name" "$out/$name"
}

video clip.mp4 testsrc 440
video live.mp4 testsrc2 660

length=${seconds:-10}
camera h265-pcmu.mkv -f lavfi -i "$(picture testsrc2 "$length")" \
  -f lavfi -i "sine=frequency=550:sample_rate=8000:duration=$length" \
  -c:v libx265 -preset ultrafast -x265-params keyint=25:min-keyint=25:log-level=error -pix_fmt yuv420p \
  -c:a pcm_mulaw -ac 1
# RTP carries JPEG with the standard Huffman tables only (RFC 2435); ffmpeg's optimal ones would
# reach the client as garbled pictures.
camera mjpeg-pcma.mkv -f lavfi -i "$(picture testsrc "$length")" \
  -f lavfi -i "sine=frequency=770:sample_rate=8000:duration=$length" \
  -c:v mjpeg -q:v 6 -huffman default -pix_fmt yuvj420p -c:a pcm_alaw -ac 1
camera video-only.mkv -f lavfi -i "$(picture smptebars "$length")" \
  -c:v libx264 -preset veryfast -profile:v baseline -pix_fmt yuv420p -g 25
camera audio-only.mkv -f lavfi -i "sine=frequency=880:duration=$length" -c:a aac -b:a 64k

if [ ! -s "$out/live.m3u8" ]; then
  ff -i "$out/live.mp4" -c copy -f hls -hls_time 4 -hls_list_size 0 -hls_playlist_type vod \
    -hls_segment_filename "$work/live-%03d.ts" "$work/live.m3u8"
  mv "$work"/live-*.ts "$out/"
  mv "$work/live.m3u8" "$out/live.m3u8"  # last: the playlist names segments that are already there
fi
