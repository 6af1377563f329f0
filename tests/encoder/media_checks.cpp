/*
 * Makes fixtures for the encoder tests and measures the files they produce. Most checks run ffmpeg
 * or ffprobe and pick their answer out of the printed text, while the sequence and GOP headers are
 * read bit by bit from the file itself. The picture checks first fetch raw pixels together with
 * the picture size, and mean() then averages a rectangle of them. Subtitles are read by OCR from
 * an enlarged crop, and Video CD images are built with vcdimager.
 */
#include "tests/encoder/media_checks.h"

#include "tests/support/files.h"
#include "tests/support/process.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <sstream>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

// Reads MSB-first bit fields from a byte string.
class Bits {
public:
    // `at` counts bytes, the position kept counts bits. The string is held by reference and must
    // outlive the reader.
    Bits(const std::string& data, std::size_t at) : data_(data), bit_(at * 8) {}
    // The first bit read becomes the highest of the result: from the byte 0xb3, read(4) gives 0xb
    // and the next read(4) gives 3. Bits past the end of the data read as 0, so a short file can't
    // cause a read out of bounds.
    unsigned read(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            const std::size_t byte = bit_ / 8;
            const unsigned b = byte < data_.size()
                                   ? static_cast<unsigned char>(data_[byte]) >> (7 - bit_ % 8) & 1
                                   : 0;
            value = value << 1 | b;
        }
        return value;
    }
    void skip(int count) { bit_ += static_cast<std::size_t>(count); }

private:
    const std::string& data_;
    std::size_t bit_;
};

} // namespace

ProcessResult makeWithFfmpeg(const fs::path& folder, std::vector<std::string> args) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    // The last argument is the output's name and is placed in the folder, so args must not be
    // empty. Inputs are passed on as they are and need their full path.
    args.back() = (folder / args.back()).string();
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

void makeFixture(const fs::path& folder, std::vector<std::string> args) {
    const ProcessResult result = makeWithFfmpeg(folder, std::move(args));
    // ASSERT needs a function returning void and leaves this one alone: the caller runs on after a
    // failure.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

std::map<std::string, std::string> probe(const fs::path& file, const std::string& select,
                                         const std::string& entries) {
    const ProcessResult result =
        runProcess({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries", entries,
                    "-of", "default=nw=1", file.string()});
    // Each line is key=value, split at the first '='. A key printed twice keeps its last value,
    // and a key ffprobe didn't print is absent from the map.
    std::map<std::string, std::string> values;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

int countFrames(const fs::path& file) {
    // -count_frames decodes the stream, so this is the number of pictures the decoder makes, not
    // one that a header declares.
    const ProcessResult result = runProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "default=nw=1:nk=1", file.string()});
    return result.out.empty() ? -1 : std::stoi(result.out);
}

SequenceHeader sequenceHeader(const fs::path& file) {
    const std::string data = readFile(file);
    // The length 4 is needed because the start code begins with zero bytes, at which a plain C
    // string would end.
    const auto at = data.find(std::string("\0\0\1\xb3", 4));
    SequenceHeader header;
    // The start code takes 4 bytes and the fields up to both matrix flags 64 bits, so 12 bytes
    // hold a header without matrices. A shorter or missing one gives the default SequenceHeader.
    if (at == std::string::npos || at + 12 > data.size()) {
        return header;
    }
    Bits bits(data, at + 4);
    header.width = static_cast<int>(bits.read(12));
    header.height = static_cast<int>(bits.read(12));
    bits.skip(4); // aspect ratio
    header.frameRateCode = static_cast<int>(bits.read(4));
    // In units of 400 bit/s: 2875 is 1,150,000 bit/s.
    header.bitRate400 = static_cast<int>(bits.read(18));
    bits.skip(1); // marker
    header.vbvUnits = static_cast<int>(bits.read(10));
    bits.skip(1); // constrained parameters
    header.loadsIntraMatrix = bits.read(1) != 0;
    if (header.loadsIntraMatrix) {
        // A loaded intra matrix, 64 weights of 8 bits, lies between the two flags. Without this
        // skip its first bit would be taken for the inter flag.
        bits.skip(64 * 8);
    }
    header.loadsInterMatrix = bits.read(1) != 0;
    return header;
}

