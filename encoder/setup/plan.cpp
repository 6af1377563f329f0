#include "encoder/setup/plan.h"

#include "encoder/errors.h"
#include "encoder/filter/orientation.h"
#include "encoder/libav/filter_library.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <cmath>
#include <ranges>
#include <span>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace velmora::encoder {
namespace {

constexpr int kVideoCdVideoBits = 1150000;
constexpr int kVideoCdVbvBits = 20 * kVbvUnitBits;
constexpr int kVideoCdAudioKbits = 224;
constexpr int kVideoCdSampleRate = 44100;
constexpr int kVideoCdNtscGop = 18;
constexpr int kVideoCdPalGop = 15;
// One B-picture between reference pictures, a little coarser than them (libavcodec: 1.25)
// (docs/video-cd-encoding.md, B-pictures).
constexpr int kVideoCdBFrames = 1;
constexpr float kVideoCdBQuantFactor = 1.1f;
// A picture may take at most a share of the buffer's fullness: a generous share lets I-pictures
// take what their GOP needs, but where the buffer holds few of the coarsest I-pictures hard
// content runs it dry. So a Video CD, which cannot run dry, allows three quarters, and a system
// stream's share leaves this many coarsest I-pictures in the buffer, within a quarter and three
// quarters (docs/video-cd-encoding.md, Buffer share; System streams).
constexpr double kReservedIntraPictures = 14;
constexpr double kMinVbvUse = 0.25;
constexpr double kMaxVbvUse = 0.75;
// A Video CD's small pictures keep pace on one encoder thread, at less CPU than two
// (docs/video-cd-encoding.md, Motion search levels); so do other streams' up to a Video CD's
// size, which two slices also code less well. Larger pictures take two, to finish sooner.
constexpr int kVideoCdEncoderThreads = 1;
constexpr int kOneThreadMacroblocks = 22 * 18; // 352x288
constexpr int kLargePictureThreads = 2;
constexpr int kSystemGop = 15;
// One B-picture between reference pictures, as libavcodec quantises them
// (docs/video-cd-encoding.md, System streams).
constexpr int kSystemBFrames = 1;
constexpr int kMinVbvFrames = 2; // the buffer must hold at least this many average pictures
constexpr double kSameRateTolerance = 0.001;
constexpr double kAutoVbvSeconds = 0.3;
constexpr double kDisplayAspectVideoCd = 4.0 / 3.0;
// Bits of one I-picture per macroblock at the coarsest quantiser (31), measured with
// libavcodec's MPEG-1 encoder on a flat grey picture: what any content needs at least.
constexpr int kCoarsestIntraBitsPerMacroblock = 30;
// libavcodec starts decoding with the buffer this full: the first I-picture must fit in it.
constexpr double kInitialBufferFullness = 0.75;
// -y 0's buffer per macroblock. libavcodec's rate control lets the first I-picture take all
// but 500 bits of the initial fullness, before it has learnt how large pictures come out; a
// buffer of this size leaves room for the pictures after it (measured: HD at 2 to 4 Mbit/s
// kept its buffer from about 450 bits per macroblock, and was late below).
constexpr int kAutoVbvBitsPerMacroblock = 500;

int evenDown(int v) {
    return v & ~1;
}

std::int64_t macroblocks(const Plan& plan) {
    return static_cast<std::int64_t>((plan.width + 15) / 16) * ((plan.height + 15) / 16);
}

std::int64_t intraPictureBits(const Plan& plan, int bitsPerMacroblock) {
    return macroblocks(plan) * bitsPerMacroblock;
}

int nearestFrameRateCode(double rate) {
    int best = 1;
    for (int code = 1; code < static_cast<int>(kFrameRateCodes.size()); ++code) {
        if (std::abs(av_q2d(kFrameRateCodes[code]) - rate) <
            std::abs(av_q2d(kFrameRateCodes[best]) - rate)) {
            best = code;
        }
    }
    return best;
}

// NTSC film, PAL or NTSC video: the one whose rate (or a simple multiple) is closest.
int videoCdFrameRateCode(double rate) {
    constexpr std::array kCodes{kNtscFilmRateCode, kPalRateCode, kNtscRateCode};
    int best = kNtscRateCode;
    double bestDistance = 1e9;
    for (int code : kCodes) {
        const double target = av_q2d(kFrameRateCodes[code]);
        for (double factor : {0.5, 1.0, 2.0}) {
            const double distance = std::abs(rate * factor - target) / target;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = code;
            }
        }
    }
    return best;
}

