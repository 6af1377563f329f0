#pragma once

#include <cstdint> // libavutil needs UINT64_C in C++

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace velmora::encoder::av {

// The libavfilter calls the encoder makes; each becomes a member of FilterLibrary.
#define VELMORA_FILTER_CALLS(X)                                                                    \
    X(avfilter_version)                                                                            \
    X(avfilter_get_by_name)                                                                        \
    X(avfilter_graph_alloc)                                                                        \
    X(avfilter_graph_alloc_filter)                                                                 \
    X(avfilter_graph_create_filter)                                                                \
    X(avfilter_graph_parse_ptr)                                                                    \
    X(avfilter_graph_config)                                                                       \
    X(avfilter_graph_free)                                                                         \
    X(avfilter_init_str)                                                                           \
    X(avfilter_init_dict)                                                                          \
    X(avfilter_link)                                                                               \
    X(avfilter_inout_alloc)                                                                        \
    X(avfilter_inout_free)                                                                         \
    X(av_buffersrc_add_frame)                                                                      \
    X(av_buffersrc_add_frame_flags)                                                                \
    X(av_buffersink_get_frame)

// libavfilter pulls in some thirty libraries beyond the other FFmpeg libraries', 14 ms of CPU at
// every start, about a tenth of a short Video CD run; only HDR sources, burned-in subtitles and
// disc menus filter, so the library is opened when one of them first asks (docs/benchmarks.md,
// "Start-up of velmora1").
struct FilterLibrary {
#define VELMORA_FILTER_MEMBER(name) decltype(&::name) name = nullptr;
    VELMORA_FILTER_CALLS(VELMORA_FILTER_MEMBER)
#undef VELMORA_FILTER_MEMBER
};

// Opens the library of that name and finds every call in it; throws EncoderError (Encode) when
// it cannot.
FilterLibrary openFilterLibrary(const char* soname);

// The installed library, opened on the first call; throws EncoderError (Encode) when it cannot be
// opened or is not the version the encoder was built against.
const FilterLibrary& lavfi();

} // namespace velmora::encoder::av
