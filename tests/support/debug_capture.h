// Captures what the panel system writes to its debug channel, in the test
// process itself: on Windows the Windows debug output (OutputDebugStringA),
// elsewhere standard error, which stands in for it there.
#pragma once

#include <string>

namespace vorn::test {

// Capturing starts when the object is made and ends with take() or with the
// object. One capture at a time, on the thread that writes.
class DebugCapture {
  public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Ends the capture and gives everything written since it began.
    std::string take();

  private:
    void stop();

    bool capturing_;
    std::string written_;
#if defined(_WIN32)
    void* handler_;
#endif
};

}  // namespace vorn::test
