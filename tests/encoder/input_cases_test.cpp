// velmora1 on the kinds of AVI that real files are: one row per case, on fixtures that ffmpeg
// makes (and this file patches) when the tests start.
#include "tests/encoder/media_checks.h"
#include "tests/encoder/shared_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;
using velmora::test::PrintTo;

fs::path gInputs;

fs::path input(const std::string& name) {
    return gInputs / name;
}

void ffmpeg(std::vector<std::string> args, const std::string& output) {
    args.push_back(output);
    makeFixture(gInputs, std::move(args));
}

void writeFile(const std::string& name, const std::string& data) {
    std::ofstream(input(name), std::ios::binary) << data;
}

std::uint32_t le32(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        value = value << 8 | static_cast<unsigned char>(data[at + k]);
    }
    return value;
}

void putLe(std::string& data, std::size_t at, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        data[at + k] = static_cast<char>(value >> (8 * k) & 0xff);
    }
}

// The chunks of an AVI's movi list, in file order.
struct Chunk {
    std::string id;
    std::size_t offset;
    std::size_t size;
};

std::vector<Chunk> moviChunks(const std::string& avi) {
    std::vector<Chunk> chunks;
    std::size_t at = avi.find("movi") + 4;
    while (at + 8 <= avi.size()) {
        const std::string id = avi.substr(at, 4);
        const std::size_t size = le32(avi, at + 4);
        if (id == "idx1") {
            break;
        }
        if (id == "LIST") {
            at += 12;
            continue;
        }
        chunks.push_back({id, at, size});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The first chunk of `id` at or after a share of the file.
Chunk chunkAfter(const std::string& avi, double share, const std::string& id) {
    for (const Chunk& chunk : moviChunks(avi)) {
        if (chunk.offset >= avi.size() * share && chunk.id.substr(2) == id) {
            return chunk;
        }
    }
    ADD_FAILURE() << "no " << id << " chunk after " << share;
    return {};
}

class Inputs : public testing::Environment {
public:
    void SetUp() override {
        shared_.emplace("inputs");
        gInputs = shared_->path();
        if (!shared_->toMake()) {
            return;
        }
        const std::vector<std::string> picture{"-f", "lavfi", "-i",
                                               "testsrc2=size=176x144:rate=25:duration=4"};
        const std::vector<std::string> tone{"-f", "lavfi", "-i",
                                            "sine=frequency=440:sample_rate=44100:duration=4"};
        auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        ffmpeg(with(with(picture, tone), {"-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le"}),
               "pcm.avi");
        // The audio format tag in the audio stream's strf, patched to one no decoder knows.
        std::string pcm = readFile(input("pcm.avi"));
        const std::size_t audioFormat = pcm.find("strf", pcm.find("auds")) + 8;
        putLe(pcm, audioFormat, 0x7777, 2);
        writeFile("unknown_audio_tag.avi", pcm);
        // The same track's sample rate, patched as a damaged header came to claim it.
        pcm = readFile(input("pcm.avi"));
        putLe(pcm, audioFormat + 4, 1442971426, 4);
        writeFile("absurd_sample_rate.avi", pcm);

        // A stereo PCM track first, a mono MP3 track second.
        ffmpeg(with(with(with(picture, tone),
                         {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=4"}),
                    {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg4", "-c:a:0",
                     "pcm_s16le", "-ac:a:0", "2", "-c:a:1", "libmp3lame", "-ac:a:1", "1"}),
               "two_audio_tracks.avi");

        // Xvid and MP3, cut off at a chunk boundary and inside an audio chunk.
        ffmpeg(with(with(picture, tone),
                    {"-c:v", "libxvid", "-q:v", "4", "-c:a", "libmp3lame", "-b:a", "128k"}),
               "xvid_mp3.avi");
        const std::string xvid = readFile(input("xvid_mp3.avi"));
        writeFile("cut_at_chunk.avi", xvid.substr(0, chunkAfter(xvid, 0.6, "dc").offset));
        const Chunk audio = chunkAfter(xvid, 0.8, "wb");
        writeFile("cut_in_audio.avi", xvid.substr(0, audio.offset + 8 + audio.size / 2));

        // AC3 tracks that start or end with a partial frame, as cut recordings do, and one with a
        // partial frame in the middle, which is damage.
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-ac", "2",
                "-c:a", "ac3", "-b:a", "192k"},
               "whole.ac3");
        const std::string ac3 = readFile(input("whole.ac3"));
        const std::size_t part = 300;
        writeFile("start_cut.ac3", ac3.substr(part));
        writeFile("end_cut.ac3", ac3.substr(0, ac3.size() - part));
        writeFile("middle_cut.ac3",
                  ac3.substr(0, ac3.size() / 2) + ac3.substr(ac3.size() / 2 + part));
        for (const std::string cut : {"start_cut", "end_cut", "middle_cut"}) {
            ffmpeg(with(picture,
                        {"-i", input(cut + ".ac3").string(), "-c:v", "mpeg4", "-c:a", "copy"}),
                   "ac3_" + cut + ".avi");
        }

        // Headers that count the pictures wrong: far too many, and fewer than there are.
        ffmpeg(with(picture, {"-c:v", "mpeg4"}), "video.avi");
        for (const auto& [name, count] : {std::pair{"counts_2_31_pictures.avi", 1U << 31},
                                          std::pair{"counts_90_pictures.avi", 90U}}) {
            std::string avi = readFile(input("video.avi"));
            putLe(avi, avi.find("avih") + 8 + 16, count, 4);                   // dwTotalFrames
            putLe(avi, avi.find("strh", avi.find("avih")) + 8 + 32, count, 4); // dwLength
            writeFile(name, avi);
        }

        // A video FourCC no decoder knows, and a folder named like a video.
        std::string unknownVideo = readFile(input("pcm.avi"));
        const std::size_t videoHeader = unknownVideo.find("vids");
        unknownVideo.replace(videoHeader + 4, 4, "ZZZZ"); // fccHandler
        unknownVideo.replace(unknownVideo.find("strf", videoHeader) + 8 + 16, 4, "ZZZZ");
        writeFile("unknown_fourcc.avi", unknownVideo);
        fs::create_directory(input("folder.avi"));

        // Moving pictures, so that a picture repeated in place of a damaged one shows; a bit
        // flipped in 40 of the 200 pictures.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=8,scroll=h=0.02",
                "-c:v", "mpeg4", "-q:v", "3"},
               "moving.avi");
        std::string moving = readFile(input("moving.avi"));
        // Cut in the middle of a picture at about 60 % of the file.
        for (const Chunk& chunk : moviChunks(moving)) {
            if (chunk.id.substr(2) == "dc" && chunk.offset >= moving.size() * 6 / 10 &&
                chunk.size > 64) {
                writeFile("moving_cut_in_picture.avi",
                          moving.substr(0, chunk.offset + 8 + chunk.size / 2));
                break;
            }
        }
        std::vector<Chunk> pictures;
        for (const Chunk& chunk : moviChunks(moving)) {
            if (chunk.id.substr(2) == "dc" && chunk.size > 64) {
                pictures.push_back(chunk);
            }
        }
        for (std::size_t k = 0; k < 40; ++k) {
            const Chunk& chunk =
                pictures[std::min(5 + k * pictures.size() / 40, pictures.size() - 1)];
            moving[chunk.offset + 8 + chunk.size / 2] ^= 0x10;
        }
        writeFile("moving_flipped_bits.avi", moving);
    }

    void TearDown() override { shared_.reset(); }

    std::optional<SharedFixtures> shared_;
};