// A chosen system keeps only its own rates: PAL has one, NTSC keeps film as film and shows
// everything else at its video rate.
int videoCdFrameRateCode(double rate, std::optional<TvSystem> system) {
    const int nearest = videoCdFrameRateCode(rate);
    if (!system) {
        return nearest;
    }
    if (*system == TvSystem::Pal) {
        return kPalRateCode;
    }
    return nearest == kNtscFilmRateCode ? kNtscFilmRateCode : kNtscRateCode;
}

// A system stream's rate carries the packet overhead, the audio and the video; without a system
// layer the rate is the video's own.
double videoShareOfRate(const Options& options) {
    return options.videoOnly ? 1.0 : 1.0 - kSystemOverhead;
}

std::int64_t audioBits(const Plan& plan) {
    return plan.audio ? static_cast<std::int64_t>(plan.audioConfig.bitrateKbits) * 1000 : 0;
}

// Layer II's bitrates for a number of coded channels, listed for a message.
Message layer2Bitrates(int codedChannels) {
    Message list;
    for (const std::int32_t kbits : audioBitrates(2)) {
        if (layer2BitrateAllowed(kbits, codedChannels)) {
            list.chinese += (list.chinese.empty() ? "" : "、") + std::to_string(kbits);
            list.english += (list.english.empty() ? "" : ", ") + std::to_string(kbits);
        }
    }
    return list;
}

