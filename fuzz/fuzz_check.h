// The one way a fuzz target reports a broken property: it names the check
// and stops the process, which the fuzzer and the replay both count as a
// finding.
#pragma once

#include <cstdio>
#include <cstdlib>

#define VORN_FUZZ_CHECK(condition)                                                             \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
