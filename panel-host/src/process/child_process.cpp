/*
 * Runs this program's own executable again as a child process and turns its end into a
 * ChildResult, with one implementation for Windows and one for other systems. runSelf starts a
 * child, waits under an optional time limit and watch, and can collect its output through two
 * CaptureFile objects. Inside the child, prepareChildProcess and then reportBeforeDying set up how
 * a fatal end is reported before the process goes; the parent learns of that end from the exit
 * code or wait status. Outside Windows, RunningChild instead keeps the pid, so that the caller can
 * signal the child and wait later.
 */
#include "process/child_process.h"

#include <chrono>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

extern char** environ;
#endif

namespace vorn::panelhost {

#if defined(_WIN32)

namespace {

// One argument quoted so that the child's command-line parser gives it back
// unchanged.
std::string quotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// A file of the temporary folder that the child writes to and that goes when
// it is closed.
class CaptureFile {
  public:
    CaptureFile() {
        char folder[MAX_PATH];
        char path[MAX_PATH];
        // GetTempFileNameA creates the file to reserve its name, and CreateFileA opens it anew
        // with an inheritable handle that deletes it on closing. On a failure handle_ is
        // INVALID_HANDLE_VALUE, which valid() reports.
        if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "ph", 0, path) == 0) {
            return;
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    ~CaptureFile() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }
    std::string contents() const {
        std::string text;
        // The child writes through an inherited copy of this handle, which shares the file
        // pointer, so reading starts by going back to the beginning.
        if (!valid() ||
            SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
            return text;
        }
        char block[4096];
        DWORD got = 0;
        while (ReadFile(handle_, block, sizeof block, &got, nullptr) && got > 0) {
            text.append(block, got);
        }
        return text;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

void (*reportOnDeath)() = nullptr;

// ExitProcess does not return, so the report has to be made first. The parent's runSelf takes
// codes from 0xC0000000 up as crashes.
LONG WINAPI endOnUnhandledException(EXCEPTION_POINTERS* exception) {
    if (reportOnDeath != nullptr) {
        reportOnDeath();
    }
    // The exception code becomes the exit code, which the parent reads.
    ExitProcess(exception->ExceptionRecord->ExceptionCode);
}

}  // namespace

void prepareChildProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnUnhandledException);
}

void reportBeforeDying(void (*report)()) {
    reportOnDeath = report;
}

ChildResult runSelf(const std::vector<std::string>& arguments, const ChildOptions& options) {
    ChildResult result;
    if (!options.launcher.empty()) {
        result.description = "a launcher for the child is not supported on Windows";
        return result;
    }
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        result.description = "cannot find this program's own file";
        return result;
    }
    std::string commandLine = quotedArgument(program);
    for (const std::string& argument : arguments) {
        commandLine += " " + quotedArgument(argument);
    }
    CaptureFile output;
    CaptureFile errors;
    if (options.keepOutput && (!output.valid() || !errors.valid())) {
        result.description =
            "cannot make a file for the child's output: error " + std::to_string(GetLastError());
        return result;
    }
    // Text still in the parent's buffers goes out now, ahead of what the child writes to the same
    // place.
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (options.keepOutput) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output.handle();
        startup.hStdError = errors.handle();
    }
    PROCESS_INFORMATION process{};
    // The handles in `startup` reach the child only because inheritance is on (the TRUE);
    // CreateProcessA takes the command line as a writable buffer, hence data().
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        result.description =
            "cannot start a child process: error " + std::to_string(GetLastError());
        return result;
    }
    CloseHandle(process.hThread);
    const int timeoutSeconds = options.timeoutSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string stopped;
    for (;;) {
        // With a watch, or a time limit, the wait looks every 250 ms.
        const bool looks = timeoutSeconds > 0 || options.watch;
        if (WaitForSingleObject(process.hProcess, looks ? 250 : INFINITE) == WAIT_OBJECT_0) {
            break;
        }
        stopped = options.watch ? options.watch() : std::string();
        if (stopped.empty() && timeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
            stopped = "no result after " + std::to_string(timeoutSeconds) + " s";
        }
        if (!stopped.empty()) {
            break;
        }
    }
    if (!stopped.empty()) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only starts the ending; waiting for it keeps the files from being read
        // while the child may still write.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        if (options.keepOutput) {
            result.output = output.contents();
            result.errors = errors.contents();
        }
        result.kind = ChildResult::Kind::timedOut;
        result.description = stopped;
        return result;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (options.keepOutput) {
        result.output = output.contents();
        result.errors = errors.contents();
    }
    // Exit codes from here up are error-status values, such as an unhandled exception leaves:
    // 0xC0000005 gives "exception 0xC0000005 (access violation)". The start of this text is what
    // child_ending.cpp matches.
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

