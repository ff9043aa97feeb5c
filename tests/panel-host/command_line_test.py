#!/usr/bin/env python3
"""panel-host's command line: each mistake in every command gives its exact
message and exit code; the help lists the commands in order, the replay verbs
under a heading of their own, the help command's own help and the facility
file's guide.

Usage: command_line_test.py --panel-host EXE --korvel LIB --script FILE
                            --facility-doc FILE --work FOLDER [--serve]
                            [-- LAUNCHER...]
Exits 0 when every case passed; a failed case prints what panel-host said.
"""

import argparse
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

# Seconds one run of panel-host may take.
TIMEOUT = time_limits.scaled(30)


def mistakes(korvel, missing, serve):
    """(arguments, exit code, the whole of standard error) for each mistake."""
    commands = "run, validate, diff, serve, help" if serve else "run, validate, diff, help"
    range_of_timeout = "a whole number from 0 to 86400"
    cases = [
        (["bogus"], 2,
         'unknown command "bogus"; the commands are %s' % commands),
        (["valdiate"], 2, 'unknown command "valdiate"; did you mean "validate"?'),
        ([], 2, "a command is needed; the commands are %s (panel-host help)" % commands),
        (["--verison"], 2, 'unknown option "--verison"; did you mean "--version"?'),
        (["run", "--bogus"], 2,
         'unknown option "--bogus"; panel-host help run lists the options'),
        (["run", "--jsno", korvel], 2, 'unknown option "--jsno"; did you mean "--json"?'),
        (["run", "--recrod=x", korvel], 2,
         'unknown option "--recrod"; did you mean "--record"?'),
        (["validate", "--bogus"], 2,
         'unknown option "--bogus"; panel-host help validate lists the options'),
        (["validate", "--sede", "1", korvel], 2,
         'unknown option "--sede"; did you mean "--seed"?'),
        (["help", "--bogus"], 2,
         'unknown option "--bogus"; panel-host help help lists the options'),
        (["run"], 2, "run needs a panel library: panel-host run LIBRARY (panel-host help run)"),
        (["validate"], 2,
         "validate needs a panel library: panel-host validate LIBRARY "
         "(panel-host help validate)"),
        (["run", korvel, "extra"], 2,
         'unexpected argument "extra" to run; panel-host help run shows what it takes'),
        (["run", korvel, "--timeout"], 2, "--timeout needs a value: --timeout N"),
        (["run", missing], 2, "%s: the panel library does not exist" % missing),
        (["validate", missing], 2, "%s: the panel library does not exist" % missing),
        (["help", "nosuch"], 2,
         'no help on "nosuch"; the topics are %s, facility' % commands),
        (["help", "facilty"], 2, 'no help on "facilty"; did you mean "facility"?'),
        # After "--" every word is an argument: an option there is told as
        # one, and never suggested for itself.
        (["run", "--", korvel, "--facility", "x"], 2,
         'unexpected argument "--facility" to run: options after "--" are not read as '
         "options; give them before it"),
        (["run", korvel, "--", "--json"], 2,
         'unexpected argument "--json" to run: options after "--" are not read as options; '
         "give them before it"),
        (["validate", korvel, "--", "extra"], 2,
         'unexpected argument "extra" to validate; panel-host help validate shows what it takes'),
        # validate's numbers keep their ranges.
        (["validate", korvel, "--seed", "-1"], 2,
         '--seed: "-1" is not a whole number from 0 to 18446744073709551615'),
        (["validate", korvel, "--seed", "18446744073709551616"], 2,
         '--seed: "18446744073709551616" is not '
         "a whole number from 0 to 18446744073709551615"),
        (["validate", korvel, "--seed", "0x10"], 2,
         '--seed: "0x10" is not a whole number from 0 to 18446744073709551615'),
        (["validate", korvel, "--events", "1000000001"], 2,
         '--events: "1000000001" is not a whole number from 0 to 1000000000'),
        (["validate", korvel, "--events", "1e3"], 2,
         '--events: "1e3" is not a whole number from 0 to 1000000000'),
    ]
    # --timeout and --color, the same in every command that runs a panel.
    for command in ["run", "validate"] + (["serve"] if serve else []):
        extra = ["--facility", "x"] if command == "serve" else []
        cases += [
            ([command, korvel, "--timeout", "-1"] + extra, 2,
             '--timeout: "-1" is not ' + range_of_timeout),
            ([command, korvel, "--timeout", "86401"] + extra, 2,
             '--timeout: "86401" is not ' + range_of_timeout),
            ([command, korvel, "--timeout", "99999999999999999999"] + extra, 2,
             '--timeout: "99999999999999999999" is not ' + range_of_timeout),
            ([command, korvel, "--timeout", "2.5"] + extra, 2,
             '--timeout: "2.5" is not %s' % range_of_timeout),
            ([command, korvel, "--color", "sometimes"] + extra, 2,
             "--color: sometimes not in {auto,always,never}"),
            ([command, korvel, "--colr=never"] + extra, 2,
             'unknown option "--colr"; did you mean "--color"?'),
        ]
    if serve:
        cases += [
            (["serve", "--bogus"], 2,
             'unknown option "--bogus"; panel-host help serve lists the options'),
            (["serve", "--lisen", "x", korvel], 2,
             'unknown option "--lisen"; did you mean "--listen"?'),
            (["serve", korvel], 2, "serve needs --facility FILE (panel-host help serve)"),
            (["serve", missing, "--facility", "x"], 2,
             "%s: the panel library does not exist" % missing),
        ]
    return [(arguments, code, "panel-host: " + said + "\n") for arguments, code, said in cases]