const testing::Environment* const kInputs = testing::AddGlobalTestEnvironment(new Inputs);

std::string probeValue(const fs::path& file, const std::string& select, const std::string& entry) {
    const ProcessResult result =
        runProcess({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries", entry,
                    "-of", "default=nw=1:nk=1", file.string()});
    std::string value = result.out;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.pop_back();
    }
    return value;
}

// The same input converted without damage, for comparison.
fs::path cleanOutput(const std::string& cleanInput, const std::vector<std::string>& options) {
    const fs::path output = gInputs / (cleanInput + ".clean.mpg");
    std::vector<std::string> argv{VELMORA1, "--overwrite"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(input(cleanInput).string());
    argv.push_back(output.string());
    EXPECT_EQ(runProcess(argv).exitCode, 0);
    return output;
}

// The progress lines of a run without a terminal ("42%  42/100 幀 frames ..."): the count
// written never passes the count expected, and the last line is the whole.
void checkProgressLines(const std::string& err) {
    std::istringstream lines(err);
    int lastPercent = -1;
    long long lastWritten = -1;
    long long lastExpected = -1;
    for (std::string line; std::getline(lines, line);) {
        if (std::sscanf(line.c_str(), "%d%%  %lld/%lld", &lastPercent, &lastWritten,
                        &lastExpected) == 3) {
            EXPECT_LE(lastWritten, lastExpected) << line;
        }
    }
    EXPECT_EQ(lastPercent, 100) << err;
    EXPECT_EQ(lastWritten, lastExpected) << err;
}

// A refusal ends with the message in Chinese, then in English: each line wholly in its
// language, with none of libav's own English in the Chinese one.
void checkRefusalLanguages(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 2U) << err;
    const std::string& chinese = lines[lines.size() - 2];
    const std::string& english = lines.back();
    for (const char* libav : {"Invalid data", "No such file", "Permission denied", "Is a directory",
                              "File name too long", "patches welcome", "failed"}) {
        EXPECT_EQ(chinese.find(libav), std::string::npos) << chinese;
    }
    EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << english;
}

struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> saying; // each appears in what velmora1 prints
    std::vector<std::string> notSaying;
    // Further checks of a written output.
    std::function<void(const fs::path& output)> check;
};

