#include "encoder/setup/subtitle_choice.h"

#include "encoder/errors.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>

namespace velmora::encoder {
namespace {

namespace fs = std::filesystem;

std::string lowered(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Language tags of files beside the input, best first: our users read Traditional Chinese,
// then an untagged file (most often the one meant), then other Chinese, then anything else.
int tagRank(const std::string& tag) {
    constexpr std::array<std::string_view, 9> kTraditional{
        "zh-tw", "zh_tw", "zh-hant", "zh-hk", "cht", "tc", "big5", "trad", "繁體"};
    constexpr std::array<std::string_view, 5> kChinese{"zh", "chi", "zho", "chinese", "中文"};
    if (tag.empty()) {
        return 1;
    }
    const std::string lower = lowered(tag);
    if (std::ranges::find(kTraditional, lower) != kTraditional.end()) {
        return 0;
    }
    return std::ranges::find(kChinese, lower) != kChinese.end() ? 2 : 3;
}

struct Candidate {
    int rank;
    int extension;
    std::string path;
    std::string name;
};

// NAME.EXT or NAME.TAG.EXT beside the input, best first.
std::vector<Candidate> filesBeside(const std::string& inputPath) {
    const fs::path input(inputPath);
    const std::string stem = input.stem().string();
    const fs::path folder = input.has_parent_path() ? input.parent_path() : fs::path(".");
    std::vector<Candidate> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(stem + ".") || !it->is_regular_file(error)) {
            continue;
        }
        const std::string middle = name.substr(stem.size() + 1);
        const auto dot = middle.rfind('.');
        const std::string extension =
            lowered(dot == std::string::npos ? middle : middle.substr(dot + 1));
        const auto known = std::ranges::find(kSubtitleExtensions, extension);
        if (known == kSubtitleExtensions.end()) {
            continue;
        }
        const std::string tag = dot == std::string::npos ? "" : middle.substr(0, dot);
        found.push_back({tagRank(tag), static_cast<int>(known - kSubtitleExtensions.begin()),
                         it->path().string(), name});
    }
    std::ranges::sort(found, {},
                      [](const Candidate& c) { return std::tie(c.rank, c.extension, c.name); });
    return found;
}

Message trackText(const SubtitleTrack& track, int number) {
    const std::string language = track.language.empty() ? "" : "，" + track.language;
    const std::string languageEnglish = track.language.empty() ? "" : ", " + track.language;
    return {format("第 {} 條字幕軌（{}{}）", number, track.codec, language),
            format("subtitle track {} ({}{})", number, track.codec, languageEnglish)};
}

Message joinedTracks(const std::vector<SubtitleTrack>& tracks, int except) {
    Message list;
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i) {
        if (i + 1 == except) {
            continue;
        }
        const Message one = trackText(tracks[i], i + 1);
        list.chinese += (list.chinese.empty() ? "" : "、") + one.chinese;
        list.english += (list.english.empty() ? "" : ", ") + one.english;
    }
    return list;
}

SubtitleSource trackSource(const std::vector<SubtitleTrack>& tracks, int number) {
    SubtitleSource source;
    source.kind = SubtitleSource::Kind::Track;
    source.track = tracks[number - 1];
    source.trackNumber = number;
    return source;
}

SubtitleSource fileSource(std::string path) {
    SubtitleSource source;
    source.kind = SubtitleSource::Kind::File;
    source.path = std::move(path);
    return source;
}

} // namespace

SubtitleChoice chooseSubtitles(const SubtitleRequest& request, const std::string& inputPath,
                               const std::vector<SubtitleTrack>& tracks) {
    using Kind = SubtitleRequest::Kind;
    const int count = static_cast<int>(tracks.size());
    SubtitleChoice choice;
    switch (request.kind) {
    case Kind::Track:
        if (request.track < 1 || request.track > count) {
            fail(ExitCode::Usage,
                 count == 0
                     ? format("輸入檔 {} 沒有字幕軌，無法燒入第 {} 條。", inputPath, request.track)
                     : format("輸入檔 {} 沒有第 {} 條字幕軌：只有第 1 到 {} 條。", inputPath,
                              request.track, count),
                 count == 0
                     ? format("the input {} has no subtitle track, so track {} cannot be "
                              "burned in.",
                              inputPath, request.track)
                     : format("the input {} has no subtitle track {}; it has tracks 1 to {}.",
                              inputPath, request.track, count));
        }
        choice.source = trackSource(tracks, request.track);
        break;
    case Kind::File: {
        std::error_code error;
        if (!fs::is_regular_file(request.file, error)) {
            fail(ExitCode::Usage, format("找不到字幕檔 {}。", request.file),
                 format("the subtitle file {} does not exist.", request.file));
        }
        choice.source = fileSource(request.file);
        break;
    }
    case Kind::None:
        if (count > 0) {
            choice.notes.push_back(
                {format("依要求不燒入字幕：略過輸入的{}。", joinedTracks(tracks, 0).chinese),
                 format("no subtitles burned in, as asked; left out the input's {}.",
                        joinedTracks(tracks, 0).english)});
        } else if (const auto beside = filesBeside(inputPath); !beside.empty()) {
            choice.notes.push_back(
                {format("依要求不燒入字幕：略過字幕檔 {}。", beside.front().name),
                 format("no subtitles burned in, as asked; left out the file {}.",
                        beside.front().name)});
        }
        return choice;
    case Kind::Automatic: {
        // A forced track is meant to be shown whatever else is chosen, so it wins over default.
        auto marked = std::ranges::find_if(tracks, &SubtitleTrack::forced);
        if (marked == tracks.end()) {
            marked = std::ranges::find_if(tracks, &SubtitleTrack::isDefault);
        }
        if (marked != tracks.end()) {
            choice.source = trackSource(tracks, static_cast<int>(marked - tracks.begin()) + 1);
            break;
        }
        if (const auto beside = filesBeside(inputPath); !beside.empty()) {
            choice.source = fileSource(beside.front().path);
        }
        if (count > 0) {
            choice.notes.push_back(
                {format("輸入的{}沒有標為強制或預設，未燒入；--subtitles=N 可選擇一條。",
                        joinedTracks(tracks, 0).chinese),
                 format("the input's {} not marked forced or default, so not burned in; "
                        "--subtitles=N picks one.",
                        joinedTracks(tracks, 0).english)});
        }
        return choice;
    }
    }
    if (choice.source.kind == SubtitleSource::Kind::Track && count > 1) {
        const Message others = joinedTracks(tracks, choice.source.trackNumber);
        choice.notes.push_back({format("略過輸入的{}。", others.chinese),
                                format("left out the input's {}.", others.english)});
    }
    return choice;
}

Message describeSubtitles(const SubtitleSource& source, const std::string& charset) {
    const std::string encoding = charset.empty() ? "" : format("（{} 編碼）", charset);
    const std::string encodingEnglish = charset.empty() ? "" : format(" ({})", charset);
    if (source.kind == SubtitleSource::Kind::Track) {
        const Message track = trackText(source.track, source.trackNumber);
        return {"燒入字幕：輸入的" + track.chinese + encoding + "。",
                "subtitles burned in: the input's " + track.english + encodingEnglish + "."};
    }
    return {format("燒入字幕：字幕檔 {}{}。", source.path, encoding),
            format("subtitles burned in: the file {}{}.", source.path, encodingEnglish)};
}

} // namespace velmora::encoder
