/*
 * Builds the text from the system's own thread number and, off Windows, adds the thread's name in
 * quotes.
 */
#include "host/calling_thread.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vorn::panelhost {

std::string callingThread() {
#if defined(_WIN32)
    return "thread " + std::to_string(GetCurrentThreadId());
#else
    std::string text = "thread " + std::to_string(static_cast<long>(syscall(SYS_gettid)));
    char name[64] = {};
    // A failed lookup or an empty name leaves the number to stand alone.
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0') {
        text += std::string(" \"") + name + "\"";
    }
    return text;
#endif
}

}  // namespace vorn::panelhost
