// The checks of the clang-cl build. Its programs have no C++ library of
// their object layout beyond the headers (GoogleTest needs one), so each is
// a plain program: every failed check prints its place and what differed,
// and the program exits 1 when any check failed.
#pragma once

#include <cstdio>
#include <cstring>

namespace vorn::check {

inline int failures = 0;

inline void fail(const char* file, int line, const char* what) {
    ++failures;
    std::printf("%s:%d: check failed: %s\n", file, line, what);
}

inline void compareTexts(const char* actual, const char* expected, const char* file, int line,
                         const char* what) {
    if (actual == nullptr || std::strcmp(actual, expected) != 0) {
        ++failures;
        std::printf("%s:%d: check failed: %s\n  actual:   \"%s\"\n  expected: \"%s\"\n", file, line,
                    what, actual == nullptr ? "(null)" : actual, expected);
    }
}

inline void compareNumbers(long long actual, long long expected, const char* file, int line,
                           const char* what) {
    if (actual != expected) {
        ++failures;
        std::printf("%s:%d: check failed: %s\n  actual:   %lld\n  expected: %lld\n", file, line,
                    what, actual, expected);
    }
}

// The program's exit code, after a last line that names it and its result.
inline int finish(const char* program) {
    if (failures == 0) {
        std::printf("%s: every check passed\n", program);
        return 0;
    }
    std::printf("%s: %d checks failed\n", program, failures);
    return 1;
}

}  // namespace vorn::check

#define VORN_CHECK(condition)                                    \
    do {                                                         \
        if (!(condition)) {                                      \
            ::vorn::check::fail(__FILE__, __LINE__, #condition); \
        }                                                        \
    } while (false)
#define VORN_CHECK_TEXT(actual, expected) \
    ::vorn::check::compareTexts((actual), (expected), __FILE__, __LINE__, #actual)
#define VORN_CHECK_NUMBER(actual, expected) \
    ::vorn::check::compareNumbers((actual), (expected), __FILE__, __LINE__, #actual)