std::string rateText(AVRational r) {
    const double value = av_q2d(r);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s = text;
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

void planFrameRate(Plan& plan, const Options& options, const EncoderParameters& parameters,
                   const InputInfo& input) {
    const double source = av_q2d(input.frameRate);
    if (options.videoCd) {
        const std::optional<TvSystem> system =
            options.tvSystem ? options.tvSystem : parameters.tvSystem;
        plan.frameRateCode = videoCdFrameRateCode(source > 0 ? source : 29.97, system);
    } else if (options.frameRateCode) {
        plan.frameRateCode = *options.frameRateCode;
    } else if (options.frameRateUnchosen && source > 0) {
        plan.frameRateCode = nearestFrameRateCode(source);
        plan.notes.push_back({"-f 0：沒有選擇畫面速率，依來源的速率。",
                              "-f 0: no frame rate was chosen; the source's rate is used."});
    } else if (source <= 0) {
        plan.frameRateCode = kPalRateCode;
        plan.notes.push_back({"無法得知來源的畫面速率，以 25 fps 編碼。",
                              "the source frame rate is unknown; encoding at 25 fps."});
    } else {
        plan.frameRateCode = nearestFrameRateCode(source);
    }
    plan.frameRate = kFrameRateCodes[plan.frameRateCode];
    const double target = av_q2d(plan.frameRate);
    if (source > 0 && std::abs(source - target) / target > kSameRateTolerance) {
        plan.notes.push_back(
            {format("畫面速率由 {} fps 轉換為 {} fps（重複或捨棄畫面，長度不變）。",
                    rateText(input.frameRate), rateText(plan.frameRate)),
             format("frame rate converted from {} to {} fps (frames repeated or dropped, duration "
                    "kept).",
                    rateText(input.frameRate), rateText(plan.frameRate))});
    }
}

// MPEG-1 carries any size, odd ones too: a side is only what the user clips it to.
int clipSide(int requested, int source, std::string_view side) {
    if (requested == 0) {
        return source;
    }
    if (requested > source) {
        fail(ExitCode::Usage,
             format("選項 -c 的{} {} 大於來源的{} {}：裁切只能縮小畫面（0 保留原尺寸）。",
                    side == "width" ? "寬度" : "高度", requested, side == "width" ? "寬度" : "高度",
                    source),
             format("option -c: {} {} is larger than the source {} {}; clipping only makes the "
                    "picture smaller (0 keeps it).",
                    side, requested, side, source));
    }
    if (requested < kMinPictureSide) {
        fail(ExitCode::Usage,
             format("選項 -c 的{} {} 太小：至少 {}（0 保留原尺寸）。",
                    side == "width" ? "寬度" : "高度", requested, kMinPictureSide),
             format("option -c: {} {} is too small; at least {} (0 keeps it).", side, requested,
                    kMinPictureSide));
    }
    return requested;
}

void planPicture(Plan& plan, const Options& options, const InputInfo& input) {
    if (input.width < kMinPictureSide || input.height < kMinPictureSide) {
        fail(ExitCode::Input,
             format("輸入的畫面 {}×{} 太小：至少 {}×{}。", input.width, input.height,
                    kMinPictureSide, kMinPictureSide),
             format("the input picture {}x{} is too small; at least {}x{}.", input.width,
                    input.height, kMinPictureSide, kMinPictureSide));
    }
    plan.orientation = input.orientation;
    // Sizes, aspect and clip are those of the picture as players show it.
    const auto [shownWidth, shownHeight] =
        shownSize({input.width, input.height}, input.orientation);
    AVRational sar = input.sampleAspect.num > 0 && input.sampleAspect.den > 0 ? input.sampleAspect
                                                                              : AVRational{1, 1};
    if (input.orientation.transposed) {
        sar = {sar.den, sar.num};
    }
    if (options.videoCd) {
        plan.crop = {0, 0, shownWidth, shownHeight};
        const VideoCdPicture& norm =
            videoCdPicture(plan.frameRateCode == kPalRateCode ? TvSystem::Pal : TvSystem::Ntsc);
        plan.width = norm.width;
        plan.height = norm.height;
        // The whole coded picture shows at 4:3; fit the source's display aspect inside it.
        plan.sampleAspect = av_d2q(kDisplayAspectVideoCd * plan.height / plan.width, 1000);
        const double sourceAspect = av_q2d(sar) * shownWidth / shownHeight;
        Rect picture{0, 0, plan.width, plan.height};
        if (sourceAspect > kDisplayAspectVideoCd) {
            picture.height = evenDown(
                static_cast<int>(std::lround(plan.height * kDisplayAspectVideoCd / sourceAspect)));
        } else {
            picture.width = evenDown(
                static_cast<int>(std::lround(plan.width * sourceAspect / kDisplayAspectVideoCd)));
        }
        picture.width = std::max(picture.width, 2);
        picture.height = std::max(picture.height, 2);
        picture.x = evenDown((plan.width - picture.width) / 2);
        picture.y = evenDown((plan.height - picture.height) / 2);
        plan.picture = picture;
        return;
    }
    const auto [clipWidth, clipHeight] = options.clip.value_or(std::pair{0, 0});
    const int width = clipSide(clipWidth, shownWidth, "width");
    const int height = clipSide(clipHeight, shownHeight, "height");
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        fail(ExitCode::Usage,
             format("畫面 {}×{} 超過 MPEG-1 的上限 {}×{}：請用 -c 裁切。", width, height,
                    kMaxPictureSide, kMaxPictureSide),
             format("picture {}x{} exceeds the MPEG-1 limit {}x{}; clip it with -c.", width, height,
                    kMaxPictureSide, kMaxPictureSide));
    }
    plan.crop = {evenDown((shownWidth - width) / 2), evenDown((shownHeight - height) / 2), width,
                 height};
    plan.width = width;
    plan.height = height;
    plan.picture = {0, 0, width, height};
    plan.sampleAspect = sar;
}

// Degrees as a whole turn counterclockwise, 0 to 359.
long turnDegrees(double rotation) {
    return (std::lround(rotation) % 360 + 360) % 360;
}

