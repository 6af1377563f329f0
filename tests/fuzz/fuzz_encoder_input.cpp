// velmora1 end to end on mutated AVI files: open, plan, decode, convert, encode and mux. Every
// input either converts or is refused with an input, output or encode error; either way the
// input is untouched and the output folder holds the finished file or nothing at all.
#include "encoder/conversion.h"
#include "encoder/errors.h"
#include "encoder/setup/options.h"
#include "tests/support/files.h"
#include "tests/support/fuzz_require.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace velmora::encoder;

constexpr std::int64_t kMaxFrames = 3000;

using velmora::test::require;

const fs::path& scratch() {
    static const fs::path folder = [] {
        const fs::path made = velmora::test::makeTempFolder("velmora-fuzz-input");
        fs::create_directory(made / "out");
        installLibavLog(); // keeps libav's complaints about damaged files off the terminal
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const fs::path input = scratch() / "in.avi";
    const fs::path folder = scratch() / "out";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(input, std::ios::binary | std::ios::trunc) << bytes;

    // The last byte (index data in an AVI, rarely decisive) picks the mode of the run.
    const std::uint8_t mode = data[size - 1];
    Options options;
    options.motionLevel = 0;
    options.ignoreErrors = (mode & 1) != 0;
    options.videoOnly = (mode & 6) == 2;
    options.videoCd = (mode & 6) == 4;
    if ((mode & 6) == 6) {
        options.frameRateCode = 1 + (mode >> 3) % 5;
        options.systemKbits = 400;
        options.audioKbits = 64;
    }
    if ((mode & 6) == 0) {
        // Our own Layer I encoder and forced stereo get the decoded audio too.
        options.forceStereo = (mode & 0x40) != 0;
        options.audioLayer = (mode & 0x80) != 0 ? 1 : 2;
    }
    options.overwrite = true;
    options.inputPath = input.string();
    options.outputPath = (folder / "out.mpg").string();

    bool converted = false;
    try {
        Conversion conversion(options);
        // A header that declares days of pictures is converted faithfully, which takes days:
        // more than one input may take here. A leap past the declared length is caught.
        if (conversion.plan().estimatedFrames > kMaxFrames) {
            return 0;
        }
        CancelToken cancel;
        const Summary summary = conversion.run(true, {}, cancel);
        require(summary.frames > 0 && summary.bytes > 0);
        converted = true;
    } catch (const EncoderError& error) {
        require(error.code() == ExitCode::Usage || error.code() == ExitCode::Input ||
                error.code() == ExitCode::Encode);
        require(!error.chinese().empty());
    }
    require(velmora::test::readFile(input) == bytes);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        require(converted && entry.path().filename() == "out.mpg");
        ++files;
    }
    require(files == (converted ? 1u : 0u));
    fs::remove(folder / "out.mpg");
    return 0;
}
