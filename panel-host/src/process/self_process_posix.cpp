// The POSIX part of running this program as a child process: posix_spawn,
// a pipe for the channel at a fixed descriptor, poll() on it and on a
// pidfd of the child (or, where the kernel has no pidfd, waitpid when the
// channel ends), and the signal handlers a child dies through.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kit/numbers.h"
#include "process/child_process.h"
#include "process/self_process.h"
#include "process/valgrind_requests.h"

extern char** environ;

namespace vorn::panelhost {

namespace {

// The stack that signal handlers run on, so that a panel that runs out of
// stack still gets its death reported.
constexpr std::size_t kSignalStackBytes = 256 * 1024;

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

// The signals a child dies of, with the handlers they had before.
constexpr int kDeadly[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM};
struct sigaction before[sizeof kDeadly / sizeof kDeadly[0]];
void (*reportOnDeath)() = nullptr;

void onDeadlySignal(int signal, siginfo_t* info, void* context) {
    if (reportOnDeath != nullptr) {
        void (*report)() = reportOnDeath;
        reportOnDeath = nullptr;
        report();
    }
    for (std::size_t i = 0; i < sizeof kDeadly / sizeof kDeadly[0]; ++i) {
        if (kDeadly[i] != signal) {
            continue;
        }
        sigaction(signal, &before[i], nullptr);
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
        if (lseek(descriptor(), 0, SEEK_SET) != 0) {
            return text;
        }
        char block[4096];
        ssize_t got = 0;
        while ((got = ::read(descriptor(), block, sizeof block)) > 0) {
            text.append(block, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    std::FILE* file_;
};

void closeOnce(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// A pipe whose ends lie above the descriptors a child is handed them under,
// and are closed in any other program started.
bool pipeAbove(int least, int ends[2]) {
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(made[i], F_DUPFD_CLOEXEC, least);
        ::close(made[i]);
    }
    if (ends[0] < 0 || ends[1] < 0) {
        closeOnce(ends[0]);
        closeOnce(ends[1]);
        return false;
    }
    return true;
}

// A descriptor of the parent's and the number the child has it under.
struct Handed {
    int parent;
    int child;
};

// Starts the launcher, if any, then this program's file with `arguments`,
// each descriptor handed at its number; the child's pid, or -1 with `error`
// set.
pid_t spawnSelf(const std::vector<std::string>& launcher, const std::vector<std::string>& arguments,
                const std::vector<Handed>& handed, std::string& error) {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        error = "cannot find this program's own file";
        return -1;
    }
    program[length] = '\0';
    std::vector<std::string> line = launcher;
    line.emplace_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : line) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Handed& descriptor : handed) {
        posix_spawn_file_actions_adddup2(&actions, descriptor.parent, descriptor.child);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + line.front() + ": " + std::strerror(spawned);
        return -1;
    }
    return child;
}

// How a child that ended with `status` ended.
void endedWith(int status, ChildResult& result) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        result.kind = ChildResult::Kind::crashed;
        result.signal = signal;
        result.description = "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        return;
    }
    result.kind = ChildResult::Kind::exited;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// What waitpid tells of a child of this process: its end once it has ended,
// and while it lives whether it stands stopped from outside (SIGSTOP; a stop
// of the terminal's job control, SIGTSTP, SIGTTIN or SIGTTOU, is the user's
// to end), and since when.
class ChildStatus {
  public:
    using Clock = std::chrono::steady_clock;

    void follow(pid_t pid) noexcept { pid_ = pid; }
    // Looks without waiting; true once the child has ended.
    bool look() {
        while (!ended_ && pid_ > 0) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done != pid_) {
                break;
            }
            take(status);
        }
        return ended_;
    }
    // Waits for its end, through signals that interrupt the wait; false when
    // the child is lost.
    bool waitForEnd() {
        while (!ended_) {
            int status = 0;
            const pid_t done = pid_ > 0 ? waitpid(pid_, &status, 0) : -1;
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done != pid_) {
                return false;
            }
            take(status);
        }
        return true;
    }
    bool ended() const noexcept { return ended_; }
    int status() const noexcept { return status_; }
    std::optional<Clock::time_point> stoppedSince() const noexcept { return stoppedSince_; }

  private:
    void take(int status) {
        if (WIFSTOPPED(status)) {
            if (WSTOPSIG(status) == SIGSTOP && !stoppedSince_) {
                stoppedSince_ = Clock::now();
            }
        } else if (WIFCONTINUED(status)) {
            stoppedSince_.reset();
        } else {
            ended_ = true;
            status_ = status;
            stoppedSince_.reset();
        }
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::optional<Clock::time_point> stoppedSince_;
};