class Cases:
    def __init__(self, options):
        self.options = options
        self.failures = []

    def run(self, arguments):
        command = self.options.launcher + [self.options.panel_host] + arguments
        return time_limits.run(command, TIMEOUT, capture_output=True, text=True,
                               errors="replace")

    def check(self, arguments, condition, what, result):
        if not condition:
            self.failures.append("%s: %s\n  exit %d\n  stdout: %r\n  stderr: %r" % (
                " ".join(arguments), what, result.returncode, result.stdout[:2000],
                result.stderr[:2000]))

    def mistakes(self):
        missing = os.path.join(self.options.work, "no-such-panel.so")
        for arguments, code, said in mistakes(self.options.korvel, missing,
                                              self.options.serve):
            result = self.run(arguments)
            self.check(arguments, result.returncode == code and result.stderr == said,
                       "expected exit %d and %r" % (code, said), result)

    def record_onto_a_folder(self):
        """--record onto a folder, or into one that is not there: wrong input,
        before the panel is loaded, and nothing written."""
        folder = os.path.join(self.options.work, "records")
        os.makedirs(folder)
        for record, said in [
                (folder, "%s: is a folder, not a file for the record" % folder),
                (os.path.join(folder, "none", "x.script"),
                 "%s: cannot write the record: No such file or directory"
                 % os.path.join(folder, "none", "x.script"))]:
            arguments = ["run", self.options.korvel, "--script", self.options.script,
                         "--record", record]
            result = self.run(arguments)
            self.check(arguments, result.returncode == 2 and result.stdout == "" and
                       result.stderr == "panel-host: %s\n" % said and not os.listdir(folder),
                       "expected exit 2, no trace, nothing written and %r" % said, result)

    def help(self):
        result = self.run(["help"])
        self.check(["help"], result.returncode == 0 and re.search(
            r"\nCommands:\n  run .*\n  validate .*\n  diff .*\n%s  help .*\n" %
            ("  serve .*\n" if self.options.serve else ""), result.stdout) and
            "panel-host help facility" in result.stdout,
            "the commands in the order run, validate, diff, serve, help, and the facility topic",
            result)
        result = self.run(["run", "--help"])
        everyday, _, replay = result.stdout.partition(
            "\nReplay verbs (validate writes these into its replay scripts):\n")
        self.check(["run", "--help"], result.returncode == 0 and "  press ID" in everyday and
                   "query-exact" not in everyday and "hand-back" not in everyday and
                   replay.startswith("  query-exact ") and "\n  check-blocks NAME" in replay and
                   "\n  press ID" not in replay,
                   "the everyday verbs, then the replay verbs under their heading", result)
        for flag in ["--help", "-h"]:
            result = self.run(["help", flag])
            self.check(["help", flag], result.returncode == 0 and result.stdout.startswith(
                "Print the help of panel-host, of a command, or of the facility file\n"
                "Usage: panel-host help [OPTIONS] [topic]\n") and
                "\n  facility " in result.stdout and "Exit codes" not in result.stdout,
                "the help command's own help", result)
        with open(self.options.facility_doc, encoding="utf-8") as doc:
            guide = doc.read()
        result = self.run(["help", "facility"])
        self.check(["help", "facility"], result.returncode == 0 and result.stdout == guide and
                   guide.startswith("THE FACILITY FILE\n"), "docs/facility.md, whole", result)


def main():
    parser = argparse.ArgumentParser()
    for name in ["--panel-host", "--korvel", "--script", "--facility-doc", "--work"]:
        parser.add_argument(name, required=True)
    parser.add_argument("--serve", action="store_true")
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    cases = Cases(options)
    try:
        cases.mistakes()
        cases.record_onto_a_folder()
        cases.help()
    except AssertionError as error:  # a run that did not end in time: the rest would not either
        cases.failures.append(str(error))
    for failure in cases.failures:
        print("FAILED: " + failure)
    print("%d failed" % len(cases.failures))
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