void noteOrientation(Plan& plan, const InputInfo& input) {
    const long degrees = turnDegrees(input.rotation);
    if (input.orientation != Orientation{}) {
        const bool quarter = degrees % 180 != 0;
        const bool mirror = mirrored(input.orientation);
        plan.notes.push_back(
            {format("來源標示顯示時要旋轉 {}°{}{}：已轉為播放器顯示的方向。", degrees,
                    quarter ? "（逆時針）" : "", mirror ? "並鏡像" : ""),
             format("the source is marked to be shown turned {}°{}{}; its pictures are turned "
                    "as players show them.",
                    degrees, quarter ? " counterclockwise" : "", mirror ? " and mirrored" : "")});
    } else if (degrees != 0) {
        plan.notes.push_back(
            {format("來源標示顯示時要旋轉 {}°，不是 90° 的倍數：保持原本的方向。", degrees),
             format("the source is marked to be shown turned {}°, no multiple of 90°; its "
                    "pictures are kept as stored.",
                    degrees)});
    }
}

// HDR sources are tone-mapped and BT.2020 primaries converted by libavfilter (zimg's zscale and
// tonemap), ending in the BT.601 pictures every output carries; mobius keeps colours up to
// SDR white nearly as they are and rolls off what is brighter.
void planColour(Plan& plan, const InputInfo& input) {
    const bool pq = input.transfer == AVCOL_TRC_SMPTE2084;
    const bool hlg = input.transfer == AVCOL_TRC_ARIB_STD_B67;
    const bool hdr = pq || hlg;
    const bool unknownPrimaries = input.primaries == AVCOL_PRI_UNSPECIFIED;
    if (!hdr && input.primaries != AVCOL_PRI_BT2020) {
        return;
    }
    const std::string kind = pq ? "PQ" : "HLG";
    const av::FilterLibrary& lavfi = av::lavfi();
    if (lavfi.avfilter_get_by_name("zscale") == nullptr ||
        lavfi.avfilter_get_by_name("tonemap") == nullptr) {
        if (hdr) {
            plan.notes.push_back(
                {format(
                     "來源是 HDR（{}），但這個 FFmpeg 沒有 zscale 與 tonemap 濾鏡：無法對應色調，"
                     "畫面會顯得灰暗平淡。",
                     kind),
                 format("the source is HDR ({}) but this FFmpeg lacks the zscale and tonemap "
                        "filters; it cannot be tone-mapped and will look flat and washed out.",
                        kind)});
        }
        return;
    }
    // What the source leaves untagged: HDR comes in BT.2020, whose matrix it then uses too.
    std::string in = "zscale=";
    if (hdr) {
        in += std::string("tin=") + av_color_transfer_name(input.transfer) + ":";
    } else if (input.transfer == AVCOL_TRC_UNSPECIFIED) {
        in += "tin=bt709:";
    }
    if (unknownPrimaries || input.primaries == AVCOL_PRI_BT2020) {
        in += "pin=bt2020:";
    }
    if (input.matrix == AVCOL_SPC_UNSPECIFIED) {
        in += "min=bt2020nc:";
    }
    const std::string out = "zscale=t=bt709:m=bt470bg:r=tv,format=yuv420p";
    if (!hdr) {
        plan.colourFilters = in + "p=bt709," + out;
        return;
    }
    plan.colourFilters = in +
                         "t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                         "tonemap=tonemap=mobius:desat=0," +
                         out;
    plan.notes.push_back(
        {format("來源是 HDR（{}，BT.2020）：已將色調對應為一般動態範圍（SDR）。", kind),
         format("the source is HDR ({}, BT.2020); it is tone-mapped to standard "
                "dynamic range (SDR).",
                kind)});
}