namespace {

// The stack that signal handlers run on, so that a panel that runs out of
// stack still gets its death reported.
constexpr std::size_t kSignalStackBytes = 256 * 1024;

// An alternate stack holds for the calling thread only. The memory is never unmapped, since a
// handler may need it until the process ends; if mmap fails, handlers stay on the normal stack.
void giveSignalsAStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;  // one is there already (a sanitizer's)
    }
    void* memory = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackBytes;
    sigaltstack(&stack, nullptr);
}

}  // namespace

void prepareChildProcess() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    giveSignalsAStack();
}

namespace {

// The signals a child dies of, with the handlers they had before.
constexpr int kDeadly[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM};
struct sigaction before[sizeof kDeadly / sizeof kDeadly[0]];
void (*reportOnDeath)() = nullptr;

void onDeadlySignal(int signal, siginfo_t* info, void* context) {
    if (reportOnDeath != nullptr) {
        // Cleared before the call, so that a second deadly signal during the report does not start
        // it again.
        void (*report)() = reportOnDeath;
        reportOnDeath = nullptr;
        report();
    }
    for (std::size_t i = 0; i < sizeof kDeadly / sizeof kDeadly[0]; ++i) {
        if (kDeadly[i] != signal) {
            continue;
        }
        sigaction(signal, &before[i], nullptr);
        // An earlier SA_SIGINFO handler is called directly, with the original details. Otherwise a
        // sent signal, such as the SIGTERM of endLate with si_code 0, is raised again; it stays
        // blocked until this handler returns and then meets the restored action, by default the
        // end of the process.
        if ((before[i].sa_flags & SA_SIGINFO) != 0 && before[i].sa_sigaction != nullptr) {
            before[i].sa_sigaction(signal, info, context);
        } else if (info->si_code <= 0) {
            // Sent, not raised by the faulting instruction, which would
            // raise it again on return: sent again, to the earlier handler.
            raise(signal);
        }
        return;
    }
}

}  // namespace

// Call it once, after prepareChildProcess has provided the stack that SA_ONSTACK uses: a second
// call would store onDeadlySignal itself in `before`. The report runs inside a signal handler, so
// it must keep to what is allowed there.
void reportBeforeDying(void (*report)()) {
    reportOnDeath = report;
    struct sigaction action = {};
    action.sa_sigaction = onDeadlySignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kDeadly / sizeof kDeadly[0]; ++i) {
        sigaction(kDeadly[i], &action, &before[i]);
    }
}