const std::vector<Case> kCases{
    {"an audio track no decoder knows is refused, not dropped",
     "unknown_audio_tag.avi",
     {},
     2,
     {"0x7777", "-n"},
     {"沒有音訊軌", "no audio track"},
     nullptr},
    {"for a Video CD the way out is without -v",
     "unknown_audio_tag.avi",
     {"-v"},
     2,
     {"0x7777", "Without -v, -n converts the video alone."},
     {},
     nullptr},
    {"with -n the undecodable audio track is not needed",
     "unknown_audio_tag.avi",
     {"-n"},
     0,
     {},
     {"沒有音訊軌", "no audio track"},
     [](const fs::path& output) { EXPECT_EQ(probeValue(output, "a", "stream=codec_name"), ""); }},
    {"a sample rate no audio has is refused at once, not resampled from",
     "absurd_sample_rate.avi",
     {},
     2,
     {"1442971426 Hz", "768000 Hz", "-n"},
     {},
     nullptr},
    {"of two audio tracks the first is taken, and the other named",
     "two_audio_tracks.avi",
     {},
     0,
     {"使用第 1 條", "第 2 條（mp3，1 聲道）", "track 2 (mp3, 1 channel)"},
     {},
     [](const fs::path& output) { EXPECT_EQ(probeValue(output, "a", "stream=channels"), "2"); }},
    {"a whole Xvid and MP3 file is not taken for a cut one",
     "xvid_mp3.avi",
     {},
     0,
     {},
     {"宣告", "declares"},
     nullptr},
    {"a file cut at a chunk boundary ends before its declared length",
     "cut_at_chunk.avi",
     {},
     2,
     {"標頭宣告的長度卻是 00:04.0", "though its header declares 00:04.0", "-e"},
     {},
     nullptr},
    {"a file cut inside an audio chunk ends before its declared length",
     "cut_in_audio.avi",
     {},
     2,
     {"though its header declares 00:04.0"},
     {},
     nullptr},
    {"with -e the cut file converts and its end is told",
     "cut_at_chunk.avi",
     {"-e"},
     0,
     {"skipped near 00:02", "the file ends at 00:02", "個輸入錯誤（-e）。\n",
      "input errors (-e).\n"},
     {},
     nullptr},
    {"with -e a damaged picture keeps what the decoder concealed",
     "moving_flipped_bits.avi",
     {"-e", "-n"},
     0,
     {"damaged picture"},
     {},
     [](const fs::path& output) {
         // Repeating the previous picture in place of each damaged one gives 21.7 dB here;
         // keeping the concealed pictures, as the ffmpeg tool does, 24.7 dB.
         EXPECT_GT(psnr(output, cleanOutput("moving.avi", {"-n"})), 23.5);
     }},
    {"with -e a picture cut off keeps what the decoder made of its first half",
     "moving_cut_in_picture.avi",
     {"-e", "-n"},
     0,
     {"damaged video packet"},
     {},
     [](const fs::path& output) {
         // Skipping the cut packet lost its picture: one fewer than the decoder makes.
         EXPECT_EQ(countFrames(output), countFrames(input("moving_cut_in_picture.avi")));
     }},
    {"a partial AC3 frame at the start of the track is the cut of a recording",
     "ac3_start_cut.avi",
     {},
     0,
     {},
     {"error", "錯誤"},
     [](const fs::path& output) {
         EXPECT_EQ(probeValue(output, "a", "stream=codec_name"), "mp2");
     }},
    {"so is one at its end", "ac3_end_cut.avi", {}, 0, {}, {"error", "錯誤"}, nullptr},
    {"a partial AC3 frame inside the track is damage",
     "ac3_middle_cut.avi",
     {},
     2,
     {"audio decoding error", "-e"},
     {},
     nullptr},
    {"a header that counts 2^31 pictures: progress follows the bytes",
     "counts_2_31_pictures.avi",
     {},
     0,
     {},
     {"2147483648", "declares"},
     nullptr},
    {"a header that counts too few pictures: progress never passes 100%",
     "counts_90_pictures.avi",
     {},
     0,
     {},
     {},
     nullptr},
    {"a video FourCC no decoder knows is named",
     "unknown_fourcc.avi",
     {},
     2,
     {"FourCC ZZZZ"},
     {"none"},
     nullptr},
    {"a folder named like a video is called a folder",
     "folder.avi",
     {},
     2,
     {"這是資料夾", "it is a folder"},
     {"recognised"},
     nullptr},
};

class InputCases : public testing::TestWithParam<Case> {};

TEST_P(InputCases, EachKindOfInputGetsTheRightAnswer) {
    const Case& c = GetParam();
    const fs::path output = gInputs / (velmora::test::RowName::identifier(c.name) + ".mpg");
    std::vector<std::string> argv{VELMORA1};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(input(c.input).string());
    argv.push_back(output.string());
    const ProcessResult run = runProcess(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& text : c.saying) {
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
    for (const std::string& text : c.notSaying) {
        EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
    EXPECT_EQ(fs::exists(output), c.exitCode == 0);
    if (c.exitCode == 0) {
        checkProgressLines(run.err);
    } else {
        checkRefusalLanguages(run.err);
    }
    if (c.exitCode == 0 && c.check) {
        c.check(output);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InputCases, testing::ValuesIn(kCases), velmora::test::RowName());

} // namespace
} // namespace velmora::encoder::test