void planAudio(Plan& plan, const Options& options, const InputInfo& input) {
    if (options.videoOnly) {
        return;
    }
    if (input.undecodableAudio) {
        // A Video CD needs its audio; -n, which drops it, goes only without -v.
        fail(
            ExitCode::Input,
            format("無法解碼輸入檔 {} 的音訊：{}。{}", options.inputPath,
                   input.undecodableAudio->chinese,
                   options.videoCd ? "不用 -v 而加上 -n 可只轉換視訊。" : "加上 -n 可只轉換視訊。"),
            format("cannot decode the audio of {}: {}. {}", options.inputPath,
                   input.undecodableAudio->english,
                   options.videoCd ? "Without -v, -n converts the video alone."
                                   : "Add -n to convert the video alone."));
    }
    if (!input.hasAudio && options.videoCd) {
        plan.notes.push_back({"輸入沒有音訊軌：Video CD 必須有音訊，加入無聲的音軌。",
                              "the input has no audio track; a Video CD needs one, so it gets a "
                              "silent track."});
    } else if (!input.hasAudio) {
        plan.notes.push_back(
            {"輸入沒有音訊軌，只輸出視訊。", "the input has no audio track; writing video only."});
        return;
    }
    plan.audio = true;
    if (!input.leftOutAudioTracks.empty()) {
        std::string chinese;
        std::string english;
        for (const Message& track : input.leftOutAudioTracks) {
            chinese += (chinese.empty() ? "" : "、") + track.chinese;
            english += (english.empty() ? "" : ", ") + track.english;
        }
        const std::size_t tracks = input.leftOutAudioTracks.size() + 1;
        plan.notes.push_back({format("輸入有 {} 條音訊軌：使用第 1 條，略過{}。", tracks, chinese),
                              format("the input has {} audio tracks; using the first, leaving "
                                     "out {}.",
                                     tracks, english)});
    }
    if (options.videoCd) {
        plan.audioConfig = {2, kVideoCdSampleRate, 2, kVideoCdAudioKbits};
        return;
    }
    const int channels = options.forceStereo || input.channels != 1 ? 2 : 1;
    if (options.audioLayer == 2 && !layer2BitrateAllowed(options.audioKbits, channels)) {
        if (channels == 1) {
            const std::span<const std::int32_t> all = audioBitrates(2);
            const auto mono = [](std::int32_t kbits) { return layer2BitrateAllowed(kbits, 1); };
            const std::int32_t lowest = *std::ranges::find_if(all, mono);
            // Reverse iterators, not views::reverse: clang 14 cannot take libstdc++ 12's view.
            const std::int32_t highest = *std::find_if(all.rbegin(), all.rend(), mono);
            fail(ExitCode::Usage,
                 format("選項 -a 的值 {}：Layer II 單聲道只允許 {} 到 {} kbit/s；請降低 -a 或加上 "
                        "-j 以立體聲編碼。",
                        options.audioKbits, lowest, highest),
                 format("option -a {}: Layer II mono allows {} to {} kbit/s only; lower -a or add "
                        "-j for stereo.",
                        options.audioKbits, lowest, highest));
        }
        const Message stereo = layer2Bitrates(2);
        fail(ExitCode::Usage,
             format("選項 -a 的值 {}：Layer II 立體聲只允許 {} kbit/s。", options.audioKbits,
                    stereo.chinese),
             format("option -a {}: Layer II stereo allows {} kbit/s only.", options.audioKbits,
                    stereo.english));
    }
    plan.audioConfig = {options.audioLayer, mpegSampleRate(input.sampleRate), channels,
                        options.audioKbits};
    if (auto problem = audioConfigProblem(plan.audioConfig)) {
        fail(ExitCode::Usage,
             format("選項 -l {} -a {}：{}", options.audioLayer, options.audioKbits,
                    problem->chinese),
             format("options -l {} -a {}: {}", options.audioLayer, options.audioKbits,
                    problem->english));
    }
}

