#!/usr/bin/env python3
"""panel-host's cases: runs of panel-host, each with the exit code and the
output it must give, read from the tables in cases/*.toml beside this file.

A case ([[case]] in a table file) holds:
  name           the test's name after "panel_host_" (ctest shows panel_host_NAME)
  command        panel-host's arguments, after the program and its launcher
  script         the text of a script, written into the case's work folder as
                 NAME.script before the run; {script} names that file
  script_from    instead of script: the name of another case whose script it plays
  environment    NAME = "VALUE" items added to the run's environment
                 (BROKEN_PANEL_FAULT, CORRECT_PANEL_STYLE, ...)
  exit           the exit code by its name in panel-host/src/exit_codes.h:
                 "passed", "failed", "wrong input", ...
  output         Python regular expressions, each searched for in what the run
                 wrote (standard output, then standard error, with Windows'
                 "\\r\\n" read as "\\n"); a dot matches a newline too, ^ is the
                 start of the output and $ its end (or before a last newline)
  stdout, stderr the same, each searched for in that stream alone: where a
                 line goes (the trace to standard output, the messages about
                 the run to standard error)
  summary        for validate: { failed = N } or { failed = "some" } (1 or
                 more): the count line, and with no failure each check's PASS
                 line, computed from `panel-host validate --list`, the case's
                 --check and --skip, and the checks the build skips
  only           a condition, or a list of them, the case holds under (see
                 CONDITIONS): the case exists only on builds where all hold
  memory_checker false: panel-host runs without the test launcher's memory
                 checker (valgrind), only with what runs the build's programs
                 at all (wine)
  time_limit     seconds a run may take before it is killed (default 60),
                 multiplied by VORN_TEST_TIME_SCALE; where that is above 1,
                 a run of a panel (run, validate, serve) without --slow gets
                 --slow 100 as many times longer
  then           steps after the run, in the same work folder and
                 environment, each one of:
                   { file = PATH, holds = [REGEX...] }  a file the run wrote
                   { plays = PATH, exit, output }  the command in the second
                     line of a replay script ("# PROGRAM run ...", PROGRAM the
                     path of the panel-host the case started), played
                   { command = [...], exit, output }  another run
                 A step with a name of its own is a test of its own, which
                 ctest runs after the case; one without runs in the case's test.

A table ([[table]]) is a case with placeholders and rows: each row makes one
case. A row's keys that are keys of a case (exit, only, script_from, ...) are
its case's own (its `only` adds to the table's); its other keys fill the
placeholders of their names ({fault}). Such a value is put in as it is (a
regular expression stays one), and a list fills a command word that is the
placeholder alone with its words.

Then what the build gives fills the placeholders: {korvel}, {broken_panel},
{other_broken_panel} (a second build of it, whose fault
OTHER_BROKEN_PANEL_FAULT names), {correct_panel} (the panel libraries),
{facility} (the example CAR bay),
{examples} (its folder), {source} (this folder), {work} (the case's work
folder, emptied before its run, which panel-host starts in), {script},
{version} (the project's version), {long_word} (a word of a million x's).
In a regular expression each stands for its text, and a "{" before a
lowercase word is written "\\{".

Usage:
  cases.py --list [--windows] [--memcheck] [--sanitized]
      the names of the tests on such a build, a line each; a test to run after
      another reads "NAME after OTHER"
  cases.py --case NAME --panel-host FILE --korvel FILE --broken-panel FILE
           --other-broken-panel FILE --correct-panel FILE --work FOLDER
           --version TEXT [--windows] [--memcheck] [--sanitized] [--emulator WORDS] [-- LAUNCHER...]
      runs one test; WORDS are the emulator's words joined by ";"
Exits 0 when the test passed; otherwise it prints the command it ran (to
paste into a shell), its exit code and output, and each expectation that
failed.
"""

