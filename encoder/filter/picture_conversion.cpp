#include "encoder/filter/picture_conversion.h"

#include "encoder/errors.h"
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

} // namespace

PictureConversion::PictureConversion(const Plan& plan, int sourceWidth, int sourceHeight)
    : plan_(plan), sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {}

av::Frame PictureConversion::convert(const AVFrame* source) {
    av::Frame cropped(av_frame_clone(source));
    if (!cropped) {
        throw std::bad_alloc();
    }
    Rect crop = plan_.crop;
    if (source->width != sourceWidth_ || source->height != sourceHeight_) {
        crop = {0, 0, source->width, source->height}; // size changed mid-stream
    }
    cropped->crop_left = crop.x;
    cropped->crop_top = crop.y;
    cropped->crop_right = source->width - crop.x - crop.width;
    cropped->crop_bottom = source->height - crop.y - crop.height;
    av_frame_apply_cropping(cropped.get(), AV_FRAME_CROP_UNALIGNED);
    const Rect whole{0, 0, plan_.width, plan_.height};
    const bool direct = cropped->format == AV_PIX_FMT_YUV420P && plan_.picture == whole &&
                        cropped->width == plan_.width && cropped->height == plan_.height;
    if (direct) {
        return cropped;
    }
    const auto pixelFormat = static_cast<AVPixelFormat>(cropped->format);
    const Rect& area = plan_.picture;
    sws_.reset(sws_getCachedContext(sws_.release(), cropped->width, cropped->height, pixelFormat,
                                    area.width, area.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr));
    if (!sws_) {
        fail(ExitCode::Encode, format("無法轉換畫面格式 {}。", av_get_pix_fmt_name(pixelFormat)),
             format("cannot convert the picture format {}.", av_get_pix_fmt_name(pixelFormat)));
    }
    av::Frame scaled = yuvFrame(area.width, area.height);
    sws_scale(sws_.get(), cropped->data, cropped->linesize, 0, cropped->height, scaled->data,
              scaled->linesize);
    if (area == whole) {
        return scaled;
    }
    // The scaler may write past its width up to its alignment, so the picture goes into its
    // own frame and only its pixels are copied between the black bars.
    av::Frame boxed = yuvFrame(plan_.width, plan_.height);
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int rows = AV_CEIL_RSHIFT(plan_.height, shift);
        std::memset(boxed->data[plane], plane == 0 ? kBlackLuma : kBlackChroma,
                    static_cast<std::size_t>(boxed->linesize[plane]) * rows);
        av_image_copy_plane(boxed->data[plane] + (area.y >> shift) * boxed->linesize[plane] +
                                (area.x >> shift),
                            boxed->linesize[plane], scaled->data[plane], scaled->linesize[plane],
                            AV_CEIL_RSHIFT(area.width, shift), AV_CEIL_RSHIFT(area.height, shift));
    }
    return boxed;
}

} // namespace velmora::encoder