void planRates(Plan& plan, const Options& options) {
    if (options.videoCd) {
        plan.output = OutputKind::VideoCd;
        plan.videoBitrate = plan.videoMaxRate = plan.videoMinRate = kVideoCdVideoBits;
        plan.vbvBufferBits = kVideoCdVbvBits;
        plan.maxVbvUse = static_cast<float>(kMaxVbvUse);
        plan.encoderThreads = kVideoCdEncoderThreads;
        plan.gopSize = plan.frameRateCode == kPalRateCode ? kVideoCdPalGop : kVideoCdNtscGop;
        plan.bFrames = kVideoCdBFrames;
        plan.bQuantFactor = kVideoCdBQuantFactor;
        plan.muxer = "vcd";
        plan.packetSize = kVideoCdPacketSize;
        plan.preloadMicros = kVideoCdPreloadMicros;
        return;
    }
    const std::int64_t total = static_cast<std::int64_t>(options.systemKbits) * 1000;
    if (options.videoOnly) {
        plan.output = OutputKind::VideoOnly;
        plan.muxer = "mpeg1video";
        plan.videoBitrate = total;
    } else {
        plan.output = OutputKind::System;
        plan.muxer = "mpeg";
        plan.muxRate = total;
        plan.videoBitrate =
            static_cast<std::int64_t>(static_cast<double>(total) * videoShareOfRate(options)) -
            audioBits(plan);
        if (plan.videoBitrate < kMinVideoBits) {
            fail(
                ExitCode::Usage,
                format("選項 -s 的值 {} 太小：扣除音訊 {} kbit/s 與封包開銷後，視訊不到 {} kbit/s；"
                       "請提高 -s 或降低 -a。",
                       options.systemKbits, audioBits(plan) / 1000, kMinVideoBits / 1000),
                format("option -s {} is too small: after {} kbit/s of audio and packet overhead "
                       "less than {} kbit/s is left for video; raise -s or lower -a.",
                       options.systemKbits, audioBits(plan) / 1000, kMinVideoBits / 1000));
        }
    }
    // The header counts in units of 400 bit/s; never promise more than the mux can carry.
    plan.videoBitrate -= plan.videoBitrate % 400;
    plan.videoMaxRate = plan.videoBitrate;
    plan.vbvBufferBits = options.vbvUnits * kVbvUnitBits;
    if (options.vbvUnits == 0) {
        // Our own size: the constrained-parameters buffer, or a fixed share of a second at
        // higher rates. libavcodec's own default (1.8 Mbit) outgrows what low mux rates deliver.
        // Large pictures need room for their first pictures whatever the rate.
        const double bits =
            std::max(plan.videoBitrate * kAutoVbvSeconds,
                     static_cast<double>(intraPictureBits(plan, kAutoVbvBitsPerMacroblock)));
        const int units =
            std::max(kDefaultVbvUnits, static_cast<int>(std::ceil(bits / kVbvUnitBits)));
        plan.vbvBufferBits = std::min(units, kVbvUnitsMax) * kVbvUnitBits;
    }
    const double frameBits = plan.videoBitrate / av_q2d(plan.frameRate);
    if (options.vbvUnits > 0 && plan.vbvBufferBits < kMinVbvFrames * frameBits) {
        const int minimum = static_cast<int>(std::ceil(kMinVbvFrames * frameBits / kVbvUnitBits));
        fail(ExitCode::Usage,
             format("選項 -y 的值 {} 太小：視訊 {} kbit/s、{} fps 至少需要 {}（或 0 自動）。",
                    options.vbvUnits, plan.videoBitrate / 1000, rateText(plan.frameRate), minimum),
             format("option -y {} is too small: video at {} kbit/s and {} fps needs at least {} "
                    "(or 0 for automatic).",
                    options.vbvUnits, plan.videoBitrate / 1000, rateText(plan.frameRate), minimum));
    }
    const double reserve =
        kReservedIntraPictures *
        static_cast<double>(intraPictureBits(plan, kCoarsestIntraBitsPerMacroblock)) /
        plan.vbvBufferBits;
    plan.maxVbvUse = static_cast<float>(std::clamp(1.0 - reserve, kMinVbvUse, kMaxVbvUse));
    plan.gopSize = kSystemGop;
    plan.bFrames = kSystemBFrames;
    plan.encoderThreads = macroblocks(plan) <= kOneThreadMacroblocks ? 1 : kLargePictureThreads;
}

