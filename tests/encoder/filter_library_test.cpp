/*
 * Tests loading libavfilter at run time: repeated lavfi() calls must return the same working
 * table, and openFilterLibrary() must turn a failed load or a missing call into an EncoderError
 * that names the cause in both languages.
 */
#include "encoder/errors.h"
#include "encoder/libav/filter_library.h"

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder::av {
namespace {

TEST(FilterLibrary, InstalledLibraryAnswersThroughTheTable) {
    const FilterLibrary& library = lavfi();
    EXPECT_NE(library.avfilter_get_by_name("buffersink"), nullptr);
    EXPECT_EQ(&library, &lavfi()) << "opened once";
}

struct Unusable {
    const char* soname;
    const char* named; // what the message must name
};

TEST(FilterLibrary, UnusableLibraryIsAnEncodingErrorNamingWhy) {
    // The rows fail at different stages, so the expected name is the file in one and the missing
    // function in the other.
    for (const Unusable& c :
         {Unusable{"libavfilter.so.0", "libavfilter.so.0"},
          // Loads, but is not libavfilter: its first call is missing.
          Unusable{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "avfilter_version"}}) {
        // Only EncoderError is caught; any other exception leaves the loop and fails the test.
        try {
            openFilterLibrary(c.soname);
            ADD_FAILURE() << c.soname << " opened";
        } catch (const EncoderError& e) {
            EXPECT_EQ(e.code(), ExitCode::Encode) << c.soname;
            EXPECT_NE(e.chinese().find(c.named), std::string::npos) << e.chinese();
            EXPECT_NE(e.english().find(c.named), std::string::npos) << e.english();
        }
    }
}

} // namespace
} // namespace velmora::encoder::av