std::vector<bool> closedGopFlags(const fs::path& file) {
    const std::string data = readFile(file);
    const std::string gopStart("\0\0\1\xb8", 4);
    std::vector<bool> flags;
    for (auto at = data.find(gopStart); at != std::string::npos; at = data.find(gopStart, at + 4)) {
        Bits bits(data, at + 4);
        // 25 bits: the drop-frame flag, 5 for hours, 6 for minutes, a marker, 6 for seconds and 6
        // for pictures. The closed GOP flag is the next bit.
        bits.skip(25); // time code
        flags.push_back(bits.read(1) != 0);
    }
    return flags;
}

std::string pictureTypes(const fs::path& file) {
    const ProcessResult types =
        runProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "frame=pict_type", "-of", "csv=p=0", file.string()});
    std::string pattern;
    // Keeps the type letters and drops line ends and separators, giving a pattern such as IBBP in
    // display order.
    for (char c : types.out) {
        if (c == 'I' || c == 'P' || c == 'B') {
            pattern += c;
        }
    }
    return pattern;
}

double psnr(const fs::path& encoded, const fs::path& source) {
    // The filter logs its average at the info level on stderr, so -v error would hide it.
    const ProcessResult result =
        runProcess({"ffmpeg", "-v", "info", "-nostats", "-i", encoded.string(), "-i",
                    source.string(), "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"});
    std::smatch match;
    const std::regex average("average:([0-9.]+)");
    if (!std::regex_search(result.err, match, average)) {
        // Without a number in the log the result is 0, which fails a test for a least PSNR.
        return 0;
    }
    return std::stod(match[1]);
}

std::vector<double> picturePsnrY(const fs::path& encoded, const fs::path& source) {
    // stats_file=- sends one line per picture to stdout, apart from any errors on stderr.
    const ProcessResult result =
        runProcess({"ffmpeg", "-v", "error", "-nostats", "-i", encoded.string(), "-i",
                    source.string(), "-lavfi", "[0:v][1:v]psnr=stats_file=-", "-f", "null", "-"});
    const std::regex picture("psnr_y:([0-9.]+|inf)");
    std::vector<double> values;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), picture);
         it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[1];
        // A picture equal to its source has no error and is printed as inf.
        values.push_back(value == "inf" ? std::numeric_limits<double>::infinity()
                                        : std::stod(value));
    }
    return values;
}

bool decodesCleanly(const fs::path& file) {
    const ProcessResult result =
        runProcess({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"});
    // ffmpeg can conceal damage and still exit with 0, so anything printed at the error level
    // counts as well.
    return result.exitCode == 0 && result.err.empty();
}

std::vector<double> channelRmsDb(const fs::path& file) {
    // With the overall figures turned off, the log has one RMS line for each channel, in channel
    // order.
    const ProcessResult result =
        runProcess({"ffmpeg", "-v", "info", "-nostats", "-i", file.string(), "-vn", "-af",
                    "astats=measure_overall=none:measure_perchannel=RMS_level", "-f", "null", "-"});
    std::vector<double> levels;
    const std::regex level("RMS level dB: (-?[0-9.]+|-inf)");
    for (auto it = std::sregex_iterator(result.err.begin(), result.err.end(), level);
         it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[1];
        // Digital silence becomes a finite -1000 dB, so that levels can still be subtracted.
        levels.push_back(value == "-inf" ? -1000.0 : std::stod(value));
    }
    return levels;
}

std::string firstPictureGrey(const fs::path& file) {
    return runProcess({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-vf",
                       "format=gray", "-f", "rawvideo", "-"})
        .out;
}

namespace {

// The first picture `filter` lets through, as raw bytes, with the file's picture size; empty
// when the file has no picture.
template <typename Picture>
Picture filteredPicture(const fs::path& file, const std::string& filter) {
    // Raw output carries no size, so it is asked of the file. The filter must therefore leave the
    // picture size unchanged.
    const auto size = probe(file, "v:0", "stream=width,height");
    Picture picture;
    if (size.count("width") == 0 || size.count("height") == 0) {
        return picture;
    }
    picture.width = std::stoi(size.at("width"));
    picture.height = std::stoi(size.at("height"));
    picture.pixels = runProcess({"ffmpeg", "-v", "error", "-i", file.string(), "-vf", filter,
                                 "-frames:v", "1", "-f", "rawvideo", "-"})
                         .out;
    return picture;
}

} // namespace

RgbPicture firstPictureRgb(const fs::path& file) {
    // The matrix and range are given outright, so the colours don't depend on how the file is
    // tagged.
    return filteredPicture<RgbPicture>(file,
                                       "scale=in_color_matrix=bt601:in_range=tv,format=rgb24");
}

Rgb RgbPicture::mean(int x, int y, int w, int h) const {
    Rgb sum;
    // Three bytes per pixel: a picture that is missing or incomplete gives the default Rgb. The
    // rectangle itself must lie within the picture.
    if (pixels.size() != static_cast<std::size_t>(width) * height * 3 || w <= 0 || h <= 0) {
        return sum;
    }
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            const auto at = (static_cast<std::size_t>(row) * width + column) * 3;
            sum.red += static_cast<unsigned char>(pixels[at]);
            sum.green += static_cast<unsigned char>(pixels[at + 1]);
            sum.blue += static_cast<unsigned char>(pixels[at + 2]);
        }
    }
    const double count = static_cast<double>(w) * h;
    return {sum.red / count, sum.green / count, sum.blue / count};
}

