"""What the Python tests that start children share: the time a wait may
take, and the ending of a child that overruns it.

Every wait is a base time multiplied by VORN_TEST_TIME_SCALE, how many times
slower than a plain build the programs under test run (10 under valgrind, 3
with the sanitizers, 1 when it is not set); the presets and each test's ctest
properties set it. A child runs in a process group of its own (with the
launcher, such as valgrind, in front of panel-host, and panel-host's own
child processes), which is killed whole and reaped when its time is up.

A test finds this module beside its own folder:
    sys.dont_write_bytecode = True  # nothing written into the source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    os.pardir, "support"))
    import time_limits
"""

import os
import pty
import select
import signal
import subprocess
import time


def _read_scale():
    text = os.environ.get("VORN_TEST_TIME_SCALE", "")
    if not text:
        return 1.0
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not 0 < value < float("inf"):
        raise SystemExit("VORN_TEST_TIME_SCALE is %r, not a number above 0" % text)
    return value


SCALE = _read_scale()


def scaled(seconds):
    """`seconds` of a plain build, in the build under test."""
    return seconds * SCALE


# How long the output of a killed group is waited for.
REAP_SECONDS = 10


def kill_group(pid):
    """Kills the process group that `pid` leads, whatever of it is left."""
    try:
        os.killpg(pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass



def child_of(pid, timeout):
    """The first child process that `pid` starts, waited for up to `timeout`
    seconds (Linux: read from /proc)."""
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task), encoding="ascii") as file:
                children = file.read().split()
            if children:
                return int(children[0])
        time.sleep(0.05)
    raise AssertionError("process %d started no child within %.0f s" % (pid, timeout))

def _text(written):
    if isinstance(written, bytes):
        return written.decode("latin-1")
    return written or ""


class Overran(AssertionError):
    """A command that did not end within its time; `wrote` is what it wrote."""

    def __init__(self, message, wrote):
        super().__init__(message)
        self.wrote = wrote


def run(command, timeout, capture_output=False, **options):
    """subprocess.run(command, capture_output=..., **options) in a process
    group of its own. Should it not have ended within `timeout` seconds, the
    group is killed and reaped, and an AssertionError says so with what the
    command wrote."""
    if capture_output:
        options.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with subprocess.Popen(command, start_new_session=True, **options) as process:
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill_group(process.pid)
            try:
                stdout, stderr = process.communicate(timeout=REAP_SECONDS)
            except subprocess.TimeoutExpired:
                # A process outside the group (a daemon the command started,
                # such as wine's server) holds the pipes open: what the
                # command wrote is not waited for.
                process.wait()
                stdout, stderr = None, None
            wrote = _text(stdout) + _text(stderr)
            raise Overran("%s did not end within %.0f s, and was killed; it wrote:\n%s" % (
                " ".join(command), timeout, wrote), wrote) from None
        except BaseException:
            kill_group(process.pid)
            process.wait()
            raise
        return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


def on_terminal(command, env, timeout):
    """Runs `command` with a pseudo-terminal as its terminal (its standard
    input, output and error), and gives its exit code and the bytes it
    wrote there once it has ended and the terminal is closed. Should that
    not be within `timeout` seconds, its group is killed and reaped, and an
    AssertionError says so with what it wrote."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execvpe(command[0], command, env)
        finally:
            os._exit(127)  # pylint: disable=protected-access
    output = b""
    until = time.monotonic() + timeout
    reaped = False
    try:
        while True:
            left = until - time.monotonic()
            ready = select.select([fd], [], [], left)[0] if left > 0 else []
            if not ready:
                raise AssertionError("%s did not end within %.0f s, and was killed; it wrote:\n%s"
                                     % (" ".join(command), timeout, output.decode("latin-1")))
            try:
                data = os.read(fd, 65536)
            except OSError:  # EIO: the terminal is gone with the program
                data = b""
            if not data:
                break
            output += data
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                reaped = True
                return os.waitstatus_to_exitcode(status), output
            if time.monotonic() >= until:
                raise AssertionError("%s closed its terminal but did not end within %.0f s, and "
                                     "was killed" % (" ".join(command), timeout))
            time.sleep(0.02)
    finally:
        if not reaped:
            kill_group(pid)
            os.waitpid(pid, 0)
        os.close(fd)
