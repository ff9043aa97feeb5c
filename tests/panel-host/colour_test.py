#!/usr/bin/env python3
"""Colour on a terminal: under a pseudo-terminal run's violations, failed
summary and notes, and validate's FAIL lines and failed summary, are in
colour; with NO_COLOR set, with TERM dumb or unset, through a pipe, and in
--json there is none. --color=always colours through a pipe and despite
NO_COLOR and TERM, --color=never colours nothing on a terminal.

Usage: colour_test.py --panel-host EXE --korvel LIB --broken LIB
                      --keep-reply FILE --work FOLDER [-- LAUNCHER...]
Exits 0 when every case passed; a failed case prints what panel-host wrote.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

RED = "\x1b[31m"
YELLOW = "\x1b[33m"
OFF = "\x1b[0m"
# Seconds one run of panel-host may take.
TIMEOUT = time_limits.scaled(30)


def on_terminal(command, env):
    """What `command` writes to a pseudo-terminal, and its exit code."""
    status, output = time_limits.on_terminal(command, env, TIMEOUT)
    return output.decode("latin-1"), status


def through_pipe(command, env):
    result = time_limits.run(command, TIMEOUT, env=env, capture_output=True)
    return (result.stdout + result.stderr).decode("latin-1"), result.returncode


def main():
    parser = argparse.ArgumentParser()
    for name in ["--panel-host", "--korvel", "--broken", "--keep-reply", "--work"]:
        parser.add_argument(name, required=True)
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    # validate makes the replays' folder only in a folder that is there.
    os.makedirs(options.work, exist_ok=True)
    panel_host = options.launcher + [options.panel_host]
    env = dict(os.environ, BROKEN_PANEL_FAULT="keep-reply", TERM="xterm")
    env.pop("NO_COLOR", None)
    no_colour = dict(env, NO_COLOR="1")
    dumb = dict(env, TERM="dumb")
    no_term = dict(env)
    no_term.pop("TERM")
    violation = panel_host + ["run", options.broken, "--script", options.keep_reply]
    # Korvel without a facility: notes of what the host lacks, and a pass.
    empty_script = os.path.join(options.work, "empty.script")
    open(empty_script, "w").close()
    notes = panel_host + ["run", options.korvel, "--script", empty_script]
    failed_check = panel_host + ["validate", options.broken, "--check", "load", "--replays",
                                 os.path.join(options.work, "replays")]
    # NAME, HOW, COMMAND, ENVIRONMENT, EXIT, what the output holds, or None
    # for no escape byte at all.
    cases = [
        ("run's violation and summary in red", on_terminal, violation, env, 1,
         [RED + "!! violation: the reply to \"XI '1' ''\" was not handed back",
          RED + "panel-host: 1 violation of the plug-in contract"]),
        ("run's notes in yellow, a passed summary plain", on_terminal, notes, env, 0,
         [YELLOW + "-- no instance \"CAR Package Names\" in the facility" + OFF,
          "\npanel-host: no violation of the plug-in contract"]),
        ("validate's FAIL line and summary in red", on_terminal, failed_check, env, 1,
         [RED + "FAIL load: start-up and teardown (event 0): the reply to",
          RED + "0 passed, 1 failed" + OFF]),
        ("run with NO_COLOR", on_terminal, violation, no_colour, 1, None),
        ("run's notes with NO_COLOR", on_terminal, notes, no_colour, 0, None),
        ("validate with NO_COLOR", on_terminal, failed_check, no_colour, 1, None),
        ("run through a pipe", through_pipe, violation, env, 1, None),
        ("validate through a pipe", through_pipe, failed_check, env, 1, None),
        ("run --json on a terminal", on_terminal, violation + ["--json"], env, 1, None),
        ("validate --json on a terminal", on_terminal, failed_check + ["--json"], env, 1, None),
        ("run with TERM=dumb", on_terminal, violation, dumb, 1, None),
        ("validate with TERM=dumb", on_terminal, failed_check, dumb, 1, None),
        ("run's notes with TERM unset", on_terminal, notes, no_term, 0, None),
        ("run --color=auto on a terminal", on_terminal, violation + ["--color=auto"], env, 1,
         [RED + "!! violation: the reply to"]),
        ("run --color=never on a terminal", on_terminal, violation + ["--color=never"], env, 1,
         None),
        ("validate --color never on a terminal", on_terminal,
         failed_check + ["--color", "never"], env, 1, None),
        ("run --color=always through a pipe", through_pipe, violation + ["--color=always"], env,
         1, [RED + "!! violation: the reply to \"XI '1' ''\" was not handed back",
             RED + "panel-host: 1 violation of the plug-in contract"]),
        ("run's notes --color=always with NO_COLOR and TERM=dumb", through_pipe,
         notes + ["--color=always"], dict(no_colour, TERM="dumb"), 0,
         [YELLOW + "-- no instance \"CAR Package Names\" in the facility" + OFF]),
        ("validate --color=always through a pipe", through_pipe,
         failed_check + ["--color=always"], no_colour, 1,
         [RED + "FAIL load: start-up and teardown (event 0): the reply to",
          RED + "0 passed, 1 failed" + OFF]),
        ("run --json --color=always", through_pipe, violation + ["--json", "--color=always"], env,
         1, None),
    ]
    failures = []
    for name, how, command, environment, code, holds in cases:
        try:
            output, status = how(command, environment)
        except AssertionError as error:  # it did not end in time
            failures.append("%s: %s" % (name, error))
            continue
        if holds is None:
            good = "\x1b" not in output
        else:
            good = all(text in output for text in holds)
        if status != code or not good:
            failures.append("%s: exit %d (expected %d)\n%r" % (name, status, code, output))
    for failure in failures:
        print("FAILED: " + failure)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
