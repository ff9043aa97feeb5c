#!/usr/bin/env python3
"""panel-host run's prompt under a pseudo-terminal, typed at as an engineer
types: expectations met and failed, lines that cannot be read, Ctrl-C,
history, completion, help, a session recorded with the checks typed and
played back, and a panel that crashes or hangs at the prompt.

Usage: prompt_test.py --panel-host EXE --korvel LIB --broken LIB --facility FILE
                      --work FOLDER [--line-editing] [-- LAUNCHER...]
Each case runs in a state folder of its own under FOLDER (XDG_STATE_HOME), so
that the engineer's own history is never touched. Exits 0 when every case
passed; a failed case prints what the terminal showed, and whatever it
started is killed before the next case runs.
"""

import argparse
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import termios
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

# Seconds a step may take: an answer at the prompt, the end of a session, a
# replay of a record.
TIMEOUT = time_limits.scaled(30)


class Terminal:
    """panel-host run on the slave side of a pseudo-terminal, the leader of
    a process group of its own."""

    def __init__(self, command, env, editing):
        self.editing = editing
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execvpe(command[0], command, env)
            finally:
                os._exit(127)  # pylint: disable=protected-access
        self.output = ""
        self.seen = 0  # expect() looks at the output after this point
        self.status = None

    def _read(self, until):
        ready, _, _ = select.select([self.fd], [], [], max(0.0, until - time.monotonic()))
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            return None
        self.output += data.decode("latin-1")
        return True

    def expect(self, pattern, timeout=TIMEOUT):
        """Waits until the output after what was matched before matches."""
        regex = re.compile(pattern)
        until = time.monotonic() + timeout
        while True:
            match = regex.search(self.output, self.seen)
            if match:
                self.seen = match.end()
                return match
            got = self._read(until)
            if got is None or (got is False and time.monotonic() >= until):
                raise AssertionError("no %r in the output %s" % (
                    pattern, "before it ended" if got is None else "within %.0f s" % timeout))

    def prompt(self):
        """Waits for the prompt, and with line editing for the terminal in the
        editor's raw mode, which it enters only after it has drawn the prompt:
        a Ctrl-D typed before that reaches the terminal's own line handling,
        which turns it into the end of a line nobody reads, as it would for
        any program that edits lines."""
        self.expect(r"panel-host> ")
        until = time.monotonic() + TIMEOUT
        while self.editing and termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() >= until:
                raise AssertionError("the terminal is not in raw mode within %.0f s" % TIMEOUT)
            time.sleep(0.005)

    def send(self, keys):
        os.write(self.fd, keys.encode("latin-1"))

    def line(self, text):
        self.prompt()
        self.send(text + "\r")

    def end(self, timeout=TIMEOUT):
        """Reads to the end of the output and gives panel-host's exit code."""
        until = time.monotonic() + timeout
        while self._read(until):
            pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done == self.pid:
                self.close()
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        self.kill()
        raise AssertionError("panel-host did not end within %.0f s" % timeout)

    def kill(self):
        """Kills panel-host's process group and reaps panel-host, if it runs."""
        if self.fd is not None:
            time_limits.kill_group(self.pid)
            os.waitpid(self.pid, 0)
            self.close()

    def close(self):
        os.close(self.fd)
        self.fd = None


