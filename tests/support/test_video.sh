# The ordinary video of the tests, the fuzz seeds and the benchmark: ffmpeg's test picture, with
# a 440 Hz tone when a sample rate is given. Inputs it cannot make (damaged files, other sources)
# the encoder tests make with makeWithFfmpeg (tests/encoder/media_checks.h).
#
# make_test_video FILE SIZE RATE SECONDS [TONE_RATE [VIDEO_CODEC [AUDIO_CODEC [OPTION...]]]]
#   SIZE as WxH, RATE in frames per second as ffmpeg reads it (25, 30000/1001, 12.5);
#   TONE_RATE 0 (the default) makes a video without sound; the codecs default to MPEG-4 and
#   16-bit PCM; OPTIONs are further ffmpeg output options (-q:v 2, -ac 2, -vf noise=...).
make_test_video() {
  local file=$1 size=$2 rate=$3 seconds=$4 tone=${5:-0} video=${6:-mpeg4} audio=${7:-pcm_s16le}
  shift $(($# < 7 ? $# : 7))
  local args=(-nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds")
  if [[ $tone != 0 ]]; then
    args+=(-f lavfi -i "sine=frequency=440:sample_rate=$tone:duration=$seconds" -c:a "$audio")
  fi
  ffmpeg "${args[@]}" -c:v "$video" "$@" "$file"
}