// A descriptor that is readable once `child` has ended; -1 where the kernel
// has none, or under valgrind, which does not know the call and says so.
int pidDescriptor(pid_t child) {
#if defined(SYS_pidfd_open)
    if (underValgrind()) {
        return -1;
    }
    const long descriptor = syscall(SYS_pidfd_open, child, 0);
    if (descriptor >= 0) {
        fcntl(static_cast<int>(descriptor), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(descriptor);
    }
#else
    (void)child;
#endif
    return -1;
}

// What a child's channel holds before the child wakes its parent.
constexpr int kChannelBytes = 1024 * 1024;

// Milliseconds for poll() until `until`: -1 for none.
int pollTimeout(std::optional<SelfProcess::Clock::time_point> until) {
    if (!until) {
        return -1;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*until - SelfProcess::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

void prepareChildProcess() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    giveSignalsAStack();
}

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

RecordChannel childChannel(const std::string& channel) {
    const std::size_t comma = channel.find(',');
    const std::optional<int> descriptor =
        kit::wholeNumber<int>(channel.substr(0, comma), 0, INT_MAX);
    const std::optional<int> doorbell =
        comma == std::string::npos ? std::optional<int>(-1)
                                   : kit::wholeNumber<int>(channel.substr(comma + 1), 0, INT_MAX);
    if (!descriptor || !doorbell) {
        return {};
    }
    // The child's own children do not hold them.
    for (const int held : {*descriptor, *doorbell}) {
        if (held >= 0 && fcntl(held, F_SETFD, FD_CLOEXEC) != 0) {
            return {};
        }
    }
    if (*doorbell >= 0) {
        // A full channel rings the doorbell rather than wait unseen.
        fcntl(*descriptor, F_SETFL, fcntl(*descriptor, F_GETFL) | O_NONBLOCK);
    }
    return {*descriptor, *doorbell};
}

struct SelfProcess::Parts {
    pid_t pid = -1;
    int pidfd = -1;
    int channel = -1;
    int doorbell = -1;
    ChildStatus status;
    std::optional<CaptureFile> output;
    std::optional<CaptureFile> errors;
};

SelfProcess::SelfProcess() : parts_(std::make_unique<Parts>()) {}

SelfProcess::~SelfProcess() {
    if (parts_->pid > 0 && !parts_->status.ended()) {
        ::kill(parts_->pid, SIGKILL);
        parts_->status.waitForEnd();
    }
    closeOnce(parts_->pidfd);
    closeOnce(parts_->channel);
    closeOnce(parts_->doorbell);
}

bool SelfProcess::start(const ChildCommand& command, const ChildOptions& options,
                        std::string& error) {
    std::vector<Handed> handed;
    if (options.keepOutput) {
        parts_->output.emplace();
        parts_->errors.emplace();
        if (!parts_->output->valid() || !parts_->errors->valid()) {
            error =
                std::string("cannot make a file for the child's output: ") + std::strerror(errno);
            return false;
        }
        handed.push_back({parts_->output->descriptor(), STDOUT_FILENO});
        handed.push_back({parts_->errors->descriptor(), STDERR_FILENO});
    }
    int channel[2];
    int doorbell[2];
    const int least = kChildDoorbellDescriptor + 1;
    if (!pipeAbove(least, channel) || !pipeAbove(least, doorbell)) {
        error = std::string("cannot make the child's channel: ") + std::strerror(errno);
        return false;
    }
    // Room for many records before the child must wake this process.
    fcntl(channel[0], F_SETPIPE_SZ, kChannelBytes);
    for (const int end : {channel[0], doorbell[0], doorbell[1]}) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    handed.push_back({channel[1], kChildChannelDescriptor});
    handed.push_back({doorbell[1], kChildDoorbellDescriptor});
    const std::string named =
        std::to_string(kChildChannelDescriptor) + "," + std::to_string(kChildDoorbellDescriptor);
    parts_->pid = spawnSelf(options.launcher, childArgumentsOf(command, named), handed, error);
    ::close(channel[1]);
    ::close(doorbell[1]);
    parts_->channel = channel[0];
    parts_->doorbell = doorbell[0];
    if (parts_->pid < 0) {
        return false;
    }
    parts_->status.follow(parts_->pid);
    parts_->pidfd = pidDescriptor(parts_->pid);
    return true;
}

SelfProcess::News SelfProcess::wait(std::optional<Clock::time_point> until) {
    Parts& parts = *parts_;
    pollfd polled[2];
    nfds_t count = 0;
    if (parts.doorbell >= 0) {
        polled[count++] = {parts.doorbell, POLLIN, 0};
    }
    if (parts.pidfd >= 0) {
        polled[count++] = {parts.pidfd, POLLIN, 0};
    }
    News news;
    if (parts.status.ended()) {
        // A look at whether it stood stopped found it ended.
        news.ended = true;
        news.said = true;
        return news;
    }
    if (parts.pidfd < 0 && (parts.doorbell < 0 || until)) {
        // No pidfd: the child is waited for itself once its doorbell has
        // ended, and looked at whenever the watch looks.
        if (parts.doorbell >= 0 || pollTimeout(until) > 0) {
            ::poll(polled, count, pollTimeout(until));
        }
        news.ended = until ? parts.status.look() : parts.status.waitForEnd();
        news.said = true;
        return news;
    }
    if (::poll(polled, count, pollTimeout(until)) <= 0) {
        return news;
    }
    for (nfds_t at = 0; at < count; ++at) {
        if (polled[at].revents == 0) {
            continue;
        }
        (polled[at].fd == parts.doorbell ? news.said : news.ended) = true;
    }
    return news;
}

void SelfProcess::read(RecordReader& reader, bool) {
    Parts& parts = *parts_;
    char rung[256];
    ssize_t got = 0;
    while (parts.doorbell >= 0 && (got = ::read(parts.doorbell, rung, sizeof rung)) != 0) {
        if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (got == 0) {
        closeOnce(parts.doorbell);  // the child and those that hold it have ended
    }
    // The child rings only when the channel is full or holds what must be
    // read at once, so all it holds is read.
    while (parts.channel >= 0) {
        const RecordReader::Read read = reader.readSome(parts.channel);
        if (read == RecordReader::Read::ended) {
            closeOnce(parts.channel);
        }
        if (read != RecordReader::Read::some) {
            return;
        }
    }
}

std::optional<SelfProcess::Clock::time_point> SelfProcess::stoppedSince() {
    parts_->status.look();
    return parts_->status.stoppedSince();
}

void SelfProcess::askToEnd() {
    ::kill(parts_->pid, SIGTERM);
    // A stopped child takes it once it goes on.
    ::kill(parts_->pid, SIGCONT);
}

void SelfProcess::kill() {
    ::kill(parts_->pid, SIGKILL);
}

void SelfProcess::finish(ChildResult& result) {
    Parts& parts = *parts_;
    if (!parts.status.waitForEnd()) {
        result.description = std::string("lost the child process: ") + std::strerror(errno);
        return;
    }
    endedWith(parts.status.status(), result);
    if (parts.output) {
        result.output = parts.output->contents();
        result.errors = parts.errors->contents();
    }
}

struct RunningChild::Status {
    ChildStatus child;
};

RunningChild::RunningChild() : status_(std::make_unique<Status>()) {}

RunningChild::~RunningChild() {
    closeOnce(toChild_);
    closeOnce(fromChild_);
    if (pid_ > 0 && !status_->child.ended()) {
        ::kill(pid_, SIGKILL);
        status_->child.waitForEnd();
    }
}

bool RunningChild::start(const ChildCommand& command, std::string& error) {
    int input[2];
    int channel[2];
    const int least = kChildChannelDescriptor + 1;
    if (!pipeAbove(least, input) || !pipeAbove(least, channel)) {
        error = std::string("cannot make the pipes to the child process: ") + std::strerror(errno);
        return false;
    }
    pid_ = spawnSelf({}, childArgumentsOf(command, std::to_string(kChildChannelDescriptor)),
                     {{input[0], STDIN_FILENO}, {channel[1], kChildChannelDescriptor}}, error);
    ::close(input[0]);
    ::close(channel[1]);
    toChild_ = input[1];
    fromChild_ = channel[0];
    status_->child.follow(pid_);
    return pid_ > 0;
}

void RunningChild::signal(int signal) const {
    if (pid_ > 0 && !status_->child.ended()) {
        ::kill(pid_, signal);
    }
}

std::optional<std::chrono::steady_clock::duration> RunningChild::stoppedFor() {
    status_->child.look();
    const std::optional<ChildStatus::Clock::time_point> since = status_->child.stoppedSince();
    if (!since) {
        return std::nullopt;
    }
    return ChildStatus::Clock::now() - *since;
}

ChildResult RunningChild::wait() {
    closeOnce(toChild_);
    ChildResult result;
    if (!status_->child.waitForEnd()) {
        result.description = std::string("lost the child process: ") + std::strerror(errno);
    } else {
        endedWith(status_->child.status(), result);
    }
    pid_ = -1;
    return result;
}

}  // namespace vorn::panelhost
