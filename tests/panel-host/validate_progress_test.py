#!/usr/bin/env python3
"""validate shows how far a long check has got while its output is a
terminal, on one line written over in place and gone before the result; and
nothing of it where its output is not a terminal. The check is long because
the broken panel's timer ticks are slow (it returns from each)."""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

# Seconds one check may take, on a terminal or into a pipe.
TIMEOUT = time_limits.scaled(60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--panel-host", required=True)
    parser.add_argument("--broken", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    # validate makes the replays' folder only in a folder that is there.
    os.makedirs(options.work, exist_ok=True)
    command = options.launcher + [options.panel_host, "validate", options.broken,
                                  "--check", "revertives-and-timers", "--timeout", "5",
                                  "--slow", "0",  # a long check of slow calls
                                  "--replays", os.path.join(options.work, "replays")]
    env = dict(os.environ, BROKEN_PANEL_FAULT="slow-timer")
    failures = []

    try:
        status, output = time_limits.on_terminal(command, env, TIMEOUT)
        output = output.decode(errors="replace")
        piped = time_limits.run(command, TIMEOUT, env=env, capture_output=True, text=True)
    except AssertionError as error:  # it did not end in time
        print("FAILED: %s" % error)
        return 1
    progress = "\r  revertives-and-timers: event "
    if status != 0:
        failures.append("under a terminal validate exited with %d" % status)
    if progress not in output:
        failures.append("under a terminal no progress line was shown")
    elif "\r\x1b[KPASS revertives-and-timers" not in output:
        failures.append("the progress line was not cleared before the result")

    if piped.returncode != 0:
        failures.append("into a pipe validate exited with %d" % piped.returncode)
    if "\r" in piped.stdout + piped.stderr:
        failures.append("into a pipe a progress line was shown")

    if failures:
        print("under a terminal:\n" + output + "\ninto a pipe:\n" + piped.stdout + piped.stderr)
        print("\n".join("FAILED: " + failure for failure in failures))
        return 1
    print("validate's progress: shown on a terminal, not into a pipe")
    return 0


if __name__ == "__main__":
    sys.exit(main())
