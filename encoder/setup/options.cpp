/*
 * Turns the command-line arguments into an Options value and writes the help text. Parsing runs on
 * one table, where an entry gives an option's name, value shape and range and a function that
 * stores the value; the loop in parseOptions finds the entry, reads and checks the values and
 * calls that function. The names seen are collected on the way, so that repeats and clashing
 * options can be refused. Making discs from finished films splits the arguments differently and
 * has its own list of permitted options.
 */
#include "encoder/setup/options.h"

#include "core/encoder_contract.h"
#include "encoder/disc/disc_layout.h"
#include "encoder/errors.h"
#include "encoder/setup/exact_integer.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace velmora::encoder {
namespace {

// Attached: an optional value joined with '=' (--disc=80), never a separate argument;
// AttachedText: a text that must be joined so (--subtitles=film.srt, --chapters=2.5).
enum class ValueKind { None, Int, IntPair, Text, Attached, AttachedText };

// `min` and `max` are checked only when max is the greater; 0, 0 lets any int through, as for -a.
// `apply` gets the ints that belong to `kind`: one for Int, two for IntPair, none for None, Text
// and AttachedText, and for Attached one or none, depending on whether '=' was written. It is a
// plain function pointer, so the lambdas in the table cannot capture.
struct OptionRule {
    std::string_view name;
    ValueKind kind;
    int min;
    int max;
    void (*apply)(Options&, std::span<const int>, std::string_view);
    // How an AttachedText value is written, for the message when it is missing.
    std::string_view exampleChinese{};
    std::string_view exampleEnglish{};
};

// Being noreturn, it lets callers use a checked value right after the test, as discMinutes does
// with *value.
[[noreturn]] void usageError(const std::string& chinese, const std::string& english) {
    fail(ExitCode::Usage, chinese, english);
}

// The minutes between chapters: a number of 0 or more, fractions allowed.
double chapterMinutes(std::string_view raw) {
    double value = -1;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    // from_chars reads "nan" and "inf" as numbers too. `!(value >= 0)` catches NaN, for which
    // `value < 0` would be false, and the upper limit of 1000 catches infinity. The end test
    // refuses trailing text: "2.5" passes, "2.5x" stops at the x.
    if (error != std::errc{} || end != raw.data() + raw.size() || !(value >= 0) || value > 1000) {
        usageError(
            format("選項 --chapters 的值「{}」無效：請給 0 以上的分鐘數（0 只在每部影片開頭）。",
                   raw),
            format("option --chapters: invalid value '{}'; give minutes, 0 or more (0: "
                   "film starts only).",
                   raw));
    }
    return value;
}

// The option table; each entry names the option, the shape of its value and its range.
constexpr std::array kOptionTable{
    OptionRule{"-e", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) { o.ignoreErrors = true; }},
    OptionRule{"-p", ValueKind::Text, 0, 0,
               [](Options& o, std::span<const int>, std::string_view text) {
                   o.parameterFile = std::string(text);
               }},
    OptionRule{"-j", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) { o.forceStereo = true; }},
    OptionRule{"-m", ValueKind::Int, 0, kMotionLevelMax,
               [](Options& o, std::span<const int> v, std::string_view) { o.motionLevel = v[0]; }},
    OptionRule{"-v", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) { o.videoCd = true; }},
    OptionRule{"-s", ValueKind::Int, kMuxRateKbitsMin, kMuxRateKbitsMax,
               [](Options& o, std::span<const int> v, std::string_view) { o.systemKbits = v[0]; }},
    OptionRule{"-y", ValueKind::Int, 0, kVbvUnitsMax,
               [](Options& o, std::span<const int> v, std::string_view) { o.vbvUnits = v[0]; }},
    OptionRule{"-c", ValueKind::IntPair, 0, kClipSideMax,
               [](Options& o, std::span<const int> v, std::string_view) {
                   o.clip = std::pair{v[0], v[1]};
               }},
    OptionRule{"-n", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) { o.videoOnly = true; }},
    OptionRule{"-f", ValueKind::Int, 0, 5,
               [](Options& o, std::span<const int> v, std::string_view) {
                   // 0 leaves frameRateCode empty and sets only the flag, which tells "-f 0" from
                   // a missing -f.
                   if (v[0] == 0) {
                       o.frameRateUnchosen = true;
                   } else {
                       o.frameRateCode = v[0];
                   }
               }},
    OptionRule{"-l", ValueKind::Int, 1, 2,
               [](Options& o, std::span<const int> v, std::string_view) { o.audioLayer = v[0]; }},
    OptionRule{"-a", ValueKind::Int, 0, 0,
               [](Options& o, std::span<const int> v, std::string_view) {
                   // The rate is checked in checkCombinations, because the layer it depends on may
                   // come later, as in "-a 128 -l 1". The flag tells an explicit 128 from the
                   // default 128.
                   o.audioKbits = v[0];
                   o.audioKbitsGiven = true;
               }},
    OptionRule{"--overwrite", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) { o.overwrite = true; }},
    OptionRule{"--disc", ValueKind::Attached, 0, 0,
               [](Options& o, std::span<const int> v, std::string_view) {
                   o.discMinutes = v.empty() ? disc::kDefaultDiscMinutes : v[0];
               }},
    OptionRule{"--subtitles", ValueKind::AttachedText, 0, 0,
               [](Options& o, std::span<const int>, std::string_view text) {
                   o.subtitles = parseSubtitleRequest(text, false);
               },
               "--subtitles=1 或 --subtitles=影片.srt", "--subtitles=1 or --subtitles=film.srt"},
    OptionRule{"--no-subtitles", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) {
                   o.subtitles = {SubtitleRequest::Kind::None, 0, {}};
               }},
    OptionRule{"--make-disc", ValueKind::Attached, 0, 0,
               [](Options& o, std::span<const int> v, std::string_view) {
                   o.action = Options::Action::MakeDisc;
                   o.discMinutes = v.empty() ? disc::kDefaultDiscMinutes : v[0];
               }},
    OptionRule{"--chapters", ValueKind::AttachedText, 0, 0,
               [](Options& o, std::span<const int>, std::string_view text) {
                   o.chapterMinutes = chapterMinutes(text);
               },
               "--chapters=5", "--chapters=5"},
    OptionRule{"--tv", ValueKind::AttachedText, 0, 0,
               [](Options& o, std::span<const int>, std::string_view text) {
                   o.tvSystem = tvSystemNamed(text);
                   if (!o.tvSystem) {
                       usageError(
                           format("選項 --tv 的值「{}」無效：允許 {}。", text, kTvSystemNames),
                           format("option --tv: invalid value '{}'; allowed: {}.", text,
                                  kTvSystemNames));
                   }
               },
               "--tv=pal 或 --tv=ntsc", "--tv=pal or --tv=ntsc"},
    OptionRule{"--no-menu", ValueKind::None, 0, 0,
               [](Options& o, std::span<const int>, std::string_view) { o.menu = false; }},
};

