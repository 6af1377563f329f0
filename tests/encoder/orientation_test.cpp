#include "encoder/filter/orientation.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/display.h>
}

namespace velmora::encoder {
namespace {

using test::PrintTo;

struct MatrixCase {
    std::string name;
    double clockwise; // as av_display_rotation_set takes it
    bool hflip;
    bool vflip;
    // Where the stored picture's top-left pixel shows; nullopt: kept as stored.
    std::optional<Orientation> orientation;
    std::string topLeftShowsAt;
};

class DisplayMatrices : public testing::TestWithParam<MatrixCase> {};

// A stored 3x2 plane "abc/def" as it shows, row by row.
std::string shown(Orientation orientation) {
    const std::uint8_t stored[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    const Size size = shownSize({3, 2}, orientation);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(size.width * size.height));
    orientPlane(stored, 3, {3, 2}, plane.data(), size.width, orientation);
    std::string rows;
    for (std::size_t i = 0; i < plane.size(); ++i) {
        if (i > 0 && i % static_cast<std::size_t>(size.width) == 0) {
            rows += '/';
        }
        rows += static_cast<char>(plane[i]);
    }
    return rows;
}

TEST_P(DisplayMatrices, TurnTheStoredPictureAsPlayersShowIt) {
    const MatrixCase& c = GetParam();
    std::int32_t matrix[9];
    av_display_rotation_set(matrix, c.clockwise);
    av_display_matrix_flip(matrix, c.hflip, c.vflip);
    const std::optional<Orientation> orientation = orientationOf(matrix);
    ASSERT_EQ(orientation.has_value(), c.orientation.has_value());
    if (orientation) {
        EXPECT_EQ(*orientation, *c.orientation);
        EXPECT_EQ(shown(*orientation), c.topLeftShowsAt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientation, DisplayMatrices,
    testing::Values(
        MatrixCase{"Upright", 0, false, false, Orientation{}, "abc/def"},
        // ffprobe's "rotation=90" (counterclockwise): the top-left corner shows bottom
        // left, as players show it.
        MatrixCase{"Quarter", -90, false, false, Orientation{true, false, true}, "cf/be/ad"},
        MatrixCase{"Half", 180, false, false, Orientation{false, true, true}, "fed/cba"},
        MatrixCase{"ThreeQuarters", 90, false, false, Orientation{true, true, false}, "da/eb/fc"},
        MatrixCase{"Mirror", 0, true, false, Orientation{false, true, false}, "cba/fed"},
        MatrixCase{"QuarterMirrored", -90, true, false, Orientation{true, true, true}, "fc/eb/da"},
        MatrixCase{"Tilted", 30, false, false, std::nullopt, ""}),
    test::RowName());

TEST(Orientation, CropAsShownComesFromTheMatchingStoredPart) {
    // 640x360 stored, shown 360x640 after a quarter turn: the shown bottom-left 100x200
    // comes from the stored top-left, read as columns.
    const Orientation quarter{true, false, true};
    EXPECT_EQ(storedRect({0, 440, 100, 200}, {360, 640}, quarter), (Rect{0, 0, 200, 100}));
    EXPECT_EQ(storedRect({10, 0, 100, 50}, {360, 640}, Orientation{}), (Rect{10, 0, 100, 50}));
    EXPECT_EQ(storedRect({10, 20, 100, 50}, {360, 640}, Orientation{false, true, true}),
              (Rect{250, 570, 100, 50}));
}

} // namespace
} // namespace velmora::encoder
