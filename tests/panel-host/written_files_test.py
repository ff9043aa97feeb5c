#!/usr/bin/env python3
"""The files panel-host writes (validate's replays, run's record) where
others may have put links and where the disk is full: a link where a file
goes is replaced and its target left as it was, a link to nothing makes
nothing elsewhere; a --replays that is a file, or that lies in a folder that
is not there, is refused before any check runs; a full disk is named as
such, with no part of a file left; and --record onto a device is refused
before the panel is loaded.

The full disk is a small tmpfs, mounted in a mount namespace of the test's
own (unshare), which goes with it whatever happens; where no such namespace
can be had, those cases are skipped and say so.

Usage: written_files_test.py --panel-host EXE --broken LIB --work FOLDER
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
TIMEOUT = time_limits.scaled(60)
PASSED = 0
FAILED = 1
WRONG_INPUT = 2
VICTIM = "the victim's own text\n"
# A run whose panel writes into a reply at the first button event: its
# check fails, and its replay is written.
FAULT = "write-reply"
# The size of the full disk: room for panel-host's temporary file to be
# made, none for what it writes into it.
DISK = "64k"


def listed(folder):
    return sorted(os.listdir(folder))


class Cases:
    def __init__(self, options):
        self.options = options
        self.folder = None
        self.failures = []

    def panel_host(self, arguments, cwd=None, wrap=None, fault=FAULT):
        command = self.options.launcher + [self.options.panel_host] + arguments
        if wrap:
            command = wrap + command
        env = dict(os.environ, BROKEN_PANEL_FAULT=fault)
        return time_limits.run(command, TIMEOUT, capture_output=True, text=True, env=env,
                               cwd=cwd or self.folder)

    def check(self, name, condition, what, result):
        if not condition:
            self.failures.append("%s: %s\n  exit %d\n  stdout: %s\n  stderr: %s" % (
                name, what, result.returncode, result.stdout[-3000:], result.stderr[-3000:]))

    def validate(self, *arguments, **options):
        return self.panel_host(["validate", self.options.broken, "--check", "buttons"] +
                               list(arguments), **options)

    def a_link_where_a_replay_goes_is_replaced(self):
        replays = os.path.join(self.folder, "replays")
        os.makedirs(replays)
        victim = os.path.join(self.folder, "victim")
        with open(victim, "w", encoding="utf-8") as file:
            file.write(VICTIM)
        os.symlink(victim, os.path.join(replays, "buttons.script"))
        result = self.validate("--replays", replays)
        with open(victim, encoding="utf-8") as file:
            kept = file.read()
        script = os.path.join(replays, "buttons.script")
        self.check("a link in the replays' folder", result.returncode == FAILED and
                   kept == VICTIM and not os.path.islink(script) and
                   open(script, encoding="utf-8").read().startswith("# Replays") and
                   listed(replays) == ["buttons.script"],
                   "the check fails, its replay replaces the link, the victim is untouched",
                   result)

    def a_link_to_nothing_makes_nothing_elsewhere(self):
        replays = os.path.join(self.folder, "validate-replays")
        os.makedirs(replays)
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.makedirs(elsewhere)
        os.symlink(os.path.join(elsewhere, "made"), os.path.join(replays, "buttons.script"))
        # The default folder, validate-replays in the folder it runs in.
        result = self.validate()
        self.check("a link to nothing in validate-replays", result.returncode == FAILED and
                   listed(elsewhere) == [] and
                   not os.path.islink(os.path.join(replays, "buttons.script")) and
                   re.search(r"replay: [^\n]*panel-host[.a-z]*'? run ", result.stdout),
                   "the replay replaces the link, nothing is made where it pointed", result)

    def a_replays_folder_that_cannot_be_is_refused_before_any_check(self):
        afile = os.path.join(self.folder, "afile")
        with open(afile, "w", encoding="utf-8") as file:
            file.write(VICTIM)
        missing = os.path.join(self.folder, "nonexist", "dir")
        for given, said in [(afile, "panel-host: --replays: %s is a file, not a folder\n" % afile),
                            (missing, "panel-host: --replays: %s cannot be made: the folder %s "
                                      "is not there\n" % (missing, os.path.dirname(missing)))]:
            result = self.validate("--replays", given)
            self.check("--replays " + given, result.returncode == WRONG_INPUT and
                       result.stdout == "" and result.stderr == said and
                       open(afile, encoding="utf-8").read() == VICTIM and
                       not os.path.exists(os.path.dirname(missing)),
                       "exit 2 before any check, nothing written, and %r" % said, result)

    def full_disk(self):
        """A mount namespace of the test's own with a small, full tmpfs at
        `disk`, made by the words before panel-host's; None where no such
        namespace can be had."""
        disk = os.path.join(self.folder, "disk")
        os.makedirs(disk)
        fill = ('mount -t tmpfs -o size=%s tmpfs "$0" && mkdir "$0/replays" && '
                '{ dd if=/dev/zero of="$0/fill" bs=4096 2>/dev/null; true; } && exec "$@"' % DISK)
        wrap = ["unshare", "--mount", "--map-root-user", "sh", "-c", fill, disk]
        probe = time_limits.run(wrap + ["true"], TIMEOUT, capture_output=True)
        if probe.returncode != 0:
            print("SKIP the full disk: no mount namespace here (%s)" %
                  probe.stderr.decode(errors="replace").strip())
            return None, None
        return disk, wrap

    def a_full_disk_is_named_and_leaves_nothing(self):
        disk, wrap = self.full_disk()
        if wrap is None:
            return
        replays = os.path.join(disk, "replays")
        result = self.validate("--replays", replays, wrap=wrap)
        self.check("validate onto a full disk", result.returncode == FAILED and
                   "  no replay: cannot write %s/buttons.script: the disk is full\n" % replays
                   in result.stdout, "the check fails, and the replay's write names the full disk",
                   result)
        record = os.path.join(disk, "session.record")
        result = self.panel_host(["run", self.options.broken, "--script", self.empty_script(),
                                  "--record", record], wrap=wrap)
        self.check("run --record onto a full disk", result.returncode == WRONG_INPUT and
                   result.stderr.endswith("panel-host: %s: cannot write the record: the disk is "
                                          "full\n" % record),
                   "exit 2, and the record's write names the full disk", result)
        # What the namespace's tmpfs held went with it; here, beneath it,
        # nothing was written.
        self.check("beneath the full disk", listed(disk) == [], "nothing written", result)

    def empty_script(self):
        script = os.path.join(self.folder, "empty.script")
        with open(script, "w", encoding="utf-8"):
            pass
        return script

    def a_record_replaces_a_link_and_refuses_a_device(self):
        victim = os.path.join(self.folder, "victim")
        with open(victim, "w", encoding="utf-8") as file:
            file.write(VICTIM)
        record = os.path.join(self.folder, "session.record")
        os.symlink(victim, record)
        result = self.panel_host(["run", self.options.broken, "--script", self.empty_script(),
                                  "--record", record])
        self.check("--record onto a link", result.returncode == PASSED and
                   open(victim, encoding="utf-8").read() == VICTIM and
                   not os.path.islink(record) and
                   open(record, encoding="utf-8").read().startswith("# A session of panel-host"),
                   "the record replaces the link, the victim is untouched", result)
        result = self.panel_host(["run", self.options.broken, "--script", self.empty_script(),
                                  "--record", "/dev/full"])
        said = ("panel-host: /dev/full: is a device, a pipe or a socket, not a file for the "
                "record\n")
        self.check("--record onto a device", result.returncode == WRONG_INPUT and
                   result.stdout == "" and result.stderr == said,
                   "exit 2 before the panel is loaded, and %r" % said, result)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--panel-host", required=True)
    parser.add_argument("--broken", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    cases = Cases(options)
    names = [name for name in vars(Cases) if name.startswith("a_")]
    failed = 0
    for name in names:
        cases.folder = os.path.join(options.work, name)
        shutil.rmtree(cases.folder, ignore_errors=True)
        os.makedirs(cases.folder)
        before = len(cases.failures)
        try:
            getattr(cases, name)()
        except AssertionError as error:  # a run that did not end in time
            cases.failures.append("%s: %s" % (name, error))
        failed += len(cases.failures) > before
        print("%s %s" % ("PASS" if len(cases.failures) == before else "FAIL", name))
    for failure in cases.failures:
        print("FAILED " + failure)
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