namespace {

// The number of the picture shown `seconds` into the file.
int pictureAt(const fs::path& file, double seconds) {
    const std::string rate = probe(file, "v:0", "stream=r_frame_rate")["r_frame_rate"];
    const auto slash = rate.find('/');
    const double fps = slash == std::string::npos
                           ? std::stod(rate)
                           : std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    // Pictures count from 0 and the fraction is cut off: at 30000/1001, 2 seconds is 59.94 and
    // gives picture 59. This takes the frame rate to be constant.
    return static_cast<int>(seconds * fps);
}

} // namespace

GreyPicture greyPictureAt(const fs::path& file, double seconds) {
    // The backslash keeps the comma inside eq() from ending the filter in ffmpeg's graph syntax.
    return filteredPicture<GreyPicture>(
        file, "select=eq(n\\," + std::to_string(pictureAt(file, seconds)) + "),format=gray");
}

double GreyPicture::mean(int x, int y, int w, int h) const {
    if (pixels.size() != static_cast<std::size_t>(width) * height || w <= 0 || h <= 0 || x < 0 ||
        y < 0 || x + w > width || y + h > height) {
        // No mean of samples from 0 to 255 can be negative, so -1 marks a missing picture or a
        // rectangle that is empty or reaches outside it.
        return -1;
    }
    double sum = 0;
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) {
            sum += static_cast<unsigned char>(pixels[static_cast<std::size_t>(row) * width + col]);
        }
    }
    return sum / (static_cast<double>(w) * h);
}

std::string subtitleTextAt(const fs::path& file, double seconds, bool top) {
    // The time and the position are part of the name, so readings of one file at different times
    // or places keep separate pictures, such as clip-2.500000-top.png.
    const fs::path picture =
        file.parent_path() /
        (file.stem().string() + "-" + std::to_string(seconds) + (top ? "-top" : "") + ".png");
    // Enlarged three times and made black on white, which tesseract reads best. The cut lies
    // below mid-grey: a thin stroke of the Ming face, decoded and enlarged, stays under 128 (the
    // upper stroke of 二 came and went with the encoder's settings), while the pictures behind
    // the text stay far below the cut.
    const std::string filter = "select=eq(n\\," + std::to_string(pictureAt(file, seconds)) +
                               "),crop=iw:ih/3:0:" + (top ? "0" : "ih*2/3") +
                               ",scale=iw*3:ih*3:flags=bicubic,format=gray,"
                               "lut=y=if(gt(val\\,96)\\,0\\,255)";
    runProcess({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-vf", filter, "-frames:v", "1",
                "-update", "1", picture.string()});
    // --psm 7 has tesseract treat the crop as a single line of text.
    const std::string text =
        runProcess({"tesseract", picture.string(), "-", "-l", "chi_tra", "--psm", "7"}).out;
    std::string compact;
    for (const char c : text) {
        // Spaces and line ends in the OCR result are dropped, so expected text must be written
        // without any. The cast is needed because bytes of Chinese characters may be negative as
        // char, which isspace doesn't accept.
        if (!std::isspace(static_cast<unsigned char>(c))) {
            compact += c;
        }
    }
    return compact;
}

VcdImage makeVideoCd(const fs::path& mpeg, const fs::path& folder) {
    const std::string stem = mpeg.stem().string();
    const ProcessResult run =
        runProcess({"vcdimager", "-t", "vcd2", "-c", (folder / (stem + ".cue")).string(), "-b",
                    (folder / (stem + ".bin")).string(), mpeg.string()});
    // Success takes both a zero exit code and the closing message. Both output streams are
    // returned, so a failed test can show them.
    return {run.exitCode == 0 && run.out.find("finished ok") != std::string::npos,
            run.out + run.err};
}

} // namespace velmora::encoder::test
