// velmora1's option parser: any argument list is either refused as a usage error with a message,
// or accepted with every value inside what the option allows and the paths taken verbatim.
#include "encoder/errors.h"
#include "encoder/setup/options.h"
#include "tests/support/fuzz_require.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velmora::encoder;

using velmora::test::require;

void checkAccepted(const Options& o, const std::vector<std::string_view>& args) {
    if (o.action == Options::Action::MakeDisc) {
        // The films and the name, taken verbatim and never empty; nothing of a conversion.
        require(!o.films.empty() && args.size() >= o.films.size() + 2);
        require(o.discName == args.back() && !o.discName.empty());
        require(std::ranges::none_of(o.films, &std::string::empty));
        require(o.discMinutes.has_value() && o.inputPath.empty());
        return;
    }
    if (o.action != Options::Action::Run) {
        require(args.size() == 1);
        return;
    }
    require(args.size() >= 2);
    require(o.inputPath == args[args.size() - 2] && o.outputPath == args.back());
    require(!o.inputPath.empty());
    require(o.motionLevel >= 0 && o.motionLevel <= kMotionLevelMax);
    require(o.systemKbits >= kMuxRateKbitsMin && o.systemKbits <= kMuxRateKbitsMax);
    require(o.vbvUnits >= 0 && o.vbvUnits <= kVbvUnitsMax);
    if (o.clip) {
        require(o.clip->first >= 0 && o.clip->first <= kClipSideMax);
        require(o.clip->second >= 0 && o.clip->second <= kClipSideMax);
    }
    if (o.frameRateCode) {
        require(*o.frameRateCode >= 1 && *o.frameRateCode <= 5);
    }
    require(o.audioLayer == 1 || o.audioLayer == 2);
    const auto allowed = audioBitrates(o.audioLayer);
    require(std::ranges::find(allowed, o.audioKbits) != allowed.end());
    if (o.parameterFile) {
        require(!o.parameterFile->empty());
    }
    // Options a Video CD fixes, or that need audio, never pass silently.
    if (o.videoCd) {
        require(!o.videoOnly && !o.clip && !o.frameRateCode && !o.audioKbitsGiven);
    }
    if (o.videoOnly) {
        require(!o.forceStereo && !o.audioKbitsGiven);
    }
}

} // namespace

// Arguments are separated by NUL bytes, which no command-line argument can hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> storage;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\0', start), text.size());
        storage.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::vector<std::string_view> args(storage.begin(), storage.end());
    try {
        checkAccepted(parseOptions(args), args);
    } catch (const EncoderError& error) {
        require(error.code() == ExitCode::Usage);
        require(!error.chinese().empty() && !error.english().empty());
    }
    return 0;
}
