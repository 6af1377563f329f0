#include "encoder/filter/picture_conversion.h"

#include "encoder/errors.h"
#include "encoder/filter/orientation.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <new>

namespace velmora::encoder {
namespace {

constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kBlackChroma = 128;
constexpr int kHdLines = 720;
constexpr int kUnitContrast = 1 << 16;

av::Frame yuvFrame(int width, int height) {
    av::Frame frame = av::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw std::bad_alloc();
    }
    return frame;
}

bool fullRange(const AVFrame& picture) {
    switch (picture.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return picture.color_range == AVCOL_RANGE_JPEG;
    }
}

} // namespace

int sourceColourMatrix(AVColorSpace tag, int storedLines) {
    switch (tag) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return storedLines >= kHdLines ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

PictureConversion::PictureConversion(const Plan& plan, int sourceWidth, int sourceHeight)
    : plan_(plan), sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {
    if (!plan.colourFilters.empty()) {
        colourFilters_.emplace(plan.colourFilters);
    }
}

av::Frame PictureConversion::convert(const AVFrame* source) {
    av::Frame cropped(av_frame_clone(source));
    if (!cropped) {
        throw std::bad_alloc();
    }
    const Orientation orientation = plan_.orientation;
    const Size stored{source->width, source->height};
    Rect crop =
        storedRect(plan_.crop, shownSize({sourceWidth_, sourceHeight_}, orientation), orientation);
    if (source->width != sourceWidth_ || source->height != sourceHeight_) {
        crop = {0, 0, source->width, source->height}; // size changed mid-stream
    }
    cropped->crop_left = crop.x;
    cropped->crop_top = crop.y;
    cropped->crop_right = source->width - crop.x - crop.width;
    cropped->crop_bottom = source->height - crop.y - crop.height;
    av_frame_apply_cropping(cropped.get(), AV_FRAME_CROP_UNALIGNED);
    if (colourFilters_) {
        cropped = colourFilters_->apply(cropped.get());
    }
    const int matrix = sourceColourMatrix(cropped->colorspace, stored.height);
    const bool sourceFull = fullRange(*cropped);
    const Rect whole{0, 0, plan_.width, plan_.height};
    const bool upright = orientation == Orientation{};
    const bool direct = cropped->format == AV_PIX_FMT_YUV420P && matrix == SWS_CS_ITU601 &&
                        !sourceFull && upright && plan_.picture == whole &&
                        cropped->width == plan_.width && cropped->height == plan_.height;
    if (direct) {
        return cropped;
    }
    // The picture is scaled as stored and turned after, on the fewest pixels.
    const Rect& area = plan_.picture;
    const Size scaledSize = shownSize({area.width, area.height}, orientation);
    const auto pixelFormat = static_cast<AVPixelFormat>(cropped->format);
    // Another matrix goes through RGB, rounding twice: accurate rounding keeps red within a level.
    const int flags = SWS_BICUBIC | (matrix != SWS_CS_ITU601 ? SWS_ACCURATE_RND : 0);
    sws_.reset(sws_getCachedContext(sws_.release(), cropped->width, cropped->height, pixelFormat,
                                    scaledSize.width, scaledSize.height, AV_PIX_FMT_YUV420P, flags,
                                    nullptr, nullptr, nullptr));
    // MPEG-1 has no colour description: players decode it with BT.601, so every picture is
    // written in it whatever its source used; full range becomes studio range as before.
    if (!sws_ || sws_setColorspaceDetails(sws_.get(), sws_getCoefficients(matrix),
                                          sourceFull ? 1 : 0, sws_getCoefficients(SWS_CS_ITU601), 0,
                                          0, kUnitContrast, kUnitContrast) < 0) {
        fail(ExitCode::Encode, format("無法轉換畫面格式 {}。", av_get_pix_fmt_name(pixelFormat)),
             format("cannot convert the picture format {}.", av_get_pix_fmt_name(pixelFormat)));
    }
    av::Frame scaled = yuvFrame(scaledSize.width, scaledSize.height);
    sws_scale(sws_.get(), cropped->data, cropped->linesize, 0, cropped->height, scaled->data,
              scaled->linesize);
    if (area == whole && upright) {
        return scaled;
    }
    // The scaler may write past its width up to its alignment, so the picture goes into its
    // own frame and only its pixels are copied between the black bars.
    av::Frame boxed = yuvFrame(plan_.width, plan_.height);
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int rows = AV_CEIL_RSHIFT(plan_.height, shift);
        if (area != whole) {
            std::memset(boxed->data[plane], plane == 0 ? kBlackLuma : kBlackChroma,
                        static_cast<std::size_t>(boxed->linesize[plane]) * rows);
        }
        std::uint8_t* to =
            boxed->data[plane] + (area.y >> shift) * boxed->linesize[plane] + (area.x >> shift);
        const Size planeSize{AV_CEIL_RSHIFT(scaledSize.width, shift),
                             AV_CEIL_RSHIFT(scaledSize.height, shift)};
        orientPlane(scaled->data[plane], scaled->linesize[plane], planeSize, to,
                    boxed->linesize[plane], orientation);
    }
    return boxed;
}

} // namespace velmora::encoder
