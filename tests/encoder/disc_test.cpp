// Disc images from Video CD runs, read back with vcdimager's own readers (vcd-info, vcdxrip) and
// ffprobe, never with velmora1; and the cutting of films with B-pictures that ffmpeg makes.
#include "encoder/cancel_token.h"
#include "encoder/disc/disc_layout.h"
#include "encoder/disc/film_parts.h"
#include "encoder/setup/plan.h"
#include "tests/encoder/media_checks.h"
#include "tests/encoder/shared_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"
#include "tests/support/test_video.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <thread>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

constexpr double kOnePicture = 1.0 / 25;

fs::path gFixtures;

class Fixtures : public testing::Environment {
public:
    void SetUp() override {
        shared_.emplace("disc");
        gFixtures = shared_->path();
        if (!shared_->toMake()) {
            return;
        }
        const ProcessResult film =
            makeTestVideo(gFixtures / "short.avi",
                          {.size = "96x64", .rate = "25", .seconds = "8", .toneRate = 44100});
        ASSERT_EQ(film.exitCode, 0) << film.err;
    }
    void TearDown() override { shared_.reset(); }

private:
    std::optional<SharedFixtures> shared_;
};

const testing::Environment* const kFixtures = testing::AddGlobalTestEnvironment(new Fixtures);

// What vcd-info says of an image.
struct ImageReport {
    bool videoCd2 = false;
    long sectors = -1;
    std::string volume;
    std::string album;
    std::string volumeOfAlbum; // "number/count"
};

ImageReport readImage(const fs::path& cue) {
    const ProcessResult run = runProcess({"vcd-info", "--no-banner", "-c", cue.string()});
    ImageReport report;
    report.videoCd2 = run.out.find("VCD 2.0 detected") != std::string::npos;
    std::smatch match;
    if (std::regex_search(run.out, match, std::regex(R"(Image size: (\d+) sectors)"))) {
        report.sectors = std::stol(match[1]);
    }
    if (std::regex_search(run.out, match, std::regex(R"(volume id: `([^']*)')"))) {
        report.volume = match[1];
    }
    if (std::regex_search(run.out, match, std::regex(R"(album id: `([^']*)')"))) {
        report.album = match[1];
    }
    std::smatch count;
    std::smatch number;
    if (std::regex_search(run.out, count, std::regex(R"(volume count: (\d+))")) &&
        std::regex_search(run.out, number, std::regex(R"(volume number: (\d+))"))) {
        report.volumeOfAlbum = number[1].str() + "/" + count[1].str();
    }
    return report;
}

// The image's first MPEG track as vcdxrip gives it back, in a folder of its own.
fs::path ripTrack(const fs::path& cue, const fs::path& folder) {
    fs::create_directories(folder);
    runProcess({"env", "-C", folder.string(), "vcdxrip", "-q", "-c", fs::absolute(cue).string()});
    return folder / "avseq01.mpg";
}

double number(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() || it->second == "N/A" ? -1 : std::stod(it->second);
}

