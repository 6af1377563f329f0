#include "test_video.h"

namespace velmora::test {

ProcessResult makeTestVideo(const std::filesystem::path& file, const TestVideo& video) {
    // The shell function is the one home of the ffmpeg line; bash only runs it, no text is
    // ever parsed as a command.
    std::vector<std::string> argv{"bash",
                                  "-c",
                                  "source \"$0\" && make_test_video \"$@\"",
                                  VELMORA_TEST_VIDEO_SH,
                                  file.string(),
                                  video.size,
                                  video.rate,
                                  video.seconds,
                                  std::to_string(video.toneRate),
                                  video.videoCodec,
                                  video.audioCodec};
    argv.insert(argv.end(), video.options.begin(), video.options.end());
    return runProcess(argv);
}

} // namespace velmora::test