namespace {

// An unnamed temporary file that the child writes to.
class CaptureFile {
  public:
    CaptureFile() : file_(std::tmpfile()) {}
    ~CaptureFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    bool valid() const { return file_ != nullptr; }
    int descriptor() const { return fileno(file_); }
    std::string contents() const {
        std::string text;
        // The child's descriptor is a duplicate that shares this offset, so its writes have moved
        // it to the end.
        if (lseek(descriptor(), 0, SEEK_SET) != 0) {
            return text;
        }
        char block[4096];
        ssize_t got = 0;
        while ((got = read(descriptor(), block, sizeof block)) > 0) {
            text.append(block, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    std::FILE* file_;
};

// Asks a child past its time to end, so that it can say where it was, and
// kills it when it has not ended a moment later.
void endLate(pid_t child, int& status) {
    kill(child, SIGTERM);
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Either way out of this function has reaped the child, so no zombie stays and the pid must
    // not be used again.
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() >= grace) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

namespace {

// The child's command line: the launcher, if any, then this program's file
// and the arguments.
bool childCommandLine(const std::vector<std::string>& arguments, const ChildOptions& options,
                      std::vector<std::string>& line, std::string& error) {
    char program[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for the NUL set below.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        error = "cannot find this program's own file";
        return false;
    }
    program[length] = '\0';
    // A launcher {"a", "b"} gives a, b, this program, then the arguments, so line.front() is what
    // gets started.
    line = options.launcher;
    line.emplace_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return true;
}

// How a child that ended with `status` ended.
void endedWith(int status, ChildResult& result) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        result.kind = ChildResult::Kind::crashed;
        result.description = "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        return;
    }
    result.kind = ChildResult::Kind::exited;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The argument vector of posix_spawn over LINE, which must outlive it.
std::vector<char*> argvOf(std::vector<std::string>& line) {
    // The pointers lead into LINE's own strings, so it must not be changed while they are in use;
    // the null ends the vector.
    std::vector<char*> argv;
    for (std::string& argument : line) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ChildResult runSelf(const std::vector<std::string>& arguments, const ChildOptions& options) {
    ChildResult result;
    std::vector<std::string> line;
    if (!childCommandLine(arguments, options, line, result.description)) {
        return result;
    }
    std::vector<char*> argv = argvOf(line);
    CaptureFile output;
    CaptureFile errors;
    if (options.keepOutput && (!output.valid() || !errors.valid())) {
        result.description =
            std::string("cannot make a file for the child's output: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These copies are made in the child, before the program starts there; without keepOutput the
    // child keeps the parent's stdout and stderr.
    if (options.keepOutput) {
        posix_spawn_file_actions_adddup2(&actions, output.descriptor(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors.descriptor(), STDERR_FILENO);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    // posix_spawnp looks up a launcher without a slash in PATH. It returns the error number
    // instead of setting errno, hence strerror(spawned).
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.description = "cannot start " + line.front() + ": " + std::strerror(spawned);
        return result;
    }
    const int timeoutSeconds = options.timeoutSeconds;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(timeoutSeconds);
    // The child's end is looked for every 2 ms but the watch is asked only about every 250 ms, so
    // a short run ends promptly without calling the watch at each look.
    auto nextWatch = started + std::chrono::milliseconds(250);
    int status = 0;
    for (;;) {
        // Without a time limit or a watch the wait blocks; with either it
        // looks every 2 ms.
        const bool looks = timeoutSeconds > 0 || options.watch;
        const pid_t done = waitpid(child, &status, looks ? WNOHANG : 0);
        if (done == child) {
            break;
        }
        // With WNOHANG zero means still running; EINTR means a signal broke the wait, which is
        // then tried again.
        if (done < 0 && errno != EINTR) {
            result.description = std::string("lost the child process: ") + std::strerror(errno);
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        std::string stopped;
        if (options.watch && now >= nextWatch) {
            nextWatch = now + std::chrono::milliseconds(250);
            stopped = options.watch();
        }
        if (stopped.empty() && timeoutSeconds > 0 && now >= deadline) {
            stopped = "no result after " + std::to_string(timeoutSeconds) + " s";
        }
        if (!stopped.empty()) {
            endLate(child, status);
            if (options.keepOutput) {
                result.output = output.contents();
                result.errors = errors.contents();
            }
            // The status filled by endLate is not used: the child counts as timed out, with the
            // reason for stopping it, even when it died of a signal.
            result.kind = ChildResult::Kind::timedOut;
            result.description = stopped;
            return result;
        }
        if (looks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    endedWith(status, result);
    if (options.keepOutput) {
        result.output = output.contents();
        result.errors = errors.contents();
    }
    return result;
}

RunningChild::~RunningChild() {
    // wait() sets pid_ to -1, so a child already reaped is left alone. The guard matters: kill
    // with -1 would reach every process this one may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// Returns without waiting for the child; pid_ is set only on success. A child started earlier on
// this object must be waited for first, since its pid would be overwritten.
bool RunningChild::start(const std::vector<std::string>& arguments,
                         const std::vector<Descriptor>& descriptors, std::string& error) {
    std::vector<std::string> line;
    if (!childCommandLine(arguments, ChildOptions(), line, error)) {
        return false;
    }
    std::vector<char*> argv = argvOf(line);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies are made in list order, so a later entry sees earlier ones: 5 to 3 and then 3 to
    // 4 makes both 3 and 4 copies of 5.
    for (const Descriptor& descriptor : descriptors) {
        posix_spawn_file_actions_adddup2(&actions, descriptor.parent, descriptor.child);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + line.front() + ": " + std::strerror(spawned);
        return false;
    }
    pid_ = child;
    return true;
}

void RunningChild::signal(int signal) const {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

// Blocks for as long as the child runs, with no time limit of its own; a signal caught in this
// process only restarts the wait. Afterwards pid_ is given up, on success or failure.
ChildResult RunningChild::wait() {
    ChildResult result;
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) {
        result.description = std::string("lost the child process: ") + std::strerror(errno);
    } else {
        endedWith(status, result);
    }
    pid_ = -1;
    return result;
}

#endif

}  // namespace vorn::panelhost
