#pragma once

// The few loops that carry the encoder get a second build for AVX2 machines, picked when the
// program loads; elsewhere, and under the sanitizers, the baseline build alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
#define VELMORA_LAYER1_HOT_PATH __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VELMORA_LAYER1_HOT_PATH
#endif