import argparse
import glob
import os
import re
import shlex
import shutil
import sys
import tomllib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
PREFIX = "panel_host_"
DEFAULT_TIME_LIMIT = 60
# The milliseconds a call into the panel may take in a plain build: the
# default of --slow. A slower build under test (valgrind, the sanitizers)
# gives its runs a limit as many times longer, so that a correct panel is
# never slow there; the slow faults sleep as many times longer too.
SLOW_CALL_MS = 100
PANEL_COMMANDS = {"run", "validate", "serve"}

CASE_KEYS = {"name", "command", "script", "script_from", "environment", "exit", "output",
             "stdout", "stderr", "summary", "only", "memory_checker", "time_limit", "then"}
STEP_KEYS = {"name", "command", "plays", "file", "holds", "exit", "output", "stdout", "stderr",
             "summary", "time_limit"}
# The keys of a run's expectations, and the stream each is searched in.
STREAM_KEYS = {"output": "output", "stdout": "stdout", "stderr": "stderr"}

# What a case's `only` may name, and when it holds.
CONDITIONS = {
    # A build that is not for Windows: only there is host memory guarded, are
    # a panel library's blocks counted, and is a stack overrun reported with
    # its event.
    "linux": lambda facts: not facts.windows,
    # valgrind's memcheck runs this build's programs (validate --memcheck).
    "memcheck": lambda facts: facts.memcheck,
    # A build without AddressSanitizer, whose fake stacks keep a call's
    # locals off the thread's stack, where the host looks for an answer.
    "unsanitized": lambda facts: not facts.sanitized,
}


def build_skips(facts):
    """The checks validate skips on this build whatever it is asked, with the
    reason it gives: a Windows DLL has allocation functions of its own, so
    its blocks are not counted."""
    return {"memory": "the panel's blocks are not counted here"} if facts.windows else {}


def read_exit_codes():
    """Each exit code of panel-host by its name: kExitWrongInput is "wrong input"."""
    with open(os.path.join(PROJECT, "panel-host", "src", "exit_codes.h"), encoding="utf-8") as file:
        text = file.read()
    codes = {}
    for camel, number in re.findall(r"constexpr int kExit(\w+) = (\d+);", text):
        codes[re.sub(r"(?<!^)([A-Z])", r" \1", camel).lower()] = int(number)
    return codes


class DataError(Exception):
    """A case table that cannot be read as a case."""


# {name}, not after a backslash.
PLACEHOLDER = re.compile(r"(?<!\\)\{([a-z_]+)\}")
BUILD_PLACEHOLDERS = {"korvel", "broken_panel", "other_broken_panel", "correct_panel", "facility",
                      "examples", "source", "work", "script", "version", "long_word"}


def fill(value, fields, where):
    """`value` with the placeholders of `fields` filled in, the others left."""
    if isinstance(value, str):
        def one(match):
            name = match.group(1)
            if name not in fields:
                return match.group(0)
            if not isinstance(fields[name], str):
                raise DataError("%s: {%s} stands inside a text, but its row gives a %s"
                                % (where, name, type(fields[name]).__name__))
            return fields[name]
        return PLACEHOLDER.sub(one, value)
    if isinstance(value, list):
        filled = []
        for item in value:
            match = PLACEHOLDER.fullmatch(item) if isinstance(item, str) else None
            if match and isinstance(fields.get(match.group(1)), list):
                filled.extend(fill(word, fields, where) for word in fields[match.group(1)])
            else:
                filled.append(fill(item, fields, where))
        return filled
    if isinstance(value, dict):
        return {key: fill(item, fields, where) for key, item in value.items()}
    return value


def texts(case):
    """Every text of a case, for the check of its placeholders."""
    def walk(value):
        if isinstance(value, str):
            yield value
        elif isinstance(value, list):
            for item in value:
                yield from walk(item)
        elif isinstance(value, dict):
            for item in value.values():
                yield from walk(item)
    return walk(case)