// Even at the coarsest quantiser an I-picture needs a minimum of bits per macroblock: a buffer
// or a rate that cannot carry one makes every I-picture late, so it is refused up front.
void checkPictureFits(const Plan& plan, const Options& options) {
    if (options.videoCd) {
        return; // a Video CD's picture is small and fixed
    }
    const std::int64_t intraBits = intraPictureBits(plan, kCoarsestIntraBitsPerMacroblock);
    const int minimumUnits =
        static_cast<int>(std::ceil(intraBits / kInitialBufferFullness / kVbvUnitBits));
    if (options.vbvUnits > 0 && options.vbvUnits < minimumUnits) {
        fail(ExitCode::Usage,
             format("選項 -y 的值 {} 太小：{}×{} 的 I 畫面即使用最粗的量化也需要至少 {}（或 0 "
                    "自動）。",
                    options.vbvUnits, plan.width, plan.height, minimumUnits),
             format("option -y {} is too small: an I-picture of {}x{} needs at least {} even at "
                    "the coarsest quantiser (or 0 for automatic).",
                    options.vbvUnits, plan.width, plan.height, minimumUnits));
    }
    // One I-picture per GOP must fit into what the rate delivers during that GOP.
    const double gopSeconds = plan.gopSize / av_q2d(plan.frameRate);
    if (static_cast<double>(plan.videoBitrate) * gopSeconds < static_cast<double>(intraBits)) {
        const double neededVideo = intraBits / gopSeconds;
        const int minimumKbits =
            static_cast<int>(std::ceil((neededVideo + static_cast<double>(audioBits(plan))) /
                                       videoShareOfRate(options) / 1000));
        fail(ExitCode::Usage,
             format("選項 -s 的值 {} 太小：{}×{} 的畫面即使用最粗的量化也需要至少 {}；請提高 "
                    "-s 或用 -c 裁小畫面。",
                    options.systemKbits, plan.width, plan.height, minimumKbits),
             format("option -s {} is too small: {}x{} pictures need at least {} even at the "
                    "coarsest quantiser; raise -s or clip with -c.",
                    options.systemKbits, plan.width, plan.height, minimumKbits));
    }
}

using Settings = decltype(MotionLevel::settings);

QuantMatrix flatIntraMatrix() {
    QuantMatrix matrix = flatMatrix(kFlatWeight);
    matrix[0] = kIntraDcWeight;
    return matrix;
}

// A motion search level's settings: those of the level it builds on, some changed or added.
Settings with(Settings base, const Settings& changes) {
    for (const auto& change : changes) {
        const auto same = std::ranges::find(base, change.first, &Settings::value_type::first);
        if (same != base.end()) {
            same->second = change.second;
        } else {
            base.push_back(change);
        }
    }
    return base;
}

} // namespace

const std::vector<MotionLevel>& motionLevels(OutputKind output) {
    // Chosen with the quality lab on real footage (docs/video-cd-encoding.md, Motion search
    // levels), each level gaining over the one below at more CPU. SATD (cmp/subcmp)
    // judges motion vectors nearer to what the DCT then codes; trellis quantisation is the
    // largest single gain and the largest cost. Each level is written as the one it builds on.
    static const Settings simple{{"motion_est", "epzs"}, {"mbd", "simple"}};
    static const Settings simpleSatd = with(simple, {{"cmp", "satd"}, {"subcmp", "satd"}});
    // System streams: BD-rate against the ffmpeg tool with -bf 2 over a ladder of rates, level 0
    // at about the CPU of the tool with its defaults. SATD for the macroblock type is the cheapest
    // gain; trellis quantisation the largest; SATD for the vectors the next; past those a wider
    // search and rate-distortion decisions gain little (docs/video-cd-encoding.md, System
    // streams).
    static const std::vector<MotionLevel> systemLevels = [] {
        const Settings typedBySatd = with(simple, {{"mbcmp", "satd"}});
        const Settings level1 = with(typedBySatd, {{"trellis", "1"}});
        const Settings level2 = with(level1, {{"cmp", "satd"}, {"subcmp", "satd"}});
        const Settings level3 = with(level2, {{"dia_size", "4"}, {"last_pred", "3"}});
        return std::vector<MotionLevel>{
            {0, with(typedBySatd, {{"bidir_refine", "0"}})},
            {1, level1},
            {2, level2},
            {3, level3},
            {4, with(level3, {{"mbd", "rd"}, {"mpv_flags", "+mv0+cbp_rd"}})}};
    }();
    // Video CDs: PSNR-Y at their fixed rate. Above level 0 (whose CPU is held to the ffmpeg
    // tool's) SATD judges the vectors and macroblock types: the SAD search lost up to 0.4 dB on
    // fades. Trellis is the largest single gain and cost. Without it, a flat intra matrix keeps
    // detail at a Video CD's fine quantisers; with it, the flat matrix clipped saturated colour
    // (docs/video-cd-encoding.md, Motion search levels, The intra matrix). Level 4 searches
    // wider than EPZS's small diamond: a dia_size from 513 to 768 selects libavcodec's hexagon
    // search of radius dia_size - 512. Radius 2 gained what the uneven multi-hexagon search did
    // at less CPU, and lost less than wider diamonds and hexagons on any one clip;
    // rate-distortion macroblock types lost on films whose pictures repeat.
    static const std::vector<MotionLevel> videoCdLevels = [] {
        const Settings level0 = with(simple, {{"bidir_refine", "0"}});
        const Settings level1 = with(simpleSatd, {{"mbcmp", "satd"}});
        const Settings level3 = with(level1, {{"trellis", "1"}});
        return std::vector<MotionLevel>{{0, level0, true},
                                        {1, level1, true},
                                        {2, with(level3, {{"bidir_refine", "0"}})},
                                        {3, level3},
                                        {4, with(level3, {{"dia_size", "514"}})}};
    }();
    return output == OutputKind::VideoCd ? videoCdLevels : systemLevels;
}

