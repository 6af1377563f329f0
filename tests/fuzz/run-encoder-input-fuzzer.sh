#!/usr/bin/env bash
# Makes tiny AVI seeds with ffmpeg (several codecs, with and without audio, legal and illegal
# rates), adds the kept regression inputs, then runs the fuzzer as any other.
set -euo pipefail
fuzzer=$1 corpus=$2 kept=$3 seconds=$4
seeds=$corpus.seeds
rm -rf "$seeds"
mkdir -p "$seeds"
source "$(dirname "$0")/../support/test_video.sh"
# name size rate seconds tone-rate video-codec audio-codec [options]
make() { make_test_video "$seeds/$1" "${@:2}"; }
make mpeg4-pcm.avi 48x32 25 0.2 22050 mpeg4 pcm_s16le -g 3
make mjpeg-mp3.avi 32x32 30000/1001 0.2 44100 mjpeg libmp3lame -ac 2 -b:a 32k
make msmpeg4-mp2.avi 64x48 24 0.25 48000 msmpeg4v2 mp2 -b:a 64k
make raw-15fps.avi 16x16 15 0.3 0 rawvideo - -pix_fmt rgb24
make odd-size.avi 34x18 12.5 0.4 8000 mpeg4 pcm_u8
if [[ -d $kept ]]; then
  cp "$kept"/* "$seeds"/ 2>/dev/null || true
fi
# A whole conversion of a short but legal input can take seconds under ASan (the muxer's
# end of file); a hang still stands out at a minute.
FUZZ_TIMEOUT=60 exec "$(dirname "$0")/run-fuzzer.sh" "$fuzzer" "$corpus" "$seeds" "$seconds"