def check_case(case, where, exit_codes):
    unknown = set(case) - CASE_KEYS
    if unknown:
        raise DataError("%s: no such key: %s" % (where, ", ".join(sorted(unknown))))
    for key in ("name", "command", "exit"):
        if key not in case:
            raise DataError("%s: a case needs %s" % (where, key))
    steps = case.get("then", [])
    for step in steps:
        unknown = set(step) - STEP_KEYS
        if unknown:
            raise DataError("%s: a step has no key %s" % (where, ", ".join(sorted(unknown))))
        kinds = [key for key in ("command", "plays", "file") if key in step]
        if len(kinds) != 1 or ("file" in step) != ("holds" in step):
            raise DataError("%s: a step is a file with holds, a replay to play, or a command"
                            % where)
    for step in [case] + steps:
        if "file" in step:
            continue
        if step.get("exit") not in exit_codes:
            raise DataError("%s: exit %r is none of %s" % (where, step.get("exit"),
                                                           ", ".join(sorted(exit_codes))))
        failed = step.get("summary", {}).get("failed", 0)
        if set(step.get("summary", {})) - {"failed"} or not (
                failed == "some" or isinstance(failed, int) and failed >= 0):
            raise DataError('%s: summary is { failed = N } or { failed = "some" }' % where)
    for condition in conditions(case.get("only")):
        if condition not in CONDITIONS:
            raise DataError("%s: only %r is none of %s" % (where, condition, ", ".join(CONDITIONS)))
    for text in texts(case):
        for name in PLACEHOLDER.findall(text):
            if name not in BUILD_PLACEHOLDERS:
                raise DataError("%s: no placeholder {%s}" % (where, name))
            if name == "script" and "script" not in case and "script_from" not in case:
                raise DataError("%s: {script} in a case without a script" % where)
    for step in [case] + steps:
        patterns = step.get("holds", [])
        for key in STREAM_KEYS:
            patterns = patterns + step.get(key, [])
        for pattern in patterns:
            try:
                re.compile(pattern)
            except re.error as error:
                raise DataError("%s: %r is no regular expression: %s" % (where, pattern, error))


def conditions(only):
    """The conditions of a case's `only`: none, one or a list."""
    if only is None:
        return []
    return [only] if isinstance(only, str) else list(only)


def read_cases():
    """Every case of cases/*.toml, tables expanded, by name, in the files'
    order."""
    exit_codes = read_exit_codes()
    cases = {}
    for path in sorted(glob.glob(os.path.join(HERE, "cases", "*.toml"))):
        file_name = os.path.relpath(path, HERE)
        with open(path, "rb") as file:
            try:
                data = tomllib.load(file)
            except tomllib.TOMLDecodeError as error:
                raise DataError("%s: %s" % (file_name, error))
        unknown = set(data) - {"case", "table"}
        if unknown:
            raise DataError("%s: no such table: %s" % (file_name, ", ".join(sorted(unknown))))
        found = [(case, "%s: case %s" % (file_name, case.get("name")))
                 for case in data.get("case", [])]
        for table in data.get("table", []):
            where = "%s: table %s" % (file_name, table.get("name"))
            template = {key: value for key, value in table.items() if key != "rows"}
            if not table.get("rows"):
                raise DataError("%s has no rows" % where)
            for row in table["rows"]:
                fields = {key: value for key, value in row.items() if key not in CASE_KEYS}
                own = {key: value for key, value in row.items() if key in CASE_KEYS}
                case = fill(template, fields, where)
                for key, value in fill(own, fields, where).items():
                    if key == "only":
                        value = conditions(case.get("only")) + conditions(value)
                    case[key] = value
                found.append((case, "%s: %s" % (file_name, case.get("name"))))
        for case, where in found:
            check_case(case, where, exit_codes)
            for step in [case] + case.get("then", []):
                if "name" not in step:
                    continue
                if step["name"] in cases:
                    raise DataError("%s: a second case named %s" % (where, step["name"]))
                cases[step["name"]] = case
    for case in cases.values():
        if "script_from" in case and "script" not in cases.get(case["script_from"], {}):
            raise DataError("case %s: script_from names no case with a script" % case["name"])
    return cases, exit_codes


def applies(case, facts):
    return all(CONDITIONS[condition](facts) for condition in conditions(case.get("only")))


