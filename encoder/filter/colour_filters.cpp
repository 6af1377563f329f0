#include "encoder/filter/colour_filters.h"

#include "encoder/libav/errors.h"
#include "encoder/libav/filter_library.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <new>

namespace velmora::encoder {
namespace {

const Message kStep{"對應畫面色彩", "mapping the picture's colours"};

struct InOutDeleter {
    void operator()(AVFilterInOut* io) const { av::lavfi().avfilter_inout_free(&io); }
};
using InOut = std::unique_ptr<AVFilterInOut, InOutDeleter>;

InOut endpoint(const char* name, AVFilterContext* filter) {
    InOut io(av::lavfi().avfilter_inout_alloc());
    if (!io) {
        throw std::bad_alloc();
    }
    io->name = av_strdup(name);
    io->filter_ctx = filter;
    return io;
}

} // namespace

void ColourFilters::build(const AVFrame* picture) {
    const av::FilterLibrary& lavfi = av::lavfi();
    graph_.reset(lavfi.avfilter_graph_alloc());
    if (!graph_) {
        throw std::bad_alloc();
    }
    graph_->nb_threads = 1; // the reading thread's share of the machine
    const AVRational aspect =
        picture->sample_aspect_ratio.num > 0 ? picture->sample_aspect_ratio : AVRational{1, 1};
    const std::string args =
        format("video_size={}x{}:pix_fmt={}:time_base=1/90000:pixel_aspect={}/{}", picture->width,
               picture->height, picture->format, aspect.num, aspect.den);
    av::checkEncoding(lavfi.avfilter_graph_create_filter(&source_,
                                                         lavfi.avfilter_get_by_name("buffer"), "in",
                                                         args.c_str(), nullptr, graph_.get()),
                      kStep);
    av::checkEncoding(lavfi.avfilter_graph_create_filter(&sink_,
                                                         lavfi.avfilter_get_by_name("buffersink"),
                                                         "out", nullptr, nullptr, graph_.get()),
                      kStep);
    // The description's open input is fed by "in", its open output feeds "out".
    InOut outputs = endpoint("in", source_);
    InOut inputs = endpoint("out", sink_);
    AVFilterInOut* openInputs = inputs.release();
    AVFilterInOut* openOutputs = outputs.release();
    const int parsed = lavfi.avfilter_graph_parse_ptr(graph_.get(), description_.c_str(),
                                                      &openInputs, &openOutputs, nullptr);
    lavfi.avfilter_inout_free(&openInputs);
    lavfi.avfilter_inout_free(&openOutputs);
    av::checkEncoding(parsed, kStep);
    av::checkEncoding(lavfi.avfilter_graph_config(graph_.get(), nullptr), kStep);
    width_ = picture->width;
    height_ = picture->height;
    format_ = picture->format;
}

av::Frame ColourFilters::apply(const AVFrame* picture) {
    const av::FilterLibrary& lavfi = av::lavfi();
    if (!graph_ || picture->width != width_ || picture->height != height_ ||
        picture->format != format_) {
        build(picture);
    }
    av::Frame in(av_frame_clone(picture));
    if (!in) {
        throw std::bad_alloc();
    }
    av::checkEncoding(lavfi.av_buffersrc_add_frame(source_, in.get()), kStep);
    av::Frame out = av::makeFrame();
    av::checkEncoding(lavfi.av_buffersink_get_frame(sink_, out.get()), kStep);
    return out;
}

} // namespace velmora::encoder
