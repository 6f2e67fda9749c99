#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: say which one and abort, so that libFuzzer keeps
// the input as a crash artifact and the run fails.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

#define FUZZ_FAIL(message)                                                \
    do {                                                                  \
        std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, message); \
        std::abort();                                                     \
    } while (false)
