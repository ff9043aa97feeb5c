/*
 * Runs this same program again as a child process and tells how it ended: with an exit code, by a
 * crash or past its time limit. runSelf finds the program's own file, starts it with the given
 * arguments, waits and sorts the outcome into a ChildResult; where the child cannot be started,
 * only the description is filled in. prepareChildProcess acts on the process that calls it, making
 * a crash there end it without dialogs or core files. Windows and POSIX each have their own
 * version of both.
 */
#include "child_process.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

extern char** environ;
#endif

namespace vorn::host {

#if defined(_WIN32)

namespace {

// One argument quoted so that the child's command-line parser gives it back
// unchanged.
std::string quotedArgument(const std::string& argument) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        // Backslashes are held back until the next character is known, as they are special only
        // before a quote.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each held backslash is doubled and one more escapes the quote: one backslash and a
            // quote become three backslashes and a quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Doubled because the closing quote follows: an argument with a space that ends in one
    // backslash gets two there, and the quote still closes it.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

LONG WINAPI endOnUnhandledException(EXCEPTION_POINTERS* exception) {
    // The exception code becomes the exit code, which the parent reads.
    ExitProcess(exception->ExceptionRecord->ExceptionCode);
}

}  // namespace

void prepareChildProcess() {
    // An error box would wait for a user and keep the child alive until the parent's time limit.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnUnhandledException);
}

ChildResult runSelf(const std::vector<std::string>& arguments, int timeoutSeconds) {
    ChildResult result;
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A length of MAX_PATH means that the path was cut short.
    if (length == 0 || length >= MAX_PATH) {
        result.description = "cannot find this program's own file";
        return result;
    }
    std::string commandLine = quotedArgument(program);
    for (const std::string& argument : arguments) {
        commandLine += " " + quotedArgument(argument);
    }
    // Output still buffered here would otherwise appear after the child's, which goes to the same
    // streams.
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        result.description =
            "cannot start a child process: error " + std::to_string(GetLastError());
        return result;
    }
    CloseHandle(process.hThread);
    const DWORD waited =
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutSeconds) * 1000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only starts the ending; this wait lasts until the child is really gone.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        result.kind = ChildResult::Kind::timedOut;
        result.description = "no result after " + std::to_string(timeoutSeconds) + " s";
        return result;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // Codes from 0xC0000000 up are taken as exception codes, so an exit code of -1, read as
    // 0xFFFFFFFF, counts as a crash as well.
    if (code >= 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        result.kind = ChildResult::Kind::crashed;
        result.description = text;
        if (code == 0xC0000005u) {
            result.description += " (access violation)";
        } else if (code == 0xC00000FDu) {
            result.description += " (stack overflow)";
        }
        return result;
    }
    result.kind = ChildResult::Kind::exited;
    result.exitCode = static_cast<int>(code);
    return result;
}

#else

void prepareChildProcess() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

ChildResult runSelf(const std::vector<std::string>& arguments, int timeoutSeconds) {
    ChildResult result;
    char program[PATH_MAX];
    // readlink writes no terminating null, so one byte is kept free for it.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        result.description = "cannot find this program's own file";
        return result;
    }
    program[length] = '\0';
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.emplace_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    // The pointers are taken only once storage is complete, since growing it could move the
    // strings they point into.
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int spawned = posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        result.description = std::string("cannot start a child process: ") + std::strerror(spawned);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        // With WNOHANG this gives 0 while the child still runs, and the loop looks again after 2
        // ms.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            result.description = std::string("lost the child process: ") + std::strerror(errno);
            return result;
        }
        // Checked after waitpid, so a child that has ended by then is reported by its own result
        // even past the deadline.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(child, &status, 0);
            result.kind = ChildResult::Kind::timedOut;
            result.description = "no result after " + std::to_string(timeoutSeconds) + " s";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        result.kind = ChildResult::Kind::crashed;
        result.description = "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        return result;
    }
    result.kind = ChildResult::Kind::exited;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return result;
}

#endif

}  // namespace vorn::host
