#!/usr/bin/env bash
# Makes tiny AVI seeds with ffmpeg (several codecs, with and without audio, legal and illegal
# rates), adds the kept regression inputs, then runs the fuzzer as any other.
set -euo pipefail
fuzzer=$1 corpus=$2 kept=$3 seconds=$4
seeds=$corpus.seeds
rm -rf "$seeds"
mkdir -p "$seeds"
make() {
  local name=$1
  shift
  ffmpeg -nostdin -v error -y "$@" "$seeds/$name"
}
video() { echo "testsrc2=size=$1:rate=$2:duration=$3"; }
audio() { echo "sine=frequency=440:sample_rate=$1:duration=$2"; }
make mpeg4-pcm.avi -f lavfi -i "$(video 48x32 25 0.2)" -f lavfi -i "$(audio 22050 0.2)" \
  -c:v mpeg4 -g 3 -c:a pcm_s16le
make mjpeg-mp3.avi -f lavfi -i "$(video 32x32 30000/1001 0.2)" -f lavfi -i "$(audio 44100 0.2)" \
  -ac 2 -c:v mjpeg -c:a libmp3lame -b:a 32k
make msmpeg4-mp2.avi -f lavfi -i "$(video 64x48 24 0.25)" -f lavfi -i "$(audio 48000 0.25)" \
  -c:v msmpeg4v2 -c:a mp2 -b:a 64k
make raw-15fps.avi -f lavfi -i "$(video 16x16 15 0.3)" -c:v rawvideo -pix_fmt rgb24
make odd-size.avi -f lavfi -i "$(video 34x18 12.5 0.4)" -f lavfi -i "$(audio 8000 0.4)" \
  -c:v mpeg4 -c:a pcm_u8
if [[ -d $kept ]]; then
  cp "$kept"/* "$seeds"/ 2>/dev/null || true
fi
# A whole conversion of a short but legal input can take seconds under ASan (the muxer's
# end of file); a hang still stands out at a minute.
FUZZ_TIMEOUT=60 exec "$(dirname "$0")/run-fuzzer.sh" "$fuzzer" "$corpus" "$seeds" "$seconds"