// Options that make no sense in Video CD mode or without audio, checked after parsing.
constexpr std::array<std::string_view, 7> kNotWithVideoCd{"-s", "-y", "-c", "-n", "-f", "-l", "-a"};
constexpr std::array<std::string_view, 3> kNotWithVideoOnly{"-j", "-l", "-a"};

std::string joined(std::span<const std::int32_t> values) {
    std::string text;
    for (const int v : values) {
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    }
    return text;
}

// Matches the whole name, so a joined argument such as "--disc=80" is found only after its value
// is cut off.
const OptionRule* findOption(std::string_view name) {
    auto it = std::ranges::find(kOptionTable, name, &OptionRule::name);
    return it == kOptionTable.end() ? nullptr : &*it;
}

// Counts the separate arguments that follow an option: the attached kinds give 0 because their
// value sits in the same argument. Both makeDiscOptionEnd and parseOptions step by this number, so
// they agree on where an option ends. It must not exceed 2, the size of the array that
// parseOptions reads ints into.
int valueCount(ValueKind kind) {
    switch (kind) {
    case ValueKind::None:
        return 0;
    case ValueKind::IntPair:
        return 2;
    case ValueKind::Attached:
    case ValueKind::AttachedText:
        return 0;
    default:
        return 1;
    }
}

// The minutes of --disc=MINUTES, one of the disc lengths.
int discMinutes(std::string_view name, std::string_view raw) {
    // "--disc=" arrives here with an empty text and is refused; only a bare --disc takes the
    // default length.
    const auto value = parseExactInteger(raw);
    if (!value || !disc::discMinutesAllowed(*value)) {
        usageError(format("選項 {} 的值「{}」無效：光碟長度允許 {} 分鐘。", name, raw,
                          joined(disc::kDiscMinutes)),
                   format("option {}: invalid value '{}'; disc lengths allowed: {} minutes.", name,
                          raw, joined(disc::kDiscMinutes)));
    }
    return *value;
}

