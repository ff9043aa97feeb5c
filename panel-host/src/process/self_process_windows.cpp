// The Windows part of running this program as a child process:
// CreateProcess, a named pipe for the channel whose handle the child is
// given by its value, overlapped reads of it, and WaitForMultipleObjects on
// the read and the process.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "exit_codes.h"
#include "kit/numbers.h"
#include "process/child_process.h"
#include "process/self_process.h"

namespace vorn::panelhost {

namespace {

// One argument quoted so that the child's command-line parser gives it back
// unchanged.
std::string quotedArgument(const std::string& argument) {
    // An empty argument goes on to be quoted, as it would vanish from the command line otherwise.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    // Counts the backslashes still held back, since how they are written depends on what follows
    // them. Before an ordinary character they stay as they are. Before a quote they are doubled,
    // with one more to escape the quote: one backslash and a quote become three backslashes and a
    // quote.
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
        if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "ph", 0, path) == 0) {
            return;
        }
        // The handle is inheritable because start() hands it to the child as its standard output
        // or error.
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
    // Parent and child share one file position through the inherited handle, so it stands where
    // the child stopped writing and is moved back to the start first. Call it once the child has
    // ended, as finish() does, since moving it would also move where the child writes.
    std::string contents() const {
        std::string text;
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

// Runs in the child, installed by prepareChildProcess(). The report comes first, as nothing after
// ExitProcess would run. An access violation thus ends the child with 0xC0000005, which
// endedWith() turns back into a crash.
LONG WINAPI endOnUnhandledException(EXCEPTION_POINTERS* exception) {
    if (reportOnDeath != nullptr) {
        reportOnDeath();
    }
    // The exception code becomes the exit code, which the parent reads.
    ExitProcess(exception->ExceptionRecord->ExceptionCode);
}

// Takes both null and INVALID_HANDLE_VALUE as no handle, and leaves null behind, so that a second
// call does nothing and other code can test for null.
void closeOnce(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

// The two ends of a new pipe for a child's channel: the parent's, read
// overlapped, and the child's, inherited.
bool channelPipe(HANDLE& reading, HANDLE& writing) {
    static std::atomic<unsigned> made{0};
    // The process id and the counter keep names apart between processes and between the channels
    // of one process. FILE_FLAG_FIRST_PIPE_INSTANCE makes the creation fail if the name is in use
    // already.
    const std::string name = "\\\\.\\pipe\\panel-host-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(made++);
    reading = CreateNamedPipeA(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 64 * 1024, 0, nullptr);
    if (reading == INVALID_HANDLE_VALUE) {
        reading = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    writing = CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (writing == INVALID_HANDLE_VALUE) {
        writing = nullptr;
        closeOnce(reading);
        return false;
    }
    return true;
}

// How a child that ended with `code` ended.
void endedWith(DWORD code, ChildResult& result) {
    // Exit codes from 0xC0000000 up are taken for exception codes, anything below for an ordinary
    // exit: 3 gives exited with exit code 3.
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
        return;
    }
    result.kind = ChildResult::Kind::exited;
    result.exitCode = static_cast<int>(code);
}

DWORD waitTimeout(std::optional<SelfProcess::Clock::time_point> until) {
    if (!until) {
        return INFINITE;
    }
    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on zero waits. A time already
    // past gives 0. The cap of a day keeps the value within a DWORD and away from INFINITE; a
    // longer wait wakes early with no news.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*until - SelfProcess::Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

}  // namespace

void prepareChildProcess() {
    // Keeps Windows from showing error dialogs, which would hold a failing child until someone
    // closed them.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnUnhandledException);
}

void reportBeforeDying(void (*report)()) {
    // Only stores the function; it is called by the filter that prepareChildProcess() installs, so
    // a child needs both calls.
    reportOnDeath = report;
}

RecordChannel childChannel(const std::string& channel) {
    // The text is the handle's value in decimal, as start() wrote it. An inherited handle has the
    // same value in the child.
    const std::optional<std::uint64_t> value = kit::wholeNumber<std::uint64_t>(channel);
    if (!value) {
        return {};
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(*value));
    // The child's own children do not hold it.
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    // The descriptor takes over the handle, so closing the descriptor closes both. The -1 means
    // there is no doorbell here.
    return {_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY), -1};
}

struct SelfProcess::Parts {
    HANDLE process = nullptr;
    HANDLE channel = nullptr;
    // While a read is pending the system writes to this and to the block, so neither may move or
    // be freed until the read has ended or its cancelling has been waited for.
    OVERLAPPED reading{};
    bool pending = false;  // a read of the channel is under way
    char block[64 * 1024];
    std::optional<CaptureFile> output;
    std::optional<CaptureFile> errors;

    // Starts the next read of the channel, unless one is under way.
    void readOn() {
        if (pending || channel == nullptr) {
            return;
        }
        ResetEvent(reading.hEvent);
        // A read that completes at once is marked pending too: its event is set all the same, and
        // takeRead() collects both kinds in one way. Any other failure, such as a pipe whose
        // writers have gone, ends the channel.
        if (ReadFile(channel, block, sizeof block, nullptr, &reading) ||
            GetLastError() == ERROR_IO_PENDING) {
            pending = true;
        } else {
            closeOnce(channel);
        }
    }
    // The read under way, if it has ended: its bytes into `reader`; false
    // while it goes on.
    bool takeRead(RecordReader& reader) {
        DWORD got = 0;
        if (!GetOverlappedResult(channel, &reading, &got, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) {
                return false;
            }
            // The channel has ended. True is returned with nothing added; readOn() then finds no
            // channel and starts nothing, which ends the loop in read().
            pending = false;
            closeOnce(channel);
            return true;
        }
        pending = false;
        reader.add(block, got);
        return true;
    }
};

SelfProcess::SelfProcess() : parts_(std::make_unique<Parts>()) {
    // A manual-reset event stays set after wait() has seen it, until readOn() resets it for the
    // next read. start() checks whether it could be made.
    parts_->reading.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

SelfProcess::~SelfProcess() {
    Parts& parts = *parts_;
    // The cancelled read is waited for before its buffer is freed. CancelIo reaches only reads
    // that the calling thread started, so start(), read() and the destructor belong on one thread.
    if (parts.pending) {
        CancelIo(parts.channel);
        DWORD got = 0;
        GetOverlappedResult(parts.channel, &parts.reading, &got, TRUE);
    }
    closeOnce(parts.channel);
    // The handle is still there only if finish() has not run; the child is then not left running.
    if (parts.process != nullptr) {
        TerminateProcess(parts.process, kExitHung);
        WaitForSingleObject(parts.process, INFINITE);
        closeOnce(parts.process);
    }
    closeOnce(parts.reading.hEvent);
}

bool SelfProcess::start(const ChildCommand& command, const ChildOptions& options,
                        std::string& error) {
    Parts& parts = *parts_;
    if (!options.launcher.empty()) {
        error = "a launcher for the child is not supported on Windows";
        return false;
    }
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A length of MAX_PATH means that the path was cut off.
    if (length == 0 || length >= MAX_PATH) {
        error = "cannot find this program's own file";
        return false;
    }
    if (options.keepOutput) {
        parts.output.emplace();
        parts.errors.emplace();
        if (!parts.output->valid() || !parts.errors->valid()) {
            error = "cannot make a file for the child's output: error " +
                    std::to_string(GetLastError());
            return false;
        }
    }
    HANDLE writing = nullptr;
    if (parts.reading.hEvent == nullptr || !channelPipe(parts.channel, writing)) {
        error = "cannot make the child's channel: error " + std::to_string(GetLastError());
        return false;
    }
    const std::string channel = std::to_string(reinterpret_cast<std::uintptr_t>(writing));
    std::string commandLine = quotedArgument(program);
    for (const std::string& argument : childArgumentsOf(command, channel)) {
        commandLine += " " + quotedArgument(argument);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (options.keepOutput) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        // STARTF_USESTDHANDLES replaces all three standard handles, so the input must be passed on
        // as well.
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = parts.output->handle();
        startup.hStdError = parts.errors->handle();
    }
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    // Closed whether or not the start succeeded. While this process held a writing end, the
    // channel would never be seen to end.
    CloseHandle(writing);
    if (!started) {
        error = "cannot start a child process: error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    parts.process = process.hProcess;
    // The first read must be under way before wait(), which watches the channel only while one is
    // pending.
    parts.readOn();
    return true;
}

SelfProcess::News SelfProcess::wait(std::optional<Clock::time_point> until) {
    Parts& parts = *parts_;
    // The process comes first because the lowest index wins when both are set. An ended child
    // therefore hides a finished read, and what is left in the channel has to be fetched by read()
    // with drain set.
    HANDLE waited[2] = {parts.process, parts.reading.hEvent};
    const DWORD count = parts.pending ? 2 : 1;
    const DWORD woke = WaitForMultipleObjects(count, waited, FALSE, waitTimeout(until));
    News news;
    news.ended = woke == WAIT_OBJECT_0;
    news.said = woke == WAIT_OBJECT_0 + 1;
    return news;
}

void SelfProcess::read(RecordReader& reader, bool drain) {
    Parts& parts = *parts_;
    // Without drain, at most one finished read is taken, up to 64 KiB, and the next is started so
    // that wait() can report it.
    while (parts.pending && parts.takeRead(reader)) {
        parts.readOn();
        if (!drain) {
            return;
        }
    }
    if (drain && parts.pending) {
        // Nothing more is there: a read that waits on is one for a process
        // the child started, which may hold the channel open.
        DWORD available = 0;
        if (PeekNamedPipe(parts.channel, nullptr, 0, nullptr, &available, nullptr) &&
            available > 0) {
            return read(reader, drain);
        }
        CancelIo(parts.channel);
        DWORD got = 0;
        // The read may have finished just before it was cancelled; its bytes are kept then.
        if (GetOverlappedResult(parts.channel, &parts.reading, &got, TRUE)) {
            reader.add(parts.block, got);
        }
        parts.pending = false;
        closeOnce(parts.channel);
    }
}

// No child is stopped from outside on Windows as SIGSTOP stops one.
std::optional<SelfProcess::Clock::time_point> SelfProcess::stoppedSince() {
    return std::nullopt;
}

// Windows has no request to end that a child could report: it ends at once.
void SelfProcess::askToEnd() {
    kill();
}

void SelfProcess::kill() {
    // The child gets no chance to report. The call does not wait for the end, which wait() or
    // finish() sees, with kExitHung as the exit code.
    TerminateProcess(parts_->process, kExitHung);
}

void SelfProcess::finish(ChildResult& result) {
    Parts& parts = *parts_;
    WaitForSingleObject(parts.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(parts.process, &code);
    // Leaves null, so the destructor does not terminate the child again. wait() and kill() need
    // this handle and must not follow.
    closeOnce(parts.process);
    endedWith(code, result);
    if (parts.output) {
        result.output = parts.output->contents();
        result.errors = parts.errors->contents();
    }
}

}  // namespace vorn::panelhost
