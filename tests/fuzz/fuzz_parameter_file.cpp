// velmora1's parameter file: any text is either refused with the file and line named, or gives
// settings inside their documented ranges.
#include "encoder/errors.h"
#include "encoder/setup/parameter_file.h"
#include "tests/support/fuzz_require.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace velmora::encoder;

using velmora::test::require;

void checkMatrix(const std::optional<QuantMatrix>& matrix, bool intra) {
    if (!matrix) {
        return;
    }
    for (auto value : *matrix) {
        require(value >= 1 && value <= 255);
    }
    require(!intra || (*matrix)[0] == 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const EncoderParameters p = parseParameterText(text, "fuzz.par");
        require(!p.gopSize || (*p.gopSize >= 1 && *p.gopSize <= 1000));
        require(!p.bFrames || (*p.bFrames >= 0 && *p.bFrames <= 4));
        require(!p.qmin || (*p.qmin >= 1 && *p.qmin <= 31));
        require(!p.qmax || (*p.qmax >= 1 && *p.qmax <= 31));
        require(!p.qmin || !p.qmax || *p.qmin <= *p.qmax);
        require(!p.meRange || (*p.meRange >= 0 && *p.meRange <= 1024));
        checkMatrix(p.intraMatrix, true);
        checkMatrix(p.interMatrix, false);
        // The same text always gives the same settings.
        require(parseParameterText(text, "fuzz.par") == p);
    } catch (const EncoderError& error) {
        require(error.code() == ExitCode::Usage);
        require(error.chinese().starts_with("參數檔 fuzz.par 第 "));
        require(error.english().starts_with("parameter file fuzz.par line "));
    }
    return 0;
}
