// Whether the test runs under valgrind's memcheck, which reports a touch of
// guarded host memory as an error of its own: a test that makes a panel
// touch it on purpose uses checked host memory there.
#pragma once

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace vorn::test {

inline bool underMemoryChecker() {
#if defined(RUNNING_ON_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

}  // namespace vorn::test