def listed(cases, facts):
    for name, case in cases.items():
        if not applies(case, facts):
            continue
        if name == case["name"]:
            yield PREFIX + name
        else:
            yield "%s after %s" % (PREFIX + name, PREFIX + case["name"])


class Build:
    """What the build gives a case's placeholders and runs."""

    def __init__(self, options, launcher):
        self.options = options
        self.launcher = launcher
        self.emulator = [word for word in (options.emulator or "").split(";") if word]
        self.windows = options.windows
        self.memcheck = options.memcheck
        self.sanitized = options.sanitized

    def values(self, case):
        options = self.options
        work = os.path.join(options.work, case["name"])
        values = {
            "korvel": options.korvel, "broken_panel": options.broken_panel,
            "other_broken_panel": options.other_broken_panel,
            "correct_panel": options.correct_panel,
            "facility": os.path.join(PROJECT, "examples", "car-bay.facility"),
            "examples": os.path.join(PROJECT, "examples"), "source": HERE, "work": work,
            "version": options.version, "long_word": "x" * 1000000,
        }
        if "script" in case or "script_from" in case:
            values["script"] = os.path.join(work, case.get("script_from", case["name"]) + ".script")
        return values

    def launcher_for(self, case):
        return self.emulator if case.get("memory_checker", True) is False else self.launcher


def put(value, values, regex):
    """`value` with the build's placeholders filled in."""
    if isinstance(value, list):
        return [put(item, values, regex) for item in value]
    return PLACEHOLDER.sub(lambda m: re.escape(values[m.group(1)]) if regex else values[m.group(1)],
                           value)


def pasteable(command, environment, folder):
    words = ["%s=%s" % (name, shlex.quote(value)) for name, value in sorted(environment.items())]
    words += [shlex.quote(word) for word in command]
    return "cd %s && %s" % (shlex.quote(folder), " ".join(words))


class Run:
    """One run of a program, with what it wrote."""

    def __init__(self, command, environment, folder, limit, emulated=False):
        self.shown = pasteable(command, environment, folder)
        print("$ " + self.shown, flush=True)
        self.status = None
        self.output = ""
        self.stdout = ""
        self.stderr = ""
        self.problems = []
        # Under an emulator (wine) a program now and then never starts: it
        # overruns its time having written nothing. It is started once more.
        tries = 2 if emulated else 1
        try:
            for attempt in range(tries):
                try:
                    done = time_limits.run(command, limit, capture_output=True, cwd=folder,
                                           env=dict(os.environ, **environment))
                    break
                except time_limits.Overran as overran:
                    if overran.wrote or attempt + 1 == tries:
                        raise
                    print("(it never started under the emulator; started again)", flush=True)
        except AssertionError as error:  # it overran its time, and was killed
            self.problems.append(str(error))
            return
        except OSError as error:
            self.problems.append("it could not be started: %s" % error)
            return
        self.status = done.returncode
        self.stdout = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        self.stderr = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        self.output = self.stdout + self.stderr


def describe(status, exit_codes):
    if status is None:
        return "none (it did not end by itself)"
    if status < 0:
        return "%d (killed by signal %d)" % (status, -status)
    names = [name for name, code in exit_codes.items() if code == status]
    return "%d (%s)" % (status, names[0]) if names else str(status)


def option_values(command, option):
    values = []
    for index, word in enumerate(command):
        if word == option and index + 1 < len(command):
            values.append(command[index + 1])
        elif word.startswith(option + "="):
            values.append(word[len(option) + 1:])
    return values


