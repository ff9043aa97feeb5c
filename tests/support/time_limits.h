// The time a wait of a C++ test may take: a base time multiplied by
// VORN_TEST_TIME_SCALE, how many times slower than a plain build the
// programs under test run (10 under valgrind, 3 with the sanitizers, 1 when
// it is not set), as time_limits.py gives it to the Python tests.
#pragma once

#include <chrono>
#include <cstdlib>

namespace vorn::test {

inline double timeScale() {
    const char* text = std::getenv("VORN_TEST_TIME_SCALE");
    const double scale = text != nullptr ? std::atof(text) : 0.0;
    return scale > 0 ? scale : 1.0;
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds base) {
    return std::chrono::milliseconds(static_cast<long long>(base.count() * timeScale()));
}

}  // namespace vorn::test
