#pragma once

// What the encoder tests read back from a written file: ffprobe's fields, the MPEG-1 headers
// ffprobe does not show, levels and pictures through ffmpeg, and vcdimager's verdict.
#include "tests/support/process.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::encoder::test {

using velmora::test::ProcessResult;

// Runs ffmpeg quietly with `args`, whose last one is a file name made inside `folder`: how the
// tests make the inputs that make_test_video cannot.
ProcessResult makeWithFfmpeg(const std::filesystem::path& folder, std::vector<std::string> args);
// The same for a fixture a table cannot do without: a failure fails the test that asked.
void makeFixture(const std::filesystem::path& folder, std::vector<std::string> args);

// ffprobe's `entries` of the streams `select` picks, as key=value.
std::map<std::string, std::string> probe(const std::filesystem::path& file,
                                         const std::string& select, const std::string& entries);
// Pictures a full decode finds; -1 when there is no video.
int countFrames(const std::filesystem::path& file);

struct SequenceHeader {
    int width = 0;
    int height = 0;
    int frameRateCode = 0;
    int bitRate400 = 0;
    int vbvUnits = 0;
    bool loadsIntraMatrix = false;
    bool loadsInterMatrix = false;
};
// The first MPEG-1 sequence header in the file.
SequenceHeader sequenceHeader(const std::filesystem::path& file);
// The closed_gop flag of every GOP header in the file, in order.
std::vector<bool> closedGopFlags(const std::filesystem::path& file);
// Picture types in display order, one letter each ("IBBP...").
std::string pictureTypes(const std::filesystem::path& file);

double psnr(const std::filesystem::path& encoded, const std::filesystem::path& source);
// Each picture's PSNR-Y, in display order against the source's.
std::vector<double> picturePsnrY(const std::filesystem::path& encoded,
                                 const std::filesystem::path& source);
bool decodesCleanly(const std::filesystem::path& file);
// RMS level in dBFS of each audio channel (ffmpeg's astats).
std::vector<double> channelRmsDb(const std::filesystem::path& file);
// The first picture as 8-bit grey, row by row (full range: black is 0).
std::string firstPictureGrey(const std::filesystem::path& file);

struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
};
// The first picture decoded as an MPEG-1 player does (BT.601, studio range) to RGB.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::string pixels; // rgb24, row by row
    // The mean colour of a rectangle.
    Rgb mean(int x, int y, int width, int height) const;
};
RgbPicture firstPictureRgb(const std::filesystem::path& file);
// The picture shown `seconds` into the file as 8-bit luma (studio range, as coded).
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::string pixels; // row by row
    // The mean luma of a rectangle; -1 when there is no picture.
    double mean(int x, int y, int width, int height) const;
};
GreyPicture greyPictureAt(const std::filesystem::path& file, double seconds);
// The text OCR (tesseract, Traditional Chinese) reads in the lower third (with `top`, the upper
// third) of the picture shown `seconds` into the file, blanks removed: light text on a dark
// picture, as subtitles are burned.
std::string subtitleTextAt(const std::filesystem::path& file, double seconds, bool top = false);

struct VcdImage {
    bool ok = false;
    std::string log; // vcdimager's output, warnings included
};
// Builds a Video CD 2.0 image of `mpeg` in `folder`, as a disc would be made.
VcdImage makeVideoCd(const std::filesystem::path& mpeg, const std::filesystem::path& folder);

} // namespace velmora::encoder::test
