#!/usr/bin/env python3
"""A check's child that something outside panel-host kills or stops: told as
such ("killed from outside", "stopped from outside"), never as the panel's
fault, with no replay, since none plays it; a stopped child is ended once
it has stood stopped for the time allowed. (run's prompt has the same in
prompt_test.py.)

Usage: outside_test.py --panel-host EXE --broken LIB --work FOLDER
                       [-- LAUNCHER...]
Exits 0 when every case passed; a failed case prints what validate said.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

# Seconds validate may take.
TIMEOUT = time_limits.scaled(60)
# A check of many slow events: each timer tick of the panel takes 200 ms,
# which --slow 0 lets it take.
CHECK = ["--check", "revertives-and-timers", "--timeout", "2", "--slow", "0"]
FAULT = "slow-timer"


def child_of(pid):
    """The child process validate runs its check in, once it runs."""
    return time_limits.child_of(pid, TIMEOUT)


def validate_with(options, folder, signal_number):
    """Runs validate, sends its check's child `signal_number` once it has
    begun, and gives validate's exit code and output."""
    command = options.launcher + [options.panel_host, "validate", options.broken] + CHECK + [
        "--replays", os.path.join(folder, "replays")]
    env = dict(os.environ, BROKEN_PANEL_FAULT=FAULT)
    with subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, start_new_session=True) as process:
        try:
            child = child_of(process.pid)
            time.sleep(0.2)  # into the check, which takes seconds
            os.kill(child, signal_number)
            output, _ = process.communicate(timeout=TIMEOUT)
        except BaseException:
            time_limits.kill_group(process.pid)
            process.communicate()
            raise
        return process.returncode, output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--panel-host", required=True)
    parser.add_argument("--broken", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    cases = [
        ("killed", signal.SIGKILL,
         r"\nFAIL revertives-and-timers: killed from outside: signal 9 \(Killed\)\n"),
        ("stopped", signal.SIGSTOP,
         r"\nFAIL revertives-and-timers: stopped from outside: it stood stopped \(SIGSTOP\) "
         r"for 2 s(, at event [0-9]+)?\n"),
    ]
    failed = 0
    for name, signal_number, headline in cases:
        folder = os.path.join(options.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        try:
            status, output = validate_with(options, folder, signal_number)
        except (AssertionError, subprocess.TimeoutExpired) as error:
            status, output = None, str(error)
        problems = []
        if status != 1:
            problems.append("exit %s, not 1" % status)
        if not re.search(headline, output):
            problems.append("no %r" % headline)
        if "  no replay: it was ended from outside, which no replay plays\n" not in output:
            problems.append("no word that no replay plays it")
        if os.path.exists(os.path.join(folder, "replays")):
            problems.append("a replay was written")
        print("%s %s" % ("FAIL" if problems else "PASS", name))
        if problems:
            failed += 1
            print(output + "\n".join("  " + problem for problem in problems))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