// The first argument after the options: with --make-disc the films and the name follow, each
// line's own count; otherwise the last two are the input and the output. An option's separate
// values are stepped over, so "-p =p --make-disc" is seen as asking for a disc.
std::size_t makeDiscOptionEnd(std::span<const std::string_view> args) {
    // For "-p =p --make-disc film.mpg set", -p at 0 steps over =p, --make-disc at 2 takes nothing,
    // and film.mpg ends the scan at 3.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--" || !args[i].starts_with("-")) {
            return i;
        }
        // An unknown name, or a joined one such as "--make-disc=80", is stepped over as a single
        // argument; judging it is left to parseOptions. A missing last value carries `i` past the
        // end, and the size is returned.
        if (const OptionRule* rule = findOption(args[i])) {
            i += static_cast<std::size_t>(valueCount(rule->kind));
        }
    }
    return args.size();
}

// Looks only among the leading options, so a --make-disc that is another option's value, or that
// follows the first plain argument, does not switch the mode.
bool asksForMakeDisc(std::span<const std::string_view> args) {
    const std::size_t end = makeDiscOptionEnd(args);
    return std::ranges::any_of(args.subspan(0, end), [](std::string_view a) {
        return a == "--make-disc" || a.starts_with("--make-disc=");
    });
}

// Runs for conversions only, once the options are all read, so their order on the command line
// does not matter. Rules about an option being given at all look in `given`, since the value alone
// cannot show it: "-l 2" equals the default.
void checkCombinations(const Options& o, std::span<const std::string_view> given) {
    auto has = [&](std::string_view name) { return std::ranges::find(given, name) != given.end(); };
    if (has("--subtitles") && has("--no-subtitles")) {
        usageError("選項 --subtitles 與 --no-subtitles 不能同用。",
                   "options --subtitles and --no-subtitles cannot be used together.");
    }
    if ((has("--chapters") || has("--no-menu")) && !o.discMinutes) {
        usageError("選項 --chapters 與 --no-menu 用於光碟映像，必須與 --disc 或 --make-disc 同用。",
                   "options --chapters and --no-menu shape disc images, so they need --disc or "
                   "--make-disc.");
    }
    if (o.tvSystem && !o.videoCd) {
        usageError("選項 --tv 選的是 Video CD 的電視制式，必須與 -v 同用。",
                   "option --tv picks a Video CD's television system, so it needs -v.");
    }
    if (o.discMinutes && !o.videoCd) {
        usageError("選項 --disc 製作的是 Video CD 光碟映像，必須與 -v 同用。",
                   "option --disc makes a Video CD disc image, so it needs -v.");
    }
    if (o.videoCd) {
        // The test is by name, so even "-f 0", which picks no rate, is refused with -v.
        for (auto name : kNotWithVideoCd) {
            if (has(name)) {
                usageError(
                    format("選項 {} 不能與 -v 同用：Video CD 的大小、速率與音訊是固定的。", name),
                    format("option {} cannot be used with -v: a Video CD fixes size, "
                           "rates and audio.",
                           name));
            }
        }
    }
    if (o.videoOnly) {
        for (auto name : kNotWithVideoOnly) {
            if (has(name)) {
                usageError(format("選項 {} 不能與 -n 同用：-n 只輸出視訊。", name),
                           format("option {} cannot be used with -n: -n writes video only.", name));
            }
        }
    }
    // Checked even when -a is absent: "-l 1" alone tests the default 128 against Layer I's list.
    // With -v or -n both fields still hold their defaults here, as -l and -a were refused above.
    auto allowed = audioBitrates(o.audioLayer);
    if (std::ranges::find(allowed, o.audioKbits) == allowed.end()) {
        usageError(format("選項 -a 的值 {} 不是 Layer {} 允許的位元率：{}。", o.audioKbits,
                          o.audioLayer == 1 ? "I" : "II", joined(allowed)),
                   format("option -a {}: not a Layer {} bitrate; allowed: {}.", o.audioKbits,
                          o.audioLayer == 1 ? "I" : "II", joined(allowed)));
    }
}

} // namespace

// Any layer other than 1 gets the second row; the option table's range keeps -l to 1 or 2.
std::span<const std::int32_t> audioBitrates(int layer) {
    return contract::kMpegAudioBitrates.at(layer == 1 ? 0 : 1);
}