int mpegSampleRate(int sourceRate) {
    constexpr std::array<int, 3> kRates{32000, 44100, 48000};
    if (std::ranges::find(kRates, sourceRate) != kRates.end()) {
        return sourceRate;
    }
    if (sourceRate > 0 && sourceRate % 11025 == 0) {
        return 44100; // same family: resampling by a whole ratio
    }
    int best = 44100;
    for (int rate : kRates) {
        if (std::abs(rate - sourceRate) < std::abs(best - sourceRate)) {
            best = rate;
        }
    }
    return best;
}

Plan makePlan(const Options& options, const EncoderParameters& parameters, const InputInfo& input) {
    Plan plan;
    plan.motionLevel = options.motionLevel;
    planFrameRate(plan, options, parameters, input);
    planPicture(plan, options, input);
    noteOrientation(plan, input);
    planColour(plan, input);
    planAudio(plan, options, input);
    planRates(plan, options);
    plan.parameters = parameters;
    if (parameters.tvSystem && plan.output != OutputKind::VideoCd) {
        plan.notes.push_back({"參數檔的 tv_system 只用於 Video CD（-v），這次不用。",
                              "the parameter file's tv_system applies to Video CDs (-v) only; "
                              "not used here."});
    }
    if (!plan.parameters.intraMatrix &&
        motionLevels(plan.output).at(plan.motionLevel).flatIntraMatrix) {
        plan.parameters.intraMatrix = flatIntraMatrix();
    }
    if (parameters.gopSize) {
        plan.gopSize = *parameters.gopSize;
    }
    if (parameters.bFrames) {
        plan.bFrames = *parameters.bFrames;
    }
    if (plan.output == OutputKind::VideoCd && plan.bFrames > 0) {
        // Open GOPs, which B-pictures cost least in, cannot begin a disc; a few clean ones can.
        const double pictures = kCleanStartSeconds * av_q2d(plan.frameRate);
        plan.cleanStartPictures =
            plan.gopSize * std::max(1, static_cast<int>(std::lround(pictures / plan.gopSize)));
    }
    // A Video CD's rate is fixed, so easy content has bits to spare for a finer quantiser; the
    // parameter file's qmin is the user's own floor.
    plan.quantiserFloorFollowsContent = plan.output == OutputKind::VideoCd && !parameters.qmin;
    checkPictureFits(plan, options);
    plan.estimatedFrames =
        static_cast<std::int64_t>(std::llround(input.durationSeconds * av_q2d(plan.frameRate)));
    return plan;
}

} // namespace velmora::encoder
