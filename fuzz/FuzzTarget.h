#pragma once

// What every fuzz target here shares: libFuzzer's entry points and FUZZ_CHECK.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

/** A check inside a fuzz target: when it does not hold, the input is a crash
    (libFuzzer saves it as crash-<sha1> and stops). */
#define FUZZ_CHECK(condition)                                                             \
    do                                                                                    \
    {                                                                                     \
        if (! (condition))                                                                \
        {                                                                                 \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)