def summary_problems(summary, command, output, checks, facts):
    """What is wrong with validate's counts (and, with no failure, its PASS
    lines) in `output`, for `command` on a build whose checks are `checks`."""
    chosen = option_values(command, "--check") or checks
    skipped = [name for name in chosen if name in option_values(command, "--skip")]
    by_build = {name: why for name, why in build_skips(facts).items()
                if name in chosen and name not in skipped}
    ran = [name for name in chosen if name not in skipped and name not in by_build]
    skipped_count = len(skipped) + len(by_build)
    failed = summary["failed"]
    json = "--json" in command
    problems = []
    if json:
        found = re.search(r'\n\{"passed":(\d+),"failed":(\d+),"skipped":(\d+)\}\n$', output)
    else:
        found = re.search(r"(?:^|\n)(\d+) passed, (\d+) failed(?:, (\d+) skipped)?\n", output)
    counts = [int(number or 0) for number in found.groups()] if found else None
    if failed == "some":
        wanted = "%d checks passed and failed, 1 or more failed, %d skipped" % (len(ran),
                                                                                skipped_count)
        right = counts is not None and counts[0] + counts[1] == len(ran) and counts[1] >= 1 \
            and counts[2] == skipped_count
    else:
        if json:
            wanted = '{"passed":%d,"failed":%d,"skipped":%d}' % (len(ran) - failed, failed,
                                                                 skipped_count)
        else:
            wanted = "%d passed, %d failed" % (len(ran) - failed, failed)
            if skipped_count:
                wanted += ", %d skipped" % skipped_count
        right = counts == [len(ran) - failed, failed, skipped_count]
        # Nothing follows the count line of a run with no failure.
        if right and failed == 0 and not output.endswith(found.group(0)):
            right = False
    if not right:
        problems.append("validate's count line is not %s (of the %d checks validate --list gives)"
                        % (wanted, len(checks)))
    if failed == 0:
        for name in ran:
            line = r'(^|\n)\{"name":"%s","result":"pass"' if json else r"(^|\n)PASS %s(:|\n)"
            if not re.search(line % re.escape(name), output):
                problems.append("no line says check %s passed" % name)
    if not json:
        for name, why in by_build.items():
            if "\nSKIP %s: %s" % (name, why) not in output:
                problems.append("no line says check %s is skipped: %s" % (name, why))
    return problems


def listed_checks(build, case, folder):
    """The names of the checks, as `panel-host validate --list` gives them."""
    command = build.launcher_for(case) + [build.options.panel_host, "validate", "--list"]
    run = Run(command, {}, folder, time_limits.scaled(DEFAULT_TIME_LIMIT), bool(build.emulator))
    checks = re.findall(r"^  ([a-z][a-z0-9-]*)  +\S", run.output, re.MULTILINE)
    if run.problems or run.status != 0 or not checks:
        raise SystemExit("FAILED: validate --list gave no checks (exit code %s):\n%s%s"
                         % (run.status, run.output, "\n".join(run.problems)))
    return checks


def with_slow_limit(arguments):
    """`arguments` with --slow scaled to the build under test, where the build
    is slower than a plain one and they run a panel without a --slow of their
    own; validate --memcheck lengthens its limit itself."""
    given = any(word == "--slow" or word.startswith("--slow=") for word in arguments)
    if (time_limits.SCALE == 1 or not arguments or arguments[0] not in PANEL_COMMANDS or given
            or "--memcheck" in arguments):
        return arguments
    limit = str(int(SLOW_CALL_MS * time_limits.SCALE))
    return arguments[:1] + ["--slow", limit] + arguments[1:]
def is_program(word, build):
    """Whether `word`, the first of a command panel-host printed, names the
    panel-host the case started: its absolute path, or under an emulator
    (wine) a path of its own kind to the same file name."""
    program = build.options.panel_host
    if build.emulator:
        return os.path.basename(word.replace("\\", "/")) == os.path.basename(program)
    return word == os.path.abspath(program)


