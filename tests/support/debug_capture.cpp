#include "debug_capture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <gtest/gtest.h>
#endif

namespace vorn::test {

#if defined(_WIN32)

namespace {

// The text of the capture that is running, if any.
std::string* activeCapture = nullptr;

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length
// (NUL included) and address, for a debugger to pick up; a vectored handler
// sees it before anyone else. It only reads and lets the exception go on,
// so OutputDebugStringA ends as it would without the capture.
LONG CALLBACK readDebugOutput(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (activeCapture != nullptr && record->ExceptionCode == DBG_PRINTEXCEPTION_C &&
        record->NumberParameters >= 2) {
        const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
        const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        if (text != nullptr && length > 0) {
            activeCapture->append(text, length - 1);
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugCapture::DebugCapture() : capturing_(true) {
    activeCapture = &written_;
    handler_ = AddVectoredExceptionHandler(1, readDebugOutput);
}

void DebugCapture::stop() {
    if (!capturing_) {
        return;
    }
    capturing_ = false;
    if (handler_ != nullptr) {
        RemoveVectoredExceptionHandler(handler_);
    }
    activeCapture = nullptr;
}

#else

DebugCapture::DebugCapture() : capturing_(true) {
    ::testing::internal::CaptureStderr();
}

void DebugCapture::stop() {
    if (!capturing_) {
        return;
    }
    capturing_ = false;
    written_ = ::testing::internal::GetCapturedStderr();
}

#endif

DebugCapture::~DebugCapture() {
    stop();
}

std::string DebugCapture::take() {
    stop();
    return written_;
}

}  // namespace vorn::test