// Judges the pairing only, by looking for the rate in the list closed to that channel count: 56 is
// refused for two channels, 224 for one, and 128 is in neither list, so it passes for both. A
// number that is no Layer II rate passes too; audioBitrates tells which rates exist.
bool layer2BitrateAllowed(int kbits, int codedChannels) {
    constexpr std::array kMonoOnly{32, 48, 56, 80};
    constexpr std::array kStereoOnly{224, 256, 320, 384};
    if (codedChannels == 1) {
        return std::ranges::find(kStereoOnly, kbits) == kStereoOnly.end();
    }
    return std::ranges::find(kMonoOnly, kbits) == kMonoOnly.end();
}

// The order of the steps matters: a lone or missing argument is dealt with first, then the end of
// the options is fixed, then the loop reads them, and only then are the paths taken and the
// combinations checked.
Options parseOptions(std::span<const std::string_view> args) {
    Options options;
    // Help and version count only as the sole argument. In "-h in out" the loop refuses -h, while
    // in "-h out" it stands in the input's place and is taken as a file name.
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        options.action = Options::Action::Help;
        return options;
    }
    if (args.size() == 1 && args[0] == "--version") {
        options.action = Options::Action::Version;
        return options;
    }
    if (args.size() == 1) {
        usageError("缺少輸出檔名：用法 velmora1 [選項] 輸入檔 輸出檔；輸出檔寫 \"\" "
                   "則用輸入檔名改為 .mpg（-h 顯示說明）。",
                   "missing output: usage velmora1 [options] input output; an empty \"\" "
                   "output takes the input's name with .mpg (-h for help).");
    }
    if (args.empty()) {
        usageError(
            "缺少輸入與輸出檔名：用法 velmora1 [選項] 輸入檔 輸出檔（-h 顯示說明）。",
            "missing input and output: usage velmora1 [options] input output (-h for help).");
    }
    // The last two arguments are always the paths, so a file named like an option still works.
    const bool makeDisc = asksForMakeDisc(args);
    // Without --make-disc the split is by position: "-m 2 in out" has four arguments, so the
    // options end at 2. The size tests above keep this unsigned subtraction from wrapping.
    const std::size_t optionEnd = makeDisc ? makeDiscOptionEnd(args) : args.size() - 2;
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < optionEnd; ++i) {
        const std::string_view argument = args[i];
        // Only options that take an attached value may carry '='.
        const std::size_t equals =
            argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        // Set only if the part before '=' is in the table, and used only for the attached kinds.
        // So "--tv=pal" gets the name --tv, while "--overwrite=1" keeps its whole text as the name
        // and ends as an unknown option.
        const OptionRule* attached =
            equals == std::string_view::npos ? nullptr : findOption(argument.substr(0, equals));
        const bool hasAttached = attached != nullptr && (attached->kind == ValueKind::Attached ||
                                                         attached->kind == ValueKind::AttachedText);
        const std::string_view name = hasAttached ? argument.substr(0, equals) : argument;
        if (name == "-h" || name == "--help" || name == "--version") {
            usageError(format("選項 {} 必須單獨使用。", name),
                       format("option {} must be used alone.", name));
        }
        const OptionRule* rule = findOption(name);
        if (rule == nullptr) {
            usageError(format("未知的選項「{}」；-h 列出所有選項。", name),
                       format("unknown option '{}'; -h lists all options.", name));
        }
        // `given` holds names without their values, so "--tv=pal --tv=ntsc" counts as a repeat.
        if (std::ranges::find(given, name) != given.end()) {
            usageError(format("選項 {} 只能出現一次。", name),
                       format("option {} may be given only once.", name));
        }
        given.push_back(name);
        const int count = valueCount(rule->kind);
        // The values must lie before optionEnd, or a path would be eaten as a value. In "-m in
        // out" optionEnd is 1, and 0 + 1 reaches it, so -m lacks its number. Options without
        // separate values pass, since `i` is below optionEnd.
        if (i + static_cast<std::size_t>(count) >= optionEnd) {
            usageError(format("選項 {} 缺少數值（最後兩個參數是輸入與輸出檔名）。", name),
                       format("option {} is missing its value (the last two arguments are "
                              "the input and output).",
                              name));
        }
        std::array<int, 2> values{};
        std::string_view text;
        if (rule->kind == ValueKind::AttachedText) {
            // A missing '=' and an empty value after it both end as an empty text and get the same
            // message.
            text = hasAttached ? argument.substr(equals + 1) : std::string_view{};
            if (text.empty()) {
                usageError(format("選項 {} 需要用 = 接上值，例如 {}。", name, rule->exampleChinese),
                           format("option {} needs a value joined with =, such as {}.", name,
                                  rule->exampleEnglish));
            }
            rule->apply(options, {}, text);
            continue;
        }
        // A bare --disc or --make-disc passes by here, reads no integers below since its count is
        // 0, and reaches the last apply with an empty span, which selects the default length.
        if (rule->kind == ValueKind::Attached && hasAttached) {
            values[0] = discMinutes(name, argument.substr(equals + 1));
            rule->apply(options, std::span<const int>(values.data(), 1), text);
            continue;
        }
        if (rule->kind == ValueKind::Text) {
            // Taken as it stands, even if it begins with '-'. -p is the only Text entry in the
            // table, so the message can name it.
            text = args[i + 1];
            if (text.empty()) {
                usageError("選項 -p 的參數檔名是空的：請指定參數檔。",
                           "option -p: the parameter file name is empty.");
            }
        } else {
            for (int k = 0; k < count; ++k) {
                const std::string_view raw = args[i + 1 + k];
                auto value = parseExactInteger(raw);
                const bool ranged = rule->max > rule->min;
                if (!value || (ranged && (*value < rule->min || *value > rule->max))) {
                    if (ranged) {
                        usageError(format("選項 {} 的值「{}」無效：允許 {} 到 {} 的整數。", name,
                                          raw, rule->min, rule->max),
                                   format("option {}: invalid value '{}'; allowed: integer {} "
                                          "to {}.",
                                          name, raw, rule->min, rule->max));
                    }
                    usageError(format("選項 {} 的值「{}」不是整數。", name, raw),
                               format("option {}: '{}' is not an integer.", name, raw));
                }
                values[k] = *value;
            }
        }
        rule->apply(options, std::span<const int>(values.data(), count), text);
        // Steps over the values; the loop's own ++i then moves past the option. For "-c 320 240"
        // at 0, `i` becomes 2 and the next round starts at 3.
        i += count;
    }
    if (makeDisc) {
        // A "--" ends the options and is skipped itself, so a film's name may begin with '-': in
        // "--make-disc -- -a.mpg set" optionEnd is 1 and `first` is 2. The size is tested before
        // the index because options may run to the very end.
        const std::size_t first = optionEnd + (optionEnd < args.size() && args[optionEnd] == "--");
        if (args.size() < first + 2) {
            usageError(
                "缺少影片或光碟映像名稱：用法 velmora1 --make-disc[=分鐘] 影片.mpg... 名稱。",
                "missing films or the image name: usage velmora1 --make-disc[=MIN] "
                "FILM.mpg... NAME.");
        }
        // Stops one short of the end, as the last argument is the name: "--make-disc a.mpg b.mpg
        // set" gives two films.
        for (std::size_t i = first; i + 1 < args.size(); ++i) {
            options.films.emplace_back(args[i]);
        }
        options.discName = std::string(args.back());
        // An empty name would put the images in the current folder under no name at all.
        if (std::ranges::any_of(options.films, &std::string::empty) || options.discName.empty()) {
            usageError("影片或光碟映像名稱是空的：請指定每部影片的檔名與映像名稱。",
                       "a film or the image name is empty.");
        }
        // This lists what is allowed, so a new option in the table is refused with --make-disc
        // until it is named here. The return below skips checkCombinations, which would refuse
        // this mode: --make-disc sets discMinutes, and that needs -v there.
        for (const std::string_view name : given) {
            if (name != "--make-disc" && name != "--chapters" && name != "--no-menu" &&
                name != "--overwrite") {
                usageError(format("選項 {} 不能與 --make-disc 同用：影片已經轉換好了。", name),
                           format("option {} cannot be used with --make-disc: the films are "
                                  "converted already.",
                                  name));
            }
        }
        return options;
    }
    // Two arguments are left at optionEnd. An empty output is kept, meaning one derived from the
    // input, so only the input is tested.
    options.inputPath = std::string(args[optionEnd]);
    options.outputPath = std::string(args[optionEnd + 1]);
    if (options.inputPath.empty()) {
        usageError("輸入檔名是空的：請指定要轉換的檔案。", "the input path is empty.");
    }
    checkCombinations(options, given);
    return options;
}