def play(step, case, build, values, environment, exit_codes):
    """Runs `step` (the case itself, or a step after it); gives the problems
    found, having printed the run."""
    folder = values["work"]
    limit = time_limits.scaled(step.get("time_limit", case.get("time_limit", DEFAULT_TIME_LIMIT)))
    if "file" in step:
        path = put(step["file"], values, False)
        print("file %s:" % path)
        try:
            with open(path, encoding="utf-8", errors="replace", newline="") as file:
                text = file.read()
        except OSError as error:
            return ["the file cannot be read: %s" % error]
        print(text)
        return ["%s does not match: %s" % (path, pattern)
                for pattern in put(step["holds"], values, True)
                if not re.search(pattern, text, re.DOTALL)]
    if "plays" in step:
        path = put(step["plays"], values, False)
        try:
            with open(path, encoding="utf-8", errors="replace") as file:
                header = file.read().split("\n")
        except OSError as error:
            return ["no replay script to play: %s" % error]
        line = header[1] if len(header) > 1 else ""
        words = shlex.split(line[2:]) if line.startswith("# ") else []
        if len(words) < 2 or words[1] != "run" or not is_program(words[0], build):
            return ["the second line of %s gives no command that plays it: %s" % (path, line)]
        arguments = words[1:]
    else:
        arguments = put(step["command"], values, False)
    arguments = with_slow_limit(arguments)
    command = build.launcher_for(case) + [build.options.panel_host] + arguments
    run = Run(command, environment, folder, limit, bool(build.emulator))
    problems = run.problems
    if run.status is not None:
        print(run.output, end="" if run.output.endswith("\n") else "\n")
        expected = exit_codes[step["exit"]]
        if run.status != expected:
            problems.append("expected exit code %s" % describe(expected, exit_codes))
        for key, stream in STREAM_KEYS.items():
            for pattern in put(step.get(key, []), values, True):
                if not re.search(pattern, getattr(run, stream), re.DOTALL):
                    problems.append("the %s does not match: %s" % (key, pattern))
        if "summary" in step:
            problems += summary_problems(step["summary"], arguments, run.output,
                                         listed_checks(build, case, folder), build)
    if problems:
        problems[0:0] = ["command: %s" % run.shown,
                         "exit code: %s" % describe(run.status, exit_codes)]
    return problems


def run_case(name, cases, build, exit_codes):
    case = cases[name]
    values = build.values(case)
    environment = {key: put(value, values, False)
                   for key, value in case.get("environment", {}).items()}
    if name == case["name"]:
        shutil.rmtree(values["work"], ignore_errors=True)
        os.makedirs(values["work"])
        if "script" in case or "script_from" in case:
            source = cases[case["script_from"]] if "script_from" in case else case
            with open(values["script"], "w", encoding="utf-8", newline="") as file:
                file.write(put(source["script"], build.values(source), False))
        steps = [case] + [step for step in case.get("then", []) if "name" not in step]
    else:
        steps = [step for step in case["then"] if step.get("name") == name]
    for step in steps:
        problems = play(step, case, build, values, environment, exit_codes)
        if problems:
            print("FAILED %s%s:\n  %s" % (PREFIX, name, "\n  ".join(problems)))
            return 1
    print("passed %s%s" % (PREFIX, name))
    return 0


def main(argv):
    if "--" in argv:
        launcher = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    else:
        launcher = []
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--panel-host")
    parser.add_argument("--korvel")
    parser.add_argument("--broken-panel")
    parser.add_argument("--other-broken-panel")
    parser.add_argument("--correct-panel")
    parser.add_argument("--work")
    parser.add_argument("--version")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--memcheck", action="store_true")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--emulator")
    options = parser.parse_args(argv)
    try:
        cases, exit_codes = read_cases()
    except DataError as error:
        print("cases.py: %s" % error, file=sys.stderr)
        return 2
    build = Build(options, launcher)
    if options.list:
        for line in listed(cases, build):
            print(line)
        return 0
    name = options.case[len(PREFIX):] if options.case and options.case.startswith(PREFIX) else None
    if name not in cases:
        print("cases.py: no case %s" % options.case, file=sys.stderr)
        return 2
    missing = [option for option in ("panel_host", "korvel", "broken_panel", "other_broken_panel",
                                     "correct_panel", "work", "version")
               if getattr(options, option) is None]
    if missing:
        parser.error("--case needs " + ", ".join("--" + m.replace("_", "-") for m in missing))
    return run_case(name, cases, build, exit_codes)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
