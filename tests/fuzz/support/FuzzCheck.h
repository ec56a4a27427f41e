// What every fuzz target includes: the entry point both drivers call (libFuzzer's
// and the mutation replay of the normal build), and a check that ends the run
// loudly when a property of the code under test breaks. A broken property counts
// as a crash: the input that broke it is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

#define FUZZ_CHECK(condition)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (! (condition))                                                                         \
        {                                                                                          \
            std::fprintf (stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
