/*
 * Checks which subtitle track is chosen for burning in and what the notes say about the tracks
 * left out. The table passes a request and a list of track descriptions to chooseSubtitles and
 * compares the chosen number and a piece of the notes. A separate test covers requests that cannot
 * be met, which must end in a usage error. No media is needed, as the tracks are plain values and
 * the input path does not exist.
 */
#include "encoder/errors.h"
#include "encoder/setup/subtitle_choice.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>

namespace velmora::encoder {
namespace {

using test::PrintTo;
using Kind = SubtitleRequest::Kind;

// Tracks of an input in a folder with no subtitle files beside it.
const SubtitleTrack kPlain{2, "subrip", "eng", false, false, false};
// The leading 3 is not the number users see. Messages count positions in the list, so this is
// track 2 in the ForcedWinsOverDefault row and track 1 when it stands alone.
const SubtitleTrack kDefault{3, "subrip", "chi", false, true, false};
const SubtitleTrack kForced{4, "ass", "chi", true, false, false};
// Differs from kDefault in its last flag, which marks pictures instead of text; the default mark
// must work the same for both.
const SubtitleTrack kDefaultPictures{5, "dvd_subtitle", "chi", false, true, true};
const std::string kInput = "/nonexistent-velmora-folder/film.mkv";

struct Choice {
    std::string name;
    SubtitleRequest request;
    std::vector<SubtitleTrack> tracks;
    // Counts from 1 by position in `tracks`, which leaves 0 free for no track.
    int trackNumber; // 0: nothing burned
    // A piece of the joined notes. An empty one is found in any text, so such a row checks the
    // track alone.
    std::string note;
};

class Choices : public testing::TestWithParam<Choice> {};

TEST_P(Choices, PickTheTrackAndSayWhatWasLeftOut) {
    const Choice& row = GetParam();
    const SubtitleChoice choice = chooseSubtitles(row.request, kInput, row.tracks);
    EXPECT_EQ(choice.source.trackNumber, row.trackNumber);
    std::string notes;
    // Joined so that a row need not say which note holds its text, or how many there are.
    for (const Message& note : choice.notes) {
        notes += note.chinese;
    }
    EXPECT_NE(notes.find(row.note), std::string::npos) << notes;
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, Choices,
    testing::Values(
        Choice{"ForcedWinsOverDefault",
               {},
               {kPlain, kDefault, kForced},
               3,
               "略過輸入的第 1 條字幕軌（subrip，eng）、第 2 條字幕軌（subrip，chi）"},
        Choice{"DefaultPicturesAreBurnedLikeText",
               {},
               {kDefaultPictures, kPlain},
               1,
               "略過輸入的第 2 條字幕軌（subrip，eng）"},
        Choice{"ChosenPictureTrack", {Kind::Track, 2, {}}, {kDefault, kDefaultPictures}, 2, ""},
        Choice{"UnmarkedTracksAreLeftOutWithANote",
               {},
               {kPlain},
               0,
               "第 1 條字幕軌（subrip，eng）沒有標為強制或預設，未燒入"},
        Choice{"ChosenTrack", {Kind::Track, 1, {}}, {kPlain, kDefault}, 1, "略過輸入的第 2 條"},
        Choice{"NoneLeavesTheDefaultOut",
               {Kind::None, 0, {}},
               {kDefault},
               0,
               "依要求不燒入字幕：略過輸入的第 1 條字幕軌"}),
    test::RowName());

// Track 3 of two is the first number past the end, so an off-by-one in the range check would show
// here.
TEST(Choices, TracksTheInputLacksAndMissingFilesAreRefused) {
    for (const auto& [request, message] :
         {std::pair{SubtitleRequest{Kind::Track, 3, {}}, "沒有第 3 條字幕軌：只有第 1 到 2 條"},
          std::pair{SubtitleRequest{Kind::File, 0, "/nonexistent-velmora-folder/a.srt"},
                    "找不到字幕檔"}}) {
        try {
            chooseSubtitles(request, kInput, {kDefault, kDefaultPictures});
            // Reached only when the request was accepted; the text tells which of the two it was.
            ADD_FAILURE() << message;
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage);
            EXPECT_NE(error.chinese().find(message), std::string::npos) << error.chinese();
        }
    }
}

} // namespace
} // namespace velmora::encoder
