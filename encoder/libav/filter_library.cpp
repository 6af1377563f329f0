#include "encoder/libav/filter_library.h"

#include "encoder/errors.h"
#include "encoder/text_format.h"

#include <dlfcn.h>

namespace velmora::encoder::av {
namespace {

[[noreturn]] void failOpening(const char* soname, const std::string& chinese,
                              const std::string& english) {
    fail(ExitCode::Encode, format("無法載入 FFmpeg 的濾鏡程式庫 {}：{}", soname, chinese),
         format("cannot load FFmpeg's filter library {}: {}", soname, english));
}

} // namespace

FilterLibrary openFilterLibrary(const char* soname) {
    // Never closed: filter graphs may live until the process ends.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const std::string why = dlerror();
        failOpening(soname, why, why);
    }
    FilterLibrary library;
#define VELMORA_FILTER_LOOKUP(name)                                                                \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                      \
    if (library.name == nullptr) {                                                                 \
        failOpening(soname, "缺少 " #name, "no " #name);                                           \
    }
    VELMORA_FILTER_CALLS(VELMORA_FILTER_LOOKUP)
#undef VELMORA_FILTER_LOOKUP
    // The structures the encoder fills are laid out as its headers say only within one major.
    if (AV_VERSION_MAJOR(library.avfilter_version()) != LIBAVFILTER_VERSION_MAJOR) {
        const unsigned found = AV_VERSION_MAJOR(library.avfilter_version());
        failOpening(soname, format("版本 {}，應為 {}", found, LIBAVFILTER_VERSION_MAJOR),
                    format("version {}, expected {}", found, LIBAVFILTER_VERSION_MAJOR));
    }
    return library;
}

const FilterLibrary& lavfi() {
    static const FilterLibrary library =
        openFilterLibrary("libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR));
    return library;
}

} // namespace velmora::encoder::av
