#!/usr/bin/env python3
"""What panel-host reads that is no file of its kind, or is one beyond its
limits, in every command: a device without an end (/dev/zero) and a FIFO
without a writer as the facility, the script or the panel library, a line of
100 MB, a file larger than the limit, and a file that is no panel library,
each refused at once as wrong input with its exact message; a line of 1 MB
read as any other; and a panel library that is one but cannot be loaded (a
dependency missing), which fails, in every command alike.

Usage: hostile_files_test.py --panel-host EXE --korvel LIB --script FILE
                             --facility FILE --work FOLDER [--serve]
                             [-- LAUNCHER...]
Exits 0 when every case passed; a failed case prints what panel-host said.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

# Seconds one run of panel-host may take: a file refused at once is refused
# well within it, and one that held panel-host would be killed at it.
TIMEOUT = time_limits.scaled(30)
WRONG_INPUT = 2
FAILED = 1
# The limits of docs/facility.md: a line, and a facility or script file.
MOST_LINE_BYTES = 4 << 20
MOST_FILE_BYTES = 256 << 20


def write_with_a_long_line(path, start, length):
    """A file of `start` and `length` more bytes on the same line."""
    with open(path, "wb") as file:
        file.write(start)
        chunk = b"a" * (1 << 20)
        for _ in range(length // len(chunk)):
            file.write(chunk)
        file.write(b"a" * (length % len(chunk)) + b"\n")


def sized(path, start, size):
    """A file of `size` bytes that begins with `start`, without writing the rest."""
    with open(path, "wb") as file:
        file.write(start)
        file.truncate(size)
    return path


class Cases:
    def __init__(self, options):
        self.options = options
        self.failures = []
        self.commands = ["run", "validate"] + (["serve"] if options.serve else [])
        work = options.work
        self.fifo = os.path.join(work, "fifo")
        os.mkfifo(self.fifo)
        self.long_facility = os.path.join(work, "long-line.facility")
        write_with_a_long_line(self.long_facility, b"control 1 x text=", 100 * 1000 * 1000)
        self.long_script = os.path.join(work, "long-line.script")
        write_with_a_long_line(self.long_script, b"expect ", 100 * 1000 * 1000)
        self.large_facility = sized(os.path.join(work, "large.facility"), b"# large\n",
                                    MOST_FILE_BYTES + 1)
        self.large_script = sized(os.path.join(work, "large.script"), b"# large\n",
                                  MOST_FILE_BYTES + 1)
        self.zeros = sized(os.path.join(work, "zeros.so"), b"", 4096)
        # Korvel needing a string library of a name nowhere: a panel library
        # by its header that its loader cannot load, wherever the build
        # finds its own string library.
        lonely = os.path.join(work, "lonely")
        os.makedirs(lonely)
        self.lonely_korvel = os.path.join(lonely, os.path.basename(options.korvel))
        with open(options.korvel, "rb") as given:
            library = given.read()
        needed = b"libvorn_string.so\0"
        assert needed in library, "Korvel needs no libvorn_string.so"
        with open(self.lonely_korvel, "wb") as lonely_library:
            lonely_library.write(library.replace(needed, b"libvorn_absent.so\0"))

    def run(self, arguments):
        command = self.options.launcher + [self.options.panel_host] + arguments
        return time_limits.run(command, TIMEOUT, capture_output=True, text=True,
                               errors="replace", stdin=subprocess.DEVNULL)

    def check(self, arguments, condition, what, result):
        if not condition:
            self.failures.append("%s: %s\n  exit %d\n  stdout: %r\n  stderr: %r" % (
                " ".join(arguments), what, result.returncode, result.stdout[:2000],
                result.stderr[:2000]))

    def command(self, name, library, facility=None, script=None):
        """The arguments of command `name` on `library`: serve on a free port."""
        arguments = [name, library]
        if facility is not None or name == "serve":
            arguments += ["--facility", facility if facility is not None
                          else self.options.facility]
        if script is not None:
            arguments += ["--script", script]
        elif name == "run":
            arguments += ["--script", self.options.script]
        if name == "serve":
            arguments += ["--listen", "127.0.0.1:0"]
        return arguments

    def refused(self, arguments, said):
        """Wrong input, with `said` and nothing else on standard error: each
        line a message about no place, or (FILE, LINE, WHAT), one about a line
        of a file, which reads as a compiler's."""
        result = self.run(arguments)
        expected = "".join(("%s:%d: error: %s\n" % line if isinstance(line, tuple)
                            else "panel-host: %s\n" % line) for line in said)
        self.check(arguments, result.returncode == WRONG_INPUT and result.stderr == expected,
                   "expected exit %d and %r" % (WRONG_INPUT, expected), result)

    def facilities(self):
        for name in self.commands:
            korvel = self.options.korvel
            for path, kind in [("/dev/zero", "a device"), (self.fifo, "a FIFO")]:
                self.refused(self.command(name, korvel, facility=path),
                             ["%s: is %s, not a facility file" % (path, kind)])
            self.refused(self.command(name, korvel, facility=self.long_facility),
                         [(self.long_facility, 1, "the line is longer than 4 MiB, the most a "
                           "line may hold; the facility file is read no further"),
                          "the facility file has 1 line that cannot be read; nothing was run"])
            self.refused(self.command(name, korvel, facility=self.large_facility),
                         ["%s: is larger than 256 MiB, the most a facility file may hold"
                          % self.large_facility])

    def scripts(self):
        korvel = self.options.korvel
        for path, kind in [("/dev/zero", "a device"), (self.fifo, "a FIFO")]:
            self.refused(self.command("run", korvel, script=path),
                         ["%s: is %s, not a script" % (path, kind)])
        self.refused(self.command("run", korvel, script=self.long_script),
                     [(self.long_script, 1, "the line is longer than 4 MiB, the most a line "
                       "may hold; the script is read no further")])
        self.refused(self.command("run", korvel, script=self.large_script),
                     ["%s: is larger than 256 MiB, the most a script may hold"
                      % self.large_script])

    def libraries(self):
        neither = "is not a panel library: the file is neither a Windows module nor an ELF object"
        for name in self.commands:
            for path, why in [("/dev/zero", "is a device, not a panel library"),
                              (self.fifo, "is a FIFO, not a panel library"),
                              (self.zeros, neither), (self.options.script, neither)]:
                self.refused(self.command(name, path), ["%s: %s" % (path, why)])
            # A panel library that cannot be loaded fails, in every command.
            arguments = self.command(name, self.lonely_korvel)
            result = self.run(arguments)
            self.check(arguments, result.returncode == FAILED and re.search(
                r"cannot load %s: " % re.escape(self.lonely_korvel),
                result.stdout + result.stderr), "expected exit %d: cannot load" % FAILED, result)

    def long_lines_read(self):
        """A line of 1 MB, in a facility and in a script, is read as any other."""
        facility = os.path.join(self.options.work, "megabyte-line.facility")
        shutil.copy(self.options.facility, facility)
        with open(facility, "a", encoding="utf-8") as file:
            file.write("query " + "q" * (1 << 20) + "\n")
        script = os.path.join(self.options.work, "megabyte-line.script")
        with open(self.options.script, encoding="utf-8") as given:
            lines = given.read()
        with open(script, "w", encoding="utf-8") as file:
            file.write("# " + "c" * (1 << 20) + "\n" + lines)
        arguments = ["run", self.options.korvel, "--facility", facility, "--script", script,
                     "--quiet"]
        result = self.run(arguments)
        self.check(arguments, result.returncode == 0, "expected exit 0", result)


def main():
    parser = argparse.ArgumentParser()
    for name in ["--panel-host", "--korvel", "--script", "--facility", "--work"]:
        parser.add_argument(name, required=True)
    parser.add_argument("--serve", action="store_true")
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    cases = Cases(options)
    try:
        cases.facilities()
        cases.scripts()
        cases.libraries()
        cases.long_lines_read()
    except AssertionError as error:  # a run that did not end in time: the rest would not either
        cases.failures.append(str(error))
    finally:
        shutil.rmtree(options.work, ignore_errors=True)
    for failure in cases.failures:
        print("FAILED: " + failure)
    print("%d failed" % len(cases.failures))
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