class Cases:
    def __init__(self, options):
        self.options = options
        self.editing = options.line_editing
        self.folder = None
        self.terminals = []  # of the case that runs

    def run(self, *arguments, library=None, fault=None, state="state"):
        env = dict(os.environ)
        env["XDG_STATE_HOME"] = os.path.join(self.folder, state)
        if fault:
            env["BROKEN_PANEL_FAULT"] = fault
        command = self.options.launcher + [
            self.options.panel_host, "run", library or self.options.korvel,
            "--facility", self.options.facility] + list(arguments)
        self.terminals.append(Terminal(command, env, self.editing))
        return self.terminals[-1]

    def leave(self, terminal):
        """Leaves as an engineer does: Ctrl-C at an empty line, or quit."""
        if self.editing:
            terminal.prompt()
            terminal.send("\x03")
        else:
            terminal.line("quit")

    # Each case: a name and what it checks.

    def expectations_hold_at_the_prompt(self):
        t = self.run()
        # A pick starts the deselect timer, which ticks on the real clock;
        # its commands follow those of the pick.
        t.line("pick 5")
        t.expect(r"\[panel\]  TP 'select=-1' '1' 'Sources'")
        for command in ["RN 12 0 5", "RC 13 7 40 ',' 0", "RC 14 9 41 ',' 0", "ET 1 250",
                        "TP 'text=VT 1' '1' 'video_source'",
                        "TP 'text=VT 1 AUD' '1' 'audio_source'", "ET 1",
                        "TP 'select=-1' '1' 'Sources'"]:
            t.line("expect " + command)
        t.line("expect-end")
        t.line("press WFM_Mon")
        t.expect(r"\[panel\]  TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
        t.line("expect TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
        t.line("expect-end")
        t.prompt()
        assert "FAIL" not in t.output, "an expectation failed"
        # Each expectation met says so on a line of its own.
        for acknowledged in ["ok  expect RN 12 0 5\r?\n", "ok  expect TP 'select=-1' '1' 'Sources'\r?\n",
                             "ok  expect-end\r?\n"]:
            assert re.search(acknowledged, t.output), "no %r" % acknowledged
        t.send("expect RU 13\r")
        t.expect(r"FAIL prompt:14: expected \"RU 13\", but the panel sent nothing more")
        t.line("press WFM_Mon")
        t.line("expect nothing")
        t.expect(r"FAIL prompt:16: expected \"nothing\"")
        self.leave(t)
        t.expect(r"\[panel\]  AS")
        # The last line names the lines that failed.
        t.expect(r"panel-host: no violation of the plug-in contract; "
                 r"2 lines failed: prompt:14, prompt:16\r?\n")
        assert t.end() == 1, "a failed expectation must fail the session"

    def wrong_lines_are_reported_and_do_not_count(self):
        t = self.run()
        # A line that cannot be read is an error of the typing, not a failure.
        for line, error in [
                ("pick 99999999999", r"prompt:1: error: \"99999999999\" is not a whole number from "
                                     r"-2147483648 to 2147483647 \(write pick N\)"),
                ("pcik 5", r"prompt:2: error: unknown verb \"pcik\"; did you mean \"pick\"\?"),
                ("press", r"prompt:3: error: write press ID"),
                ("press #WFM_Mon", r"prompt:4: error: write press ID \(a '#' that begins a word "
                                   r"starts a comment; to give it as a value, quote it: "
                                   r"\"#WFM_Mon\"\)"),
                ("help nosuch", r"prompt:5: error: help: no verb \"nosuch\" \(help lists the verbs\)"),
                ("help pcik", r"prompt:6: error: help: no verb \"pcik\"; did you mean \"pick\"\?")]:
            t.line(line)
            t.expect(error)
        t.line("help pick")
        t.expect(r"pick N: pick entry N of the shown panel's list")
        self.leave(t)
        t.expect(r"panel-host: no violation of the plug-in contract\r?\n")
        assert "FAIL" not in t.output, "a line that cannot be read failed"
        assert t.end() == 0

    def route_and_expect_in_event_at_the_prompt(self):
        t = self.run()
        # A route the facility cannot make is an error of the typing, and
        # the panel hears of none.
        t.line("route 13 40 5")
        t.expect(r"prompt:1: error: route: the facility knows no source 5 of router 13 "
                 r"\(name it with a source line\)")
        t.line("route 13 40 7")
        t.expect(r"\[host\]   route 13 40 7\r?\n"
                 r"\[host\]   revertive device 13 index 40 text \"VT 1\"\r?\n"
                 r"\[panel\]  TP 'text=VT 1' '1' 'video_source'")
        t.line("expect-in-event TP 'text=VT 1' '1' 'video_source'")
        t.expect(r"ok  expect-in-event TP 'text=VT 1' '1' 'video_source'")
        t.line("expect-in-event ET 1 250")
        t.expect(r"FAIL prompt:4: expected \"ET 1 250\" among the commands of this event, but "
                 r"the panel sent 1 command: \"TP 'text=VT 1' '1' 'video_source'\"")
        self.leave(t)
        t.expect(r"1 line failed: prompt:4\r?\n")
        assert t.end() == 1

    def ctrl_c_clears_the_line_and_leaves_at_an_empty_one(self):
        t = self.run()
        if self.editing:
            # A line typed and then Ctrl-C: it is cut off, not run.
            t.prompt()
            t.send("press WFM_Mon")
            t.expect("WFM_Mon")
            t.send("\x03")
        # Ctrl-C at an empty line (without line editing: at any line).
        t.prompt()
        t.send("\x03")
        t.expect(r"\[host\]   destroy the panel")
        t.expect(r"\[panel\]  AS")
        t.expect(r"panel-host: no violation of the plug-in contract")
        assert "button panel" not in t.output, "the cleared line ran"
        assert t.end() == 0

    def history_is_kept_between_sessions(self):
        first = self.run(state="history")
        first.line("press Audio_Mon")
        first.expect(r"\[panel\]  TP 'statesheet=ZQ_Tally_Black' '1' 'AudioEnable'")
        first.prompt()
        first.send("\x04")  # Ctrl-D: the end of input
        assert first.end() == 0
        history = os.path.join(self.folder, "history", "panel-host", "history")
        assert os.path.exists(history), "no history file at " + history
        second = self.run(state="history")
        second.prompt()
        second.send("\x1b[A\r")  # the arrow up: the line of the session before
        second.expect(r"\[host\]   button panel \"1\" id \"Audio_Mon\" command \"\"")
        self.leave(second)
        assert second.end() == 0

    def tab_completes_verbs_and_control_ids(self):
        t = self.run()
        t.prompt()
        t.send("pre\tWFM\t\r")
        t.expect(r"\[host\]   button panel \"1\" id \"WFM_Mon\" command \"\"")
        t.prompt()
        t.send("help expect-s\t\r")
        t.expect(r"expect-state PANEL ID PROPERTY=VALUE: the host holds VALUE")
        t.prompt()
        t.send("expect-state 1 VideoE\tst\tZQ_Tally_Black\r")
        self.leave(t)
        t.expect(r"panel-host: no violation of the plug-in contract\r?\n")
        assert "FAIL" not in t.output
        assert t.end() == 0

    def tab_completes_list_entries_and_router_devices(self):
        t = self.run()
        t.prompt()
        # The entries of the shown panel's list, as the facility names them.
        t.send("pick \t")
        t.expect(r"  1  CAM 1\r?\n  2  CAM 2\r?\n  3  CAM 3\r?\n  4  CAM 4\r?\n  5  VT 1\r?\n"
                 r"(  [0-9]+  [A-Z 0-9]+\r?\n){6}  12  REMOTE 1\r?\n")
        t.send("5\r")
        t.expect(r"\[host\]   button panel \"1\" id \"Sources\" command \"index=5\"")
        # The deselect timer's commands come after those of the pick.
        t.expect(r"\[panel\]  TP 'select=-1' '1' 'Sources'")
        t.prompt()
        # The commands the last event sent, that no expectation took yet.
        t.send("expect R\t")
        t.expect(r"  RN 12 0 5\r?\n  RC 13 7 40 ',' 0\r?\n  RC 14 9 41 ',' 0\r?\n")
        t.send("N\t\r")
        t.expect(r"ok  expect RN 12 0 5\r?\n")
        t.prompt()
        t.send("expect RC 14\t\r")
        t.expect(r"FAIL prompt:3: expected \"RC 14 9 41 ',' 0\", but the panel sent "
                 r"\"RC 13 7 40 ',' 0\"")
        t.prompt()
        # The facility's routers.
        t.send("revertive 1\t")
        t.expect(r"13  14  ")
        t.send("4\t40 BARS\r")
        t.expect(r"\[host\]   revertive device 14 index 40 text \"BARS\"")
        self.leave(t)
        assert t.end() == 1, "the expectation of the wrong command fails the session"

    def a_recorded_session_plays_back_clean(self):
        record = os.path.join(self.folder, "prompt.record")
        t = self.run("--record", record)
        t.line("pick 5")
        # The deselect timer ticks on the real clock while the prompt waits.
        t.expect(r"\[panel\]  TP 'select=-1' '1' 'Sources'")
        t.line("press WFM_Mon")
        t.line("revertive 13 40 \"A #1  \"")
        t.line("query _events")
        t.expect(r"\[answer\] \"notify=\*\"")
        t.line("expect-end")
        self.leave(t)
        t.expect(r"\[panel\]  AS")
        assert t.end() == 0
        text = open(record, encoding="latin-1").read()
        for line in ["pick 5\nexpect RN 12 0 5\n", "\nexpect TP 'select=-1' '1' 'Sources'\n",
                     "\nexpect \"TP 'text=A #1  ' '1' 'video_source'\"\n",
                     "\nexpect-answer notify=*\n", "\nquit\nexpect RU 13\n"]:
            assert line in text, "the record lacks %r:\n%s" % (line, text)
        replay = time_limits.run(
            self.options.launcher + [self.options.panel_host, "run", self.options.korvel,
                                     "--facility", self.options.facility, "--script", record],
            TIMEOUT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = replay.stdout.decode("latin-1")
        assert replay.returncode == 0, output
        assert "panel-host: no violation of the plug-in contract; " in output, output
        assert "expectations checked, all met\n" in output, output

    def checks_typed_are_recorded_and_play_back_to_the_same_result(self):
        record = os.path.join(self.folder, "typed.record")
        t = self.run("--record", record)
        t.line("press WFM_Mon")
        t.line("expect TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
        t.expect(r"ok  expect TP")
        t.line("expect-state 1 VideoEnable statesheet=ZQ_Tally_Black")
        t.expect(r"ok  expect-state")
        t.line("query _events")
        t.line("expect-answer notify=*")
        t.line("press Audio_Mon")
        t.line("expect-state 1 AudioEnable statesheet=ZQ_Tally_Red")
        t.expect(r"FAIL prompt:7: expected \"ZQ_Tally_Red\"")
        t.line("tick 600000")
        self.leave(t)
        t.expect(r"1 line failed: prompt:7")
        assert t.end() == 1
        text = open(record, encoding="latin-1").read()
        for lines in ["press WFM_Mon\nexpect TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'\n"
                      "expect-state 1 VideoEnable statesheet=ZQ_Tally_Black\nexpect-end\n",
                      "\nquery _events\nexpect-answer notify=*\nexpect-answer notify=*\n",
                      "\nexpect-state 1 AudioEnable statesheet=ZQ_Tally_Red\n",
                      # A typed tick stays its line, apart from the real clock's time.
                      "\ntick 600000\nexpect-end\n"]:
            assert lines in text, "the record lacks %r:\n%s" % (lines, text)
        replay = time_limits.run(
            self.options.launcher + [self.options.panel_host, "run", self.options.korvel,
                                     "--facility", self.options.facility, "--script", record,
                                     "--keep-going"],
            TIMEOUT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = replay.stdout.decode("latin-1")
        assert replay.returncode == 1, output
        assert re.search(r"FAIL [^\n]*typed.record:[0-9]+: expected \"ZQ_Tally_Red\"", output), output
        assert re.search(r"expectations checked: [0-9]+ met, 1 failed \(line [0-9]+\); "
                         r"the script failed\n", output), output

    def show_lists_the_lists_and_a_control_unknown_is_noted(self):
        t = self.run()
        t.line("show")
        t.expect(r"\[state\]  panel \"1\" list \"Sources\": 1=\"CAM 1\" 2=\"CAM 2\" [^\n]*"
                 r"11=\"STUDIO PGM\" 12=\"REMOTE 1\"\r?\n")
        # A control the facility does not know is pressed all the same.
        t.line("press Nosuch")
        t.expect(r"-- the facility has no control \"Nosuch\" on panel \"1\"\r?\n"
                 r"\[host\]   button panel \"1\" id \"Nosuch\" command \"\"")
        t.line("button 2 WFM_Mon")
        t.expect(r"-- the facility has no control \"WFM_Mon\" on panel \"2\"\r?\n"
                 r"\[host\]   button panel \"2\" id \"WFM_Mon\" command \"\"")
        t.line("press WFM_Mon")
        t.expect(r"\[panel\]  TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
        self.leave(t)
        t.expect(r"panel-host: no violation of the plug-in contract")
        assert t.output.count("the facility has no control") == 2, "a known control was noted"
        assert t.end() == 0

    def ctrl_c_stops_a_long_line_and_the_session_goes_on(self):
        record = os.path.join(self.folder, "stopped.record")
        t = self.run("--record", record, library=self.options.broken, fault="slow-timer-on-button")
        t.line("press Start")  # starts a timer of 1 s, whose ticks take 50 ms each
        t.line("tick 600000000")
        for _ in range(3):
            t.expect(r"\[host\]   timer 1 ticks")
        t.send("\x03")
        stopped = t.expect(r"-- stopped after ([0-9]+) of its events \(Ctrl-C\); the clock "
                           r"stands at ([0-9]+) ms")
        assert 1 <= int(stopped.group(1)) < 1000, "the line ran on: " + stopped.group(0)
        assert int(stopped.group(2)) < 600000000, "the clock moved to the end of the tick"
        # The session goes on: the next line runs, and the panel is torn down at the end.
        t.line("press Start")
        t.expect(r"\[host\]   button panel \"1\" id \"Start\" command \"\"")
        self.leave(t)
        t.expect(r"\[panel\]  AS")
        assert "interrupted with Ctrl-C" not in t.output
        assert t.end() == 0
        # The record keeps the line as far as it came.
        text = open(record, encoding="latin-1").read()
        kept = re.search(r"\ntick ([0-9]+)\nexpect-end\n(tick [0-9]+\nexpect-end\n)?press Start\n",
                         text)
        assert kept and int(kept.group(1)) <= int(stopped.group(2)), text

    def a_crash_at_the_prompt_is_reported_where_it_came(self):
        t = self.run(library=self.options.broken, fault="crash-on-button")
        t.line("show")
        t.line("press anything")
        t.expect(r"FAIL prompt:2: the panel crashed: ")
        t.expect(r"  at: press anything\r?\n  in the event: \[host\]   button panel \"1\" "
                 r"id \"anything\" command \"\"")
        t.expect(r"the trace before it:")
        assert t.end() == 1

    def ctrl_c_twice_ends_a_panel_that_hangs(self):
        t = self.run("--timeout", "0", library=self.options.broken, fault="hang-on-timer")
        t.line("timer 1")
        t.expect(r"\[host\]   timer 1 ticks")
        time.sleep(time_limits.scaled(0.3))  # the panel is in its hang by then
        t.send("\x03")
        t.expect(r"the panel is busy; Ctrl-C again ends panel-host here")
        t.send("\x03")
        t.expect(r"FAIL prompt:1: interrupted with Ctrl-C while the panel was busy")
        t.expect(r"  at: timer 1")
        assert t.end() == 1


    def a_session_killed_from_outside_while_idle_is_told_so(self):
        t = self.run()
        t.line("press WFM_Mon")
        t.prompt()
        os.kill(session_child(t.pid), signal.SIGKILL)
        t.expect(r"FAIL idle: killed from outside while idle, after prompt:1: signal 9 \(Killed\)"
                 r"\r?\n  the trace before it:")
        t.expect(r"panel-host: the session ended early: killed")
        assert t.end() == 1

    def a_session_stopped_from_outside_is_ended_and_told_so(self):
        t = self.run("--timeout", "1")
        t.prompt()
        os.kill(session_child(t.pid), signal.SIGSTOP)
        t.expect(r"FAIL idle: stopped from outside while idle, after start-up: it stood stopped "
                 r"\(SIGSTOP\) for 1 s")
        t.expect(r"panel-host: the session ended early: stopped")
        assert t.end() == 1


def session_child(pid):
    """The child process that carries the session of panel-host `pid`."""
    return time_limits.child_of(pid, TIMEOUT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--panel-host", required=True)
    parser.add_argument("--korvel", required=True)
    parser.add_argument("--broken", required=True)
    parser.add_argument("--facility", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--line-editing", action="store_true")
    parser.add_argument("launcher", nargs="*")
    options = parser.parse_args()
    cases = Cases(options)
    editing_only = {"history_is_kept_between_sessions", "tab_completes_verbs_and_control_ids",
                    "tab_completes_list_entries_and_router_devices"}
    names = [name for name in vars(Cases) if not name.startswith("_") and
             name not in ("run", "leave") and callable(getattr(Cases, name))]
    passed = failed = 0
    for name in names:
        if name in editing_only and not options.line_editing:
            print("SKIP %s (no line editing in this build)" % name)
            continue
        cases.folder = os.path.join(options.work, name)
        cases.terminals = []
        shutil.rmtree(cases.folder, ignore_errors=True)
        os.makedirs(cases.folder)
        started = time.monotonic()
        try:
            getattr(cases, name)()
            passed += 1
            print("PASS %s (%.1f s)" % (name, time.monotonic() - started))
        except Exception as error:  # pylint: disable=broad-except
            failed += 1
            print("FAIL %s (%.1f s): %s" % (name, time.monotonic() - started,
                                            error if isinstance(error, AssertionError)
                                            else repr(error)))
            for terminal in cases.terminals:
                print("--- what the terminal showed:\n" + terminal.output)
        finally:
            for terminal in cases.terminals:
                terminal.kill()
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
