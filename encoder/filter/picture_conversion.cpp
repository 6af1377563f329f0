#include "encoder/filter/picture_conversion.h"

#include "encoder/errors.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <new>

namespace velmora::encoder {
namespace {

constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kBlackChroma = 128;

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
    av::Frame scaled = av::makeFrame();
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = plan_.width;
    scaled->height = plan_.height;
    if (const int rc = av_frame_get_buffer(scaled.get(), 0); rc < 0) {
        throw std::bad_alloc();
    }
    const Rect& area = plan_.picture;
    if (area != whole) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? plan_.height : plan_.height / 2;
            std::memset(scaled->data[plane], plane == 0 ? kBlackLuma : kBlackChroma,
                        static_cast<std::size_t>(scaled->linesize[plane]) * rows);
        }
    }
    const auto pixelFormat = static_cast<AVPixelFormat>(cropped->format);
    sws_.reset(sws_getCachedContext(sws_.release(), cropped->width, cropped->height, pixelFormat,
                                    area.width, area.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr));
    if (!sws_) {
        fail(ExitCode::Encode, format("無法轉換畫面格式 {}。", av_get_pix_fmt_name(pixelFormat)),
             format("cannot convert the picture format {}.", av_get_pix_fmt_name(pixelFormat)));
    }
    std::uint8_t* target[4] = {scaled->data[0] + area.y * scaled->linesize[0] + area.x,
                               scaled->data[1] + area.y / 2 * scaled->linesize[1] + area.x / 2,
                               scaled->data[2] + area.y / 2 * scaled->linesize[2] + area.x / 2,
                               nullptr};
    sws_scale(sws_.get(), cropped->data, cropped->linesize, 0, cropped->height, target,
              scaled->linesize);
    return scaled;
}

} // namespace velmora::encoder
