#pragma once

#include <cstdlib>

namespace velmora::test {

// A broken property must end the run, so libFuzzer keeps the input that broke it.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace velmora::test