// Limits filled in by format come from the constants that the option table checks against. The
// ranges of -f and -l and the default layer are written out by hand and must be changed together
// with the table and Options. In the parts passed to format, a literal brace must be doubled.
std::string usageText() {
    std::string text =
        "用法 Usage: velmora1 [選項 options] 輸入檔 input 輸出檔 output\n"
        "輸出檔是空字串時，以輸入檔名加 .mpg。 An empty output is derived from the input.\n\n"
        "  -e          略過輸入錯誤 ignore input errors (lost pictures repeat, lost audio is "
        "silence)\n"
        "  -p FILE     編碼參數檔 encoder parameter file (key = value)\n"
        "  -j          強制立體聲 force stereo coding\n" +
        format("  -m 0..{}     移動搜尋等級 motion search level (0 fastest, {} best; default {})\n",
               kMotionLevelMax, kMotionLevelMax, kDefaultMotionLevel) +
        "  -v          Video CD 2.0 檔 Video CD file\n"
        "  --tv=pal|ntsc -v 的電視制式：pal 352×288、25 fps，ntsc 352×240、29.97 fps"
        "（23.976 的影片不變；預設依來源的速率）\n"
        "              -v's television system: pal 352x288 at 25 fps, ntsc 352x240 at 29.97 "
        "(23.976 films stay so;\n"
        "              default: from the source's rate)\n" +
        format("  -s KBITS    系統串流位元率 system stream rate, kbit/s ({}..{}; default {})\n",
               kMuxRateKbitsMin, kMuxRateKbitsMax, kDefaultMuxRateKbits) +
        format("  -y VBV      VBV 緩衝區，16 kbit 為單位 VBV buffer in 16 kbit units (0 = auto, "
               "default {})\n",
               kDefaultVbvUnits) +
        "  -c W H      裁切為 W×H，置中；0 保留該邊 clip centred; 0 keeps that side\n"
        "  -n          只輸出視訊 video-only elementary stream\n"
        "  -f 0..5     畫面速率 frame rate: 1=23.976 2=24 3=25 4=29.97 5=30 (0 來源的 source's)\n"
        "  -l 1|2      音訊層 audio layer: 1 = Layer I, 2 = Layer II (default 2)\n" +
        format("  -a KBITS    音訊位元率 audio bitrate, kbit/s (default {})\n",
               kDefaultAudioKbits) +
        "  --overwrite 取代已存在的輸出檔 replace an existing output without asking\n" +
        format(
            "  --disc[=MIN] -v 之後製作可燒錄的光碟映像 NAME.cue 與 NAME.bin，片長超過一片時分成 "
            "NAME-1、NAME-2…\n"
            "              after -v, a burnable Video CD image beside the output, split across "
            "discs when needed;\n"
            "              MIN 光碟分鐘數 disc minutes {} (default {}); 燒錄 burn: cdrdao "
            "write NAME.cue\n",
            joined(disc::kDiscMinutes), disc::kDefaultDiscMinutes) +
        "  --subtitles=N|FILE 燒入輸入的第 N 條字幕軌或字幕檔 burn in the input's subtitle "
        "track N or a file\n"
        "              (.srt .ass .ssa .vtt; 預設 default: "
        "標為強制或預設的軌，否則輸入檔旁同名的檔 "
        "a forced or\n"
        "              default track, else a file of the input's name beside it)\n"
        "  --no-subtitles 不燒入字幕 burn in no subtitles\n" +
        format(
            "  --make-disc[=MIN] FILM.mpg... NAME 把 Video CD 影片依序做成一片（或一組）光碟映像 "
            "NAME.cue/.bin：每部影片一軌、章節，兩部以上有選單\n"
            "              Video CD films in play order on one disc or a set (NAME-1, "
            "NAME-2…): a track per film, chapters, a menu for two or more; MIN as --disc\n"
            "  --chapters=MIN 每 MIN 分鐘一個章節（預設 {}，0 只在影片開頭） a chapter every "
            "MIN minutes (default {}; 0: film starts only)\n"
            "  --no-menu   光碟不加選單 no menu on the disc\n",
            disc::kDefaultChapterMinutes, disc::kDefaultChapterMinutes) +
        "  -h, --help  本說明 this help;  --version 版本 version\n\n"
        "結束碼 Exit codes:\n";
    for (const auto& info : kExitCodes) {
        text += format("  {}  {}  {}\n", static_cast<int>(info.code), info.chinese, info.english);
    }
    return text;
}

} // namespace velmora::encoder