int soundFrames(const fs::path& file) {
    const ProcessResult run =
        runProcess({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0",
                    "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file.string()});
    return run.out.empty() ? -1 : std::stoi(run.out);
}

// Each test, and each row, in a folder of its own below the shared fixtures.
template <typename Base = testing::Test>
class DiscRun : public Base {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = gFixtures /
                  RowName::identifier(std::string(info->test_suite_name()) + " " + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    fs::path out(const std::string& name) const { return folder_ / name; }
    std::vector<std::string> contents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A stand-in for vcdimager on PATH: a script with this body, in a folder of its own.
    std::string fakeImager(const std::string& name, const std::string& body) const {
        return "PATH=" + fakeImagerFolder(name, body).string() + ":/usr/bin:/bin";
    }
    fs::path fakeImagerFolder(const std::string& name, const std::string& body) const {
        const fs::path bin = folder_.parent_path() / (folder_.filename().string() + "-" + name);
        fs::create_directories(bin);
        std::ofstream(bin / "vcdimager") << "#!/bin/sh\n" << body << '\n';
        fs::permissions(bin / "vcdimager", fs::perms::owner_all);
        return bin;
    }
    fs::path folder_;
};

template <typename Base = testing::Test>
class DiscCuts : public DiscRun<Base> {
protected:
    // Cuts a Video CD into three parts where the disc planner would: each part is a Video CD
    // that starts with an I-picture and decodes cleanly, and together they hold every picture
    // and every sound frame once.
    void cutIntoThreeWithoutLoss(const fs::path& film, double seconds) {
        CancelToken cancel;
        const disc::FilmIndex index = disc::indexFilm(film.string(), {}, cancel);
        ASSERT_FALSE(index.cutPoints.empty());
        const auto cuts = disc::chooseCuts(index.cutPoints, index.bytes, index.bytes * 2 / 5);
        ASSERT_TRUE(cuts);
        ASSERT_EQ(cuts->size(), 2u);
        disc::PartWriter writer(film.string(), index, *cuts, cancel);
        int pictures = 0;
        int sound = 0;
        double shown = 0;
        for (int part = 1; part <= 3; ++part) {
            const fs::path path = this->out("part" + std::to_string(part) + ".mpg");
            writer.writeNext(path.string(), {});
            EXPECT_TRUE(makeVideoCd(path, this->folder_).ok) << part;
            EXPECT_TRUE(decodesCleanly(path)) << part;
            const auto first = runProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                           "-show_entries", "packet=flags", "-read_intervals",
                                           "%+#1", "-of", "csv=p=0", path.string()});
            EXPECT_EQ(first.out.substr(0, 1), "K") << part;
            pictures += countFrames(path);
            sound += soundFrames(path);
            shown += number(probe(path, "v:0", "stream=duration"), "duration");
        }
        EXPECT_EQ(pictures, countFrames(film));
        EXPECT_NEAR(shown, seconds, kOnePicture);
        EXPECT_EQ(sound, soundFrames(film));
    }
};
using DiscImages = DiscCuts<>;

TEST_F(DiscImages, OneDiscIsAVideoCdThatVcdimagersReadersPlayBack) {
    const fs::path mpeg = out("My Film.mpg");
    const ProcessResult run = runProcess(
        {VELMORA1, "-v", "-m", "0", "--disc", (gFixtures / "short.avi").string(), mpeg.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(contents(), (std::vector<std::string>{"My Film.bin", "My Film.cue", "My Film.mpg"}));
    EXPECT_NE(run.err.find("光碟映像 " + out("My Film.cue").string()), std::string::npos)
        << run.err;
    // Pasted into a shell, the blank must not split the name.
    EXPECT_NE(run.err.find("cdrdao write '" + out("My Film.cue").string() + "'"),
              std::string::npos);
    EXPECT_EQ(run.err.find("vcdimager"), std::string::npos) << "no warning expected: " << run.err;

    const ImageReport image = readImage(out("My Film.cue"));
    EXPECT_TRUE(image.videoCd2);
    EXPECT_GT(image.sectors, 0);
    EXPECT_LE(image.sectors, disc::discCapacitySectors(80));
    EXPECT_EQ(image.sectors, disc::imageSectors(static_cast<std::int64_t>(fs::file_size(mpeg))));
    EXPECT_EQ(image.volume, "MY_FILM");
    EXPECT_EQ(image.volumeOfAlbum, "1/1");
    EXPECT_EQ(readFile(out("My Film.cue")).find("FILE \"My Film.bin\" BINARY"), 0u);

    const fs::path track = ripTrack(out("My Film.cue"), out("rip"));
    EXPECT_EQ(probe(track, "v:0", "stream=codec_name")["codec_name"], "mpeg1video");
    EXPECT_EQ(probe(track, "a:0", "stream=codec_name")["codec_name"], "mp2");
    EXPECT_NEAR(number(probe(track, "v:0", "stream=duration"), "duration"), 8.0, kOnePicture);
}

// Each row starts from a folder holding `before`; nothing of it may change unless replaced.
struct Refusal {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> before;
    std::optional<std::string> typed; // on a terminal, this answer
    int exitCode;
    std::string message;
    bool replaced;
    std::string output = "f.mpg";
};

using velmora::test::PrintTo;

class RefusalsAndTheQuestion : public DiscRun<testing::TestWithParam<Refusal>> {};

TEST_P(RefusalsAndTheQuestion, LoseNothing) {
    const Refusal& c = GetParam();
    for (const std::string& name : c.before) {
        std::ofstream(out(name)) << "keep me";
    }
    std::vector<std::string> args{VELMORA1, "-m", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back((gFixtures / "short.avi").string());
    args.push_back(out(c.output).string());
    const ProcessResult run = c.typed ? runOnTerminal(args, *c.typed) : runProcess(args);
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    if (c.typed) {
        // One question for every file the run would replace.
        std::size_t questions = 0;
        for (auto at = said.find("要取代嗎"); at != std::string::npos;
             at = said.find("要取代嗎", at + 1)) {
            ++questions;
        }
        EXPECT_EQ(questions, 1u) << said;
    }
    for (const std::string& name : c.before) {
        EXPECT_EQ(readFile(out(name)) == "keep me", !c.replaced) << name;
    }
    if (c.exitCode != 0) {
        std::vector<std::string> sorted = c.before;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(contents(), sorted);
    } else {
        EXPECT_TRUE(readImage(out("f.cue")).videoCd2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusalsAndTheQuestion,
    testing::Values(
        Refusal{"--disc without -v", {"--disc"}, {}, {}, 1, "必須與 -v 同用", false},
        Refusal{
            "a disc length not in the list", {"-v", "--disc=75"}, {}, {}, 1, "「75」無效", false},
        // A cue sheet's FILE line has no escape for a quote, and a line break ends it.
        Refusal{"a quote in the name",
                {"-v", "--disc"},
                {},
                {},
                1,
                "含有引號「\"」，光碟映像的 .cue 檔無法記載",
                false,
                "say \"hi\".mpg"},
        Refusal{"a line break in the name",
                {"-v", "--disc"},
                {},
                {},
                1,
                "a line break, which a disc image's .cue file cannot name",
                false,
                "two\nlines.mpg"},
        Refusal{"a quote in the name, images there",
                {"-v", "--disc", "--overwrite"},
                {"q\".mpg", "q\".cue"},
                {},
                1,
                "含有引號",
                false,
                "q\".mpg"},
        Refusal{"an image there, no terminal", {"-v", "--disc"}, {"f.cue"}, {}, 3, "未取代", false},
        Refusal{"an image there, declined",
                {"-v", "--disc"},
                {"f.bin", "f-2.cue"},
                "\n",
                5,
                "保留了原有的",
                false},
        Refusal{"images and the film there, one question, accepted",
                {"-v", "--disc"},
                {"f.mpg", "f.bin"},
                "y\n",
                0,
                "要取代嗎",
                true},
        Refusal{"an image there, --overwrite",
                {"-v", "--disc", "--overwrite"},
                {"f.cue"},
                {},
                0,
                "",
                true}),
    RowName());

// Names a cue sheet can hold, run from the output's folder as a user would type them: the FILE
// line names the bin as it is, and vcdimager's readers find it.
struct KeptName {
    std::string name;
    std::string output; // relative to the folder
    std::string bin;
    std::string label;
};

class NamesTheCueCanHold : public DiscRun<testing::TestWithParam<KeptName>> {};

TEST_P(NamesTheCueCanHold, GiveAnImageThatNamesItsBin) {
    const KeptName& c = GetParam();
    fs::copy_file(gFixtures / "short.avi", out("in.avi"));
    const ProcessResult run = runProcess(
        {"env", "-C", folder_.string(), VELMORA1, "-v", "-m", "0", "--disc", "in.avi", c.output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path cue = out(c.bin.substr(0, c.bin.size() - 4) + ".cue");
    EXPECT_EQ(readFile(cue).find("FILE \"" + c.bin + "\" BINARY\n"), 0u) << readFile(cue);
    const ImageReport image = readImage(cue);
    EXPECT_TRUE(image.videoCd2);
    EXPECT_EQ(image.volume, c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NamesTheCueCanHold,
    testing::Values(KeptName{"blanks and Chinese", "我的 電影.mpg", "我的 電影.bin", "VIDEOCD"},
                    KeptName{"a leading dash", "./-film.mpg", "-film.bin", "FILM"},
                    KeptName{"apostrophe, backslash and percent", "it's a\\b%d.mpg",
                             "it's a\\b%d.bin", "IT_S_A_B_D"}),
    RowName());

// The film is whole either way; the image step leaves nothing of itself.
struct ImagerFault {
    std::string name;
    std::optional<std::string> script; // a stand-in vcdimager; none: no vcdimager at all
    bool onlyInTheCurrentFolder;       // reachable only through PATH's empty (current) entry
    bool cancel;
    int exitCode;
    std::string message;
};

class ImagerFaults : public DiscRun<testing::TestWithParam<ImagerFault>> {};

TEST_P(ImagerFaults, LeaveTheFilmAndNoImage) {
    const ImagerFault& c = GetParam();
    // env sets PATH in place of the test's own, and with -C the current folder.
    std::vector<std::string> args{"env"};
    if (c.onlyInTheCurrentFolder) {
        args.insert(args.end(),
                    {"-C", fakeImagerFolder("here", *c.script).string(), "PATH=:/nonexistent"});
    } else {
        args.push_back(c.script ? fakeImager("bin", *c.script) : "PATH=/nonexistent");
    }
    args.insert(args.end(), {VELMORA1, "-v", "-m", "0", "--disc",
                             (gFixtures / "short.avi").string(), out("f.mpg").string()});
    ProcessResult run;
    if (c.cancel) {
        const fs::path log = folder_.parent_path() / (folder_.filename().string() + "-log");
        fs::create_directories(log);
        BackgroundProcess process(args, log);
        // Once the film is there the image step runs; stop it as Ctrl+C would.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && !fs::exists(out("f.mpg"))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        process.signal(SIGINT);
        run = process.wait();
    } else {
        run = runProcess(args);
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("完成：" + out("f.mpg").string()), std::string::npos);
    EXPECT_EQ(contents(), std::vector<std::string>{"f.mpg"});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ImagerFaults,
    testing::Values(
        ImagerFault{"vcdimager missing", {}, false, false, 3, "找不到 vcdimager"},
        // A program planted in the folder one happens to be in is never run.
        ImagerFault{"vcdimager only in the current folder", "exit 0", true, false, 3,
                    "找不到 vcdimager"},
        ImagerFault{"vcdimager fails", "echo '**ERROR: no room left' >&2; exit 1", false, false, 3,
                    "no room left"},
        ImagerFault{"vcdimager loses part of the film",
                    "echo '++ WARN: bad packet -- remaining 68 bytes of stream will be ignored' "
                    ">&2; exit 0",
                    false, false, 3, "損壞的封包"},
        ImagerFault{"cancelled while vcdimager works", "exec sleep 60", false, true, 5, "已取消"}),
    RowName());

// Closed groups with B-pictures, as ffmpeg's Video CD target makes them: each part starts with
// its group's I-picture, and the parts hold every picture and every sound frame once.
TEST_F(DiscImages, ClosedGroupsWithBPicturesAreCutWithoutLoss) {
    const std::vector<std::string> common{"-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc2=size=352x288:rate=25:duration=40",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:sample_rate=44100:duration=40",
                                          "-target",
                                          "pal-vcd",
                                          "-bf",
                                          "2",
                                          "-sc_threshold",
                                          "1000000000"};
    auto withFlags = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(name);
        return makeWithFfmpeg(folder_, args);
    };
    ASSERT_EQ(withFlags({"-flags", "+cgop"}, "closed.mpg").exitCode, 0);
    ASSERT_EQ(withFlags({}, "open.mpg").exitCode, 0);
    ASSERT_EQ(pictureTypes(out("closed.mpg")).substr(0, 4), "IBBP");

    CancelToken cancel;
    // Open groups show pictures of the group before: nowhere to start a disc.
    EXPECT_TRUE(disc::indexFilm(out("open.mpg").string(), {}, cancel).cutPoints.empty());

    cutIntoThreeWithoutLoss(out("closed.mpg"), 40.0);
    for (int part = 1; part <= 3; ++part) {
        EXPECT_TRUE(closedGopFlags(out("part" + std::to_string(part) + ".mpg")).front()) << part;
    }
}

// velmora1's own Video CD has open GOPs with a B-picture between reference pictures, and about
// every 10 s a GOP without one before its I-picture, where libavcodec starts a GOP anyway: a disc
// can begin there, and no I-picture is added for it. NTSC's GOPs of 18 come due in libavcodec's
// count on a reference picture's place, PAL's of 15 on a B-picture's.
struct OwnGroups {
    std::string name;
    std::string rate;
    std::size_t gop;
};

class VelmorasOpenGroups : public DiscCuts<testing::TestWithParam<OwnGroups>> {};

TEST_P(VelmorasOpenGroups, AreCutWithoutLossAndNoIPictureIsAdded) {
    const OwnGroups& norm = GetParam();
    const fs::path avi = out("film.avi");
    ASSERT_EQ(
        makeTestVideo(avi, {.size = "96x64", .rate = norm.rate, .seconds = "32", .toneRate = 44100})
            .exitCode,
        0);
    const ProcessResult run =
        runProcess({VELMORA1, "-v", "-m", "0", avi.string(), out("film.mpg").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string types = pictureTypes(out("film.mpg"));  // in decoding order
    EXPECT_NE(types.find("IBP"), std::string::npos) << types; // an open GOP
    EXPECT_EQ(types.find("II"), std::string::npos) << types;

    CancelToken cancel;
    const disc::FilmIndex index = disc::indexFilm(out("film.mpg").string(), {}, cancel);
    const std::size_t interval = 17 * norm.gop; // about 10 s
    std::size_t last = 0;
    for (const disc::CutPoint& point : index.cutPoints) {
        EXPECT_GE(point.picture - last, interval) << point.picture;
        EXPECT_LE(point.picture - last, interval + norm.gop) << point.picture;
        last = point.picture;
    }
    EXPECT_EQ(index.cutPoints.size(), 2u);
    cutIntoThreeWithoutLoss(out("film.mpg"), 32.0);
}

INSTANTIATE_TEST_SUITE_P(Norms, VelmorasOpenGroups,
                         testing::Values(OwnGroups{"Pal", "25", 15},
                                         OwnGroups{"Ntsc", "30000/1001", 18}),
                         RowName());

// Two films on one disc: a track each, chapters where asked, a menu that lists both; read back
// with vcdimager's own readers.
TEST_F(DiscImages, TwoFilmsMakeOneDiscWithTracksChaptersAndAMenu) {
    const fs::path avi = out("film.avi");
    ASSERT_EQ(
        makeTestVideo(avi, {.size = "96x64", .rate = "25", .seconds = "25", .toneRate = 44100})
            .exitCode,
        0);
    const fs::path first = out("a&b <c> \"d\".mpg");
    ASSERT_EQ(runProcess({VELMORA1, "-v", "-m", "0", avi.string(), first.string()}).exitCode, 0);
    const fs::path second = out("第二部影片.mpg");
    fs::copy_file(first, second);
    const std::vector<std::string> films{first.string(), second.string()};
    for (const bool menu : {true, false}) {
        const fs::path name = out(menu ? "合輯" : "plain");
        std::vector<std::string> line{VELMORA1, "--make-disc=21", "--chapters=0.25"};
        if (!menu) {
            line.push_back("--no-menu");
        }
        line.insert(line.end(), films.begin(), films.end());
        line.push_back(name.string());
        const ProcessResult run = runProcess(line);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const fs::path cue = name.string() + ".cue";
        const ProcessResult info = runProcess({"vcd-info", "--no-banner", "-c", cue.string()});
        // Each film starts a track, and a chapter falls at the first clean start after 15 s.
        EXPECT_NE(info.out.find("entries: 4"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("track#  2 (SEQUENCE[1])"), std::string::npos);
        EXPECT_EQ(info.out.find("selection list descriptor") != std::string::npos, menu);
        EXPECT_EQ(info.out.find("PAL still") != std::string::npos, menu);
        if (menu) {
            const fs::path rip = out("rip");
            fs::create_directories(rip);
            runProcess(
                {"env", "-C", rip.string(), "vcdxrip", "-q", "-c", fs::absolute(cue).string()});
            for (const char* track : {"avseq01.mpg", "avseq02.mpg"}) {
                EXPECT_EQ(countFrames(rip / track), countFrames(first)) << track;
            }
        }
    }
    EXPECT_TRUE(fs::is_regular_file(out("合輯.bin")));
}

struct AlbumRefusal {
    std::string name;
    std::string film;     // made in the folder: "pal", "ntsc", "system" or none
    std::string expected; // in the one line, beside the file's name
};

class AlbumRefusals : public DiscRun<testing::TestWithParam<AlbumRefusal>> {};

TEST_P(AlbumRefusals, NameTheFileAndWriteNothing) {
    const AlbumRefusal& row = GetParam();
    const fs::path pal = out("pal.mpg");
    ASSERT_EQ(
        runProcess({VELMORA1, "-v", "-m", "0", (gFixtures / "short.avi").string(), pal.string()})
            .exitCode,
        0);
    const fs::path other = out(row.film + ".mpg");
    if (row.film == "ntsc") {
        ASSERT_EQ(
            makeTestVideo(out("n.avi"), {.size = "96x64", .rate = "30000/1001", .seconds = "2"})
                .exitCode,
            0);
        ASSERT_EQ(
            runProcess({VELMORA1, "-v", "-m", "0", out("n.avi").string(), other.string()}).exitCode,
            0);
    } else if (row.film == "system") {
        ASSERT_EQ(
            runProcess({VELMORA1, "-m", "0", (gFixtures / "short.avi").string(), other.string()})
                .exitCode,
            0);
    }
    const std::vector<std::string> before = contents();
    const ProcessResult run =
        runProcess({VELMORA1, "--make-disc", pal.string(), other.string(), out("album").string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(other.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(row.expected), std::string::npos) << run.err;
    EXPECT_EQ(contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, AlbumRefusals,
                         testing::Values(AlbumRefusal{"AMissingFilm", "missing", "檔案不存在"},
                                         AlbumRefusal{"ASystemStream", "system",
                                                      "不是 Video CD 影片"},
                                         AlbumRefusal{"PalAndNtsc", "ntsc", "是 NTSC"}),
                         RowName());

// The long case, labelled "long" in ctest: a 25-minute film on 21-minute discs.
TEST_F(DiscImages, Long_TwentyFiveMinutesMakeTwoEqualDiscsOfTwentyOneMinutes) {
    const fs::path avi = out("film.avi");
    const ProcessResult made =
        makeTestVideo(avi, {.size = "96x64", .rate = "25", .seconds = "1500", .toneRate = 44100});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path mpeg = out("film.mpg");
    const ProcessResult run =
        runProcess({VELMORA1, "-v", "-m", "0", "--disc=21", avi.string(), mpeg.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    fs::remove(avi);
    EXPECT_NE(run.err.find("這部影片需要 2 片 21 分鐘的光碟"), std::string::npos) << run.err;
    EXPECT_EQ(contents(), (std::vector<std::string>{"film-1.bin", "film-1.cue", "film-2.bin",
                                                    "film-2.cue", "film.mpg"}));
    std::vector<double> lengths;
    int sound = 0;
    for (int part = 1; part <= 2; ++part) {
        const fs::path cue = out("film-" + std::to_string(part) + ".cue");
        const ImageReport image = readImage(cue);
        EXPECT_TRUE(image.videoCd2) << part;
        EXPECT_LE(image.sectors, disc::discCapacitySectors(21)) << part;
        EXPECT_EQ(image.volume, "FILM_" + std::to_string(part));
        EXPECT_EQ(image.album, "FILM");
        EXPECT_EQ(image.volumeOfAlbum, std::to_string(part) + "/2");
        const fs::path track = ripTrack(cue, out("rip" + std::to_string(part)));
        EXPECT_EQ(pictureTypes(track).substr(0, 1), "I") << part;
        EXPECT_EQ(probe(track, "a:0", "stream=codec_name")["codec_name"], "mp2");
        lengths.push_back(number(probe(track, "v:0", "stream=duration"), "duration"));
        sound += soundFrames(track);
        if (part == 2) {
            // In step at the end: the sound ends with the last picture, within a picture.
            const auto video = probe(track, "v:0", "stream=start_time,duration");
            const auto audio = probe(track, "a:0", "stream=start_time,duration");
            EXPECT_NEAR(number(video, "start_time") + number(video, "duration"),
                        number(audio, "start_time") + number(audio, "duration"), kOnePicture);
        }
    }
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0] + lengths[1], 1500.0, kOnePicture);
    // About equal, not a full disc and a rest: the cut falls on the clean start nearest the middle.
    EXPECT_NEAR(lengths[0], lengths[1], kCleanStartSeconds + 1);
    EXPECT_EQ(sound, soundFrames(mpeg));
}

} // namespace
} // namespace velmora::encoder::test
