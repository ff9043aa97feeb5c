#!/usr/bin/env python3
"""panel-host serve under load and abuse, on loopback, as the issue of an
engineer who cannot trust it found it: streams with events sent at once,
refused requests from many threads, slow and idle connections, floods of
header lines, requests that bend the rules, a panel that crashes, hangs or
ends the process, and SIGINT with all of that in flight.

Usage: serve_load_test.py --panel-host EXE --korvel LIB --trouble LIB
                          --car-bay FILE --trouble-bay FILE [-- LAUNCHER...]
Exits 0 when every case passed; a failed case prints what serve wrote.
Every serve started runs in a process group of its own (with the launcher
in front, and its panel's child process), killed whole when its case ends.
"""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import time_limits  # noqa: E402 pylint: disable=wrong-import-position

# Seconds a wait may take. Each is a bound on a wait for something that must
# come, never a measure.
TIMEOUT = time_limits.scaled(20)
# Seconds the whole test may take, its cases together: past that it says
# which cases still run, kills every serve and fails. CMakeLists.txt gives
# ctest a limit above it.
WHOLE = time_limits.scaled(240)

# The server's limits (serve/page_request.h, serve/waiting_room.h,
# serve/page_server.h).
STREAM_LIMIT = 16
WAITING_LIMIT = 64
BODY_LIMIT = 16 * 1024

OPTIONS = None
# Every serve started, with the thread of the case that started it, so that
# none outlives its case.
STARTED = []


class Response:
    def __init__(self, status, head, body):
        self.status = status
        self.head = head
        self.body = body

    def __repr__(self):
        return "%d %r" % (self.status, self.body[:200])


def read_response(connection):
    """One response from a socket: its status, head and body."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            raise AssertionError("the connection closed before an answer: %r" % data[:200])
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    head = head.decode("latin-1")
    status = int(head.split(" ", 2)[1])
    found = re.search(r"(?im)^content-length:\s*(\d+)", head)
    length = int(found.group(1)) if found else None
    while length is None or len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return Response(status, head, body.decode("latin-1"))


class Serve:
    """panel-host serve at a free port of 127.0.0.1, and what it printed."""

    def __init__(self, library=None, facility=None, arguments=(), environment=None):
        command = OPTIONS.launcher + [
            OPTIONS.panel_host, "serve", library or OPTIONS.korvel,
            "--facility", facility or OPTIONS.car_bay, "--listen", "127.0.0.1:0",
            *arguments]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=environment,
                                        start_new_session=True)
        STARTED.append((threading.current_thread(), self.process))
        self.printed = {"out": "", "err": ""}
        self.changed = threading.Condition()
        self.readers = [threading.Thread(target=self._collect, args=(pipe, name), daemon=True)
                        for pipe, name in ((self.process.stdout, "out"),
                                           (self.process.stderr, "err"))]
        for reader in self.readers:
            reader.start()
        self.url = self.wait_for(r"serving the panel at (http://\S+)").group(1)
        self.port = int(re.match(r"http://[^/]+:(\d+)/", self.url).group(1))
        key = re.search(r"\?key=([0-9a-f]+)", self.url)
        # The key, as the page sends it: in a header of its own, and in the
        # address of its stream.
        self.key = key.group(1) if key else None
        page = self.get("/")
        assert page.status == 200, page
        self.token = re.search(r'name="panel-token" content="([0-9a-f]+)"', page.body).group(1)

    def _collect(self, pipe, name):
        for line in iter(pipe.readline, b""):
            with self.changed:
                self.printed[name] += line.decode("latin-1")
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def output(self):
        with self.changed:
            return self.printed["out"]

    def errors(self):
        with self.changed:
            return self.printed["err"]

    def wait_for(self, pattern, timeout=TIMEOUT, stream="out"):
        """The first match of `pattern` in what serve printed to `stream`
        ("out": the trace; "err": the messages about the session), once it is
        there."""
        regex = re.compile(pattern)
        until = time.monotonic() + timeout
        with self.changed:
            while True:
                found = regex.search(self.printed[stream])
                if found:
                    return found
                left = until - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and
                                 not any(reader.is_alive() for reader in self.readers)):
                    raise AssertionError("serve never printed %r" % pattern)
                self.changed.wait(min(left, 0.5))

    def ended(self, timeout=TIMEOUT, crashing=False):
        """serve's exit code, once it has ended on its own. No sanitizer may
        report anything, but on a panel that crashes on purpose."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            end(self.process)
            raise AssertionError("serve did not end within %.0f s, and was killed" % timeout)
        for reader in self.readers:
            reader.join(TIMEOUT)
        if not crashing:
            assert "Sanitizer" not in self.errors(), self.errors()
        return code

    def stop(self, signal_number=signal.SIGINT, crashing=False):
        self.process.send_signal(signal_number)
        return self.ended(crashing=crashing)

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT)

    def exchange(self, raw):
        """Sends `raw` as it is on a connection of its own; the answer."""
        with self.connect() as connection:
            connection.sendall(raw)
            return read_response(connection)

    def request(self, method, path, body="", headers=None):
        fields = {"Host": "127.0.0.1:%d" % self.port, "X-Panel-Key": self.key}
        if body or method == "POST":
            fields["Content-Length"] = str(len(body))
        fields.update(headers or {})
        head = "%s %s HTTP/1.1\r\n" % (method, path) + "".join(
            "%s: %s\r\n" % item for item in fields.items() if item[1] is not None) + "\r\n"
        return self.exchange((head + body).encode("latin-1"))

    def get(self, path, headers=None):
        return self.request("GET", path, headers=headers)

    def post(self, kind, body, headers=None):
        fields = {"Content-Type": "application/x-www-form-urlencoded",
                  "X-Panel-Token": self.token}
        fields.update(headers or {})
        return self.request("POST", "/api/" + kind, body, fields)

    def stream(self, token=None):
        return Stream(self, self.token if token is None else token)


class Stream:
    """A page's stream of the panel, read on a thread of its own."""

    def __init__(self, serve, token):
        self.connection = serve.connect()
        key = "&key=" + serve.key if serve.key else ""
        self.connection.sendall(("GET /api/events?token=%s%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                                 "\r\n" % (token, key, serve.port)).encode("latin-1"))
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.connection.recv(65536)
            assert chunk, "the stream closed before its answer"
            data += chunk
        head, _, self.data = data.partition(b"\r\n\r\n")
        self.status = int(head.split(b" ", 2)[1])
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = self.connection.recv(65536)
            except OSError:
                chunk = b""
            with self.changed:
                self.data += chunk
                self.changed.notify_all()
            if not chunk:
                return

    def wait_for(self, text, timeout=TIMEOUT):
        until = time.monotonic() + timeout
        with self.changed:
            while text.encode("latin-1") not in self.data:
                left = until - time.monotonic()
                assert left > 0, "the stream never carried %r" % text
                self.changed.wait(left)

    def close(self):
        # Shut first: a socket closed while its reader waits sends nothing.
        self.connection.shutdown(socket.SHUT_RDWR)
        self.connection.close()
        self.reader.join(TIMEOUT)


def in_threads(count, work):
    """Runs work(i) on `count` threads at once; the results in order."""
    results = [None] * count
    failures = []

    def run(i):
        try:
            results[i] = work(i)
        except Exception as error:  # pylint: disable=broad-except
            failures.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]
    return results


def expect_teardown(serve, code, expected=0):
    assert code == expected, "exit %d, not %d" % (code, expected)
    assert serve.output().endswith("[panel]  AS\n"), serve.output()[-600:]
    assert serve.errors().endswith("panel-host: no violation of the plug-in contract\n"), \
        serve.errors()[-600:]


# --- the cases -----------------------------------------------------------------


def streams_with_events_sent_at_once():
    """Every page's stream follows while threads send events; a page that
    goes frees its stream at once, and one beyond the limit is refused."""
    serve = Serve(library=OPTIONS.trouble, facility=OPTIONS.trouble_bay)
    streams = [serve.stream() for _ in range(STREAM_LIMIT)]
    assert all(stream.status == 200 for stream in streams)
    assert serve.stream().status == 503
    presses = 40

    def press(_):
        return [serve.post("press", "panel=1&id=count").status for _ in range(presses)]

    statuses = sum(in_threads(4, press), [])
    assert statuses.count(202) + statuses.count(503) == len(statuses), statuses
    accepted = statuses.count(202)
    serve.wait_for(r"TP 'text=%d' '1' 'count'" % accepted)
    for stream in streams:
        stream.wait_for("text=%d" % accepted)
    streams.pop().close()
    until = time.monotonic() + TIMEOUT
    while True:  # the closing reaches the server in a moment
        again = serve.stream()
        if again.status == 200 or time.monotonic() > until:
            break
        again.close()
    assert again.status == 200, "a closed stream still holds its place"
    expect_teardown(serve, serve.stop())


def refused_requests_from_threads():
    """Requests refused by the hundred from many threads leave the server
    and the panel as they were."""
    serve = Serve()
    state = serve.get("/api/state").body

    def foreign(_):
        return {serve.post("press", "panel=1&id=WFM_Mon",
                           {"Origin": "http://elsewhere.example"}).status for _ in range(100)}

    assert set().union(*in_threads(8, foreign)) == {403}
    assert serve.get("/api/state").body == state
    assert serve.post("press", "panel=1&id=WFM_Mon").status == 202
    serve.wait_for(r"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
    expect_teardown(serve, serve.stop())


def streams_need_the_page():
    """A stream without the page's token (as another site's no-cors fetch
    makes it) is refused and takes no place; the page's streams all fit."""
    serve = Serve(arguments=["--no-key"])
    foreign = [serve.stream(token="") for _ in range(STREAM_LIMIT + 4)]
    assert {stream.status for stream in foreign} == {403}
    ours = [serve.stream() for _ in range(STREAM_LIMIT)]
    assert {stream.status for stream in ours} == {200}
    expect_teardown(serve, serve.stop())


def the_key_opens_the_page():
    """Without the key of the address nothing of the panel is served: the
    page's own files hold none of it and load without it (a reload carries
    no key); the key comes as the page sends it, in X-Panel-Key or in a
    stream's address, never in a cookie, and the server sets none; a wrong
    key is refused wherever it is named; --no-key opens the panel to all and
    says so."""
    serve = Serve()
    key = serve.url.split("?key=")[1]
    wrong = "0" * 32
    for path in ["/api/state", "/api/events?token=" + serve.token]:
        for headers in ({"X-Panel-Key": None},
                        {"X-Panel-Key": None, "Cookie": "panel-host-key-%d=%s" % (serve.port, key)},
                        {"X-Panel-Key": wrong}):
            refused = serve.request("GET", path, headers=headers)
            assert refused.status == 403 and "with its key" in refused.body, (path, refused)
    for path in ["/", "/page.js", "/page.css", "/favicon.svg"]:
        assert serve.request("GET", path, headers={"X-Panel-Key": None}).status == 200, path
    assert serve.request("GET", "/?key=" + wrong, headers={"X-Panel-Key": None}).status == 403
    opened = serve.request("GET", "/?key=" + key, headers={"X-Panel-Key": None})
    assert opened.status == 200 and "Set-Cookie" not in opened.head, opened.head
    assert serve.get("/api/state").status == 200  # with the key in its header
    keyed = serve.request("GET", "/api/state?key=" + key, headers={"X-Panel-Key": None})
    assert keyed.status == 200
    expect_teardown(serve, serve.stop())
    assert "--no-key" not in serve.errors()
    trusted = Serve(arguments=["--no-key"])
    assert "?key=" not in trusted.url
    assert trusted.request("GET", "/api/state").status == 200
    expect_teardown(trusted, trusted.stop())
    assert "warning: --no-key: the page opens without a key; every user of this machine can " \
        "open it and work the panel" in trusted.errors(), trusted.errors()


def requests_that_bend_the_rules():
    """Each is refused with its reason before any of it is served."""
    serve = Serve()
    host = "Host: 127.0.0.1:%d\r\n" % serve.port
    key = "X-Panel-Key: %s\r\n" % serve.key
    post = "POST /api/query HTTP/1.1\r\n" + host + key + \
        "X-Panel-Token: %s\r\nContent-Type: application/x-www-form-urlencoded\r\n" % serve.token
    cases = [
        ("GET / HTTP/1.1\r\n" + host + host + key + "\r\n", 400, "names its Host once"),
        ("GET / HTTP/1.1\r\n" + key + "\r\n", 400, "names its Host once"),
        (post + "Content-Length: 0x12\r\n\r\ntext=abcdefghijklm", 400, "not decimal digits"),
        (post + "Content-Length: 6\r\nContent-Length: 6\r\n\r\ntext=a", 400, "Content-Length once"),
        (post + "Content-Length: %d\r\n\r\n" % (BODY_LIMIT + 1), 413, "larger than 16384"),
        (post + "Transfer-Encoding: chunked\r\n\r\n6\r\ntext=a\r\n0\r\n\r\n", 411, "not in parts"),
        (post + "Expect: 100-continue\r\nContent-Length: 6\r\n\r\n", 417, "expects nothing"),
        ("GET / HTTP/1.1\r\n" + host + key + "X-Many: 1\r\n" * 100 + "\r\n", 431,
         "more than 100 header fields"),
        ("GET / HTTP/1.1\r\n" + host + "X-Long: " + "a" * 40000 + "\r\n\r\n", 431,
         "head is larger than 32768"),
        ("GET / HTTP/1.1\n" + host + "\r\n", 400, "CR LF"),
    ]
    for raw, status, reason in cases:
        answer = serve.exchange(raw.encode("latin-1"))
        assert answer.status == status and reason in answer.body, (raw[:80], answer)
    typed = serve.post("query", "text=a", {"Content-Type": "application/x-www-form-urlencodedX"})
    assert typed.status == 400 and "not as" in typed.body, typed
    # The limit of a body is the same for every form, up to its last byte.
    largest = "text=" + "a" * (BODY_LIMIT - 5)
    assert serve.post("query", largest).status == 202
    assert serve.post("query", largest + "a").status == 413
    serve.wait_for(r'\[host\]   parent query "a{100}')
    expect_teardown(serve, serve.stop())


def a_flood_of_header_lines():
    """100,000 header lines: the server reads no further than its limit,
    answers, and serves the next request as before."""
    serve = Serve()
    with serve.connect() as connection:
        connection.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % serve.port)
                           .encode("latin-1"))
        line = b"X-Flood: " + b"f" * 20 + b"\r\n"
        try:
            for _ in range(100):
                connection.sendall(line * 1000)
        except OSError:
            pass  # the server has answered and closed
        answer = read_response(connection)
    assert answer.status == 431, answer
    assert serve.get("/api/state").status == 200
    expect_teardown(serve, serve.stop())


def slow_and_idle_connections():
    """Connections that send part of a request hold no serving thread: the
    page is served beside them; when too many wait, the one that waited
    longest goes; a request that does not come whole in time is answered
    408, and a connection that sends nothing is closed at the idle limit."""
    serve = Serve()
    idle = []
    for _ in range(WAITING_LIMIT + 8):
        idle.append(serve.connect())
        idle[-1].sendall(b"GET / HTTP/1.1\r\n")  # and no more
    slow_body = serve.connect()  # the newest: the others go first
    slow_body.sendall(("POST /api/query HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: 100"
                       "\r\n\r\ntext=" % serve.port).encode("latin-1"))
    silent = serve.connect()  # sends nothing: closed at the idle limit, unanswered
    assert serve.get("/api/state").status == 200
    first = read_response(idle[0])
    assert first.status == 503 and "waited longest" in first.body, first
    late = read_response(slow_body)
    assert late.status == 408 and "did not come whole within 10 s" in late.body, late
    assert silent.recv(1) == b"", "an idle connection was not closed"
    for connection in idle + [slow_body, silent]:
        connection.close()
    expect_teardown(serve, serve.stop())


def sigint_with_everything_in_flight():
    """Slow bodies, idle connections and every stream open: SIGINT destroys
    the panel with its AS, every stream gets the last state, and serve ends
    with run's code; a second SIGINT after the teardown changes nothing but
    the wait."""
    for second in (False, True):
        serve = Serve()
        streams = [serve.stream() for _ in range(STREAM_LIMIT)]
        slow = [serve.connect() for _ in range(10)]
        for connection in slow:
            connection.sendall(("POST /api/press HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                                "Content-Length: 50\r\n\r\npanel=1" % serve.port)
                               .encode("latin-1"))
        serve.process.send_signal(signal.SIGINT)
        if second:
            serve.wait_for(r"panel-host: no violation of the plug-in contract\n", stream="err")
            serve.process.send_signal(signal.SIGINT)
        expect_teardown(serve, serve.ended())
        assert "not destroyed" not in serve.output() + serve.errors()
        for stream in streams:
            stream.wait_for('"state":"stopped"')
        for connection in slow:
            connection.close()


def sighup_as_sigterm():
    """A closed terminal sends SIGHUP to serve and its panel's process at once
    (to their process group): serve ends as on SIGTERM, with the teardown and
    its AS, every page's stream given the last state, and run's code; the
    panel's process is torn down by serve, not ended by the signal."""
    serve = Serve()
    streams = [serve.stream() for _ in range(3)]
    assert serve.post("press", "panel=1&id=WFM_Mon").status == 202
    serve.wait_for(r"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
    os.killpg(serve.process.pid, signal.SIGHUP)
    expect_teardown(serve, serve.ended())
    assert "[host]   destroy the panel\n" in serve.output(), serve.output()[-600:]
    assert "FAIL" not in serve.output() + serve.errors(), serve.output()[-600:]
    for stream in streams:
        stream.wait_for('"state":"stopped"')
        stream.wait_for("panel-host: no violation of the plug-in contract")


OFFER = "panel-host: the page can start the panel again (Ctrl-C stops)\n"


def a_panel_in_trouble():
    """A panel that crashes, hangs or ends the process takes only its own
    process: serve reports the event and the trace before it, on the page as
    in the terminal, and waits for a page to start the panel again; SIGINT
    then ends it with 1. SIGINT while the panel is busy ends it as run does,
    with no start again offered."""
    cases = [
        # The signal is the sanitizer's where it takes the crash.
        ("crash", [], r"FAIL page:1: the panel crashed: signal \d+ \([A-Za-z ]+\)", "crashed"),
        ("exit", [], r"FAIL page:1: the panel ended panel-host with exit status 3", "exited"),
        ("hang", ["--timeout", "1"], r"FAIL page:1: the panel hung: no progress for 1 s \(--timeout\)",
         "hung"),
        ("hang", ["--timeout", "0"], r"FAIL page:1: interrupted with Ctrl-C while the panel was busy",
         "interrupted"),
    ]
    for control, arguments, headline, word in cases:
        serve = Serve(library=OPTIONS.trouble, facility=OPTIONS.trouble_bay, arguments=arguments)
        stream = serve.stream()
        assert serve.post("press", "panel=1&id=" + control).status == 202
        serve.wait_for(r'\[host\]   button panel "1" id "%s"' % control)
        ended = "panel-host: the session ended early: %s\n" % word
        if word == "interrupted":
            serve.process.send_signal(signal.SIGINT)
        else:
            serve.wait_for(re.escape(ended + OFFER), stream="err")
            stream.wait_for('"restart":true')
            serve.process.send_signal(signal.SIGINT)
        assert serve.ended(crashing=control == "crash") == 1, (control, serve.errors())
        report = serve.errors()
        assert re.search(headline + r'\n  at: button 1 %s ""\n  in the event: \[host\]   button '
                         r'panel "1" id "%s" command ""\n  the trace before it:\n' % (control, control),
                         report), report
        assert report.endswith(ended if word == "interrupted" else ended + OFFER), report
        stream.wait_for('"ended":{"word":"%s"' % word)
        stream.wait_for('"kind":"failure"')
        stream.wait_for('"state":"stopped"')


def the_panel_started_again():
    """After a crash, a hang or an exit of the panel's process, a page starts
    the panel again (a POST with the token and the key, as events are): a new
    process on the same library and facility, with the same key and token, a
    fresh panel that works, and the page's stream going on. A start is
    refused while the panel's process runs, and without the token. SIGINT
    then tears the new panel down with its AS; serve still ends with 1, as
    the panel failed."""
    for control, arguments in (("crash", []), ("hang", ["--timeout", "1"]), ("exit", [])):
        serve = Serve(library=OPTIONS.trouble, facility=OPTIONS.trouble_bay, arguments=arguments)
        stream = serve.stream()
        refused = serve.post("restart", "")
        assert refused.status == 409 and "only once its process has ended" in refused.body, refused
        assert serve.post("press", "panel=1&id=count").status == 202
        serve.wait_for(r"TP 'text=1' '1' 'count'")
        assert serve.post("press", "panel=1&id=" + control).status == 202
        serve.wait_for(re.escape(OFFER), stream="err")
        assert serve.post("restart", "", {"X-Panel-Token": "0" * 32}).status == 403
        assert serve.post("restart", "", {"X-Panel-Key": "0" * 32}).status == 403
        assert serve.post("restart", "").status == 202
        serve.wait_for(r"panel-host: the page starts the panel again\n", stream="err")
        started_again = r"load_vorn_client_script(.*\n)*\[host\]   load_vorn_client_script"
        serve.wait_for(started_again)
        assert serve.post("restart", "").status == 409
        # The page goes on with the same key and token: a fresh panel counts
        # from 1 again.
        until = time.monotonic() + TIMEOUT
        while serve.post("press", "panel=1&id=count").status != 202:
            assert time.monotonic() < until, "the panel started again takes no event"
            time.sleep(0.05)
        serve.wait_for(started_again + r"(.*\n)*\[panel\]  TP 'text=1' '1' 'count'")
        stream.wait_for("the page starts the panel again")
        stream.wait_for('"restart":false')
        code = serve.stop(crashing=control == "crash")
        assert code == 1, (control, code, serve.output()[-600:])
        assert serve.output().endswith("[panel]  AS\n"), serve.output()[-600:]
        assert serve.errors().endswith("panel-host: no violation of the plug-in contract\n"), \
            serve.errors()[-600:]
        assert serve.errors().count("FAIL page:") == 1, serve.errors()


def the_record_cannot_go_where_it_is_told():
    """--record naming a folder, a device or a folder that is not there is
    wrong input, told before the panel is loaded."""
    for path, words in ((os.path.dirname(OPTIONS.car_bay), "is a folder"),
                        ("/dev/null", "is a device, a pipe or a socket"),
                        ("/no/such/folder/session.script", "cannot write the record")):
        result = time_limits.run(OPTIONS.launcher + [
            OPTIONS.panel_host, "serve", OPTIONS.korvel, "--facility", OPTIONS.car_bay,
            "--listen", "127.0.0.1:0", "--record", path], TIMEOUT, capture_output=True)
        assert result.returncode == 2, (path, result)
        assert ("panel-host: %s: %s" % (path, words)).encode() in result.stderr, result.stderr
        assert b"serving the panel" not in result.stdout, result.stdout


def a_record_that_cannot_be_written():
    """A record whose folder went while serve ran is told as it ends, the
    teardown done, with the exit code 2; nothing is left of it."""
    folder = tempfile.mkdtemp(prefix="panel-host-record-")
    path = os.path.join(folder, "session.script")
    serve = Serve(arguments=["--record", path])
    assert serve.post("press", "panel=1&id=WFM_Mon").status == 202
    serve.wait_for(r"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'")
    os.rmdir(folder)
    assert serve.stop() == 2, serve.output()[-600:]
    assert "[panel]  AS\n" in serve.output(), serve.output()[-600:]
    assert re.search(r"panel-host: %s: cannot write the record: .*%s" % (
        re.escape(path), re.escape(folder)), serve.errors()), serve.errors()
    assert not os.path.exists(folder)


CASES = [
    streams_with_events_sent_at_once,
    refused_requests_from_threads,
    streams_need_the_page,
    the_key_opens_the_page,
    requests_that_bend_the_rules,
    a_flood_of_header_lines,
    sigint_with_everything_in_flight,
    sighup_as_sigterm,
    a_panel_in_trouble,
    the_panel_started_again,
    the_record_cannot_go_where_it_is_told,
    a_record_that_cannot_be_written,
]
# A case that mostly waits for a deadline, run beside the others.
BESIDE = slow_and_idle_connections


def end(process):
    """Kills the process group of a serve that still runs, and reaps it."""
    if process.poll() is None:
        time_limits.kill_group(process.pid)
        process.wait()


def end_all(thread=None):
    """Ends every serve started (on `thread`, if given)."""
    for started_on, process in list(STARTED):
        if thread in (None, started_on):
            end(process)


RUNNING = set()


def run(case):
    """Runs a case; what it printed on failing, or None."""
    RUNNING.add(case.__name__)
    try:
        case()
        return None
    except Exception:  # pylint: disable=broad-except
        return traceback.format_exc()
    finally:
        end_all(threading.current_thread())
        RUNNING.discard(case.__name__)


def report(outcomes):
    """Prints how each case that has ended went."""
    for case in CASES + [BESIDE]:
        if case in outcomes:
            print("%s %s" % ("FAIL" if outcomes[case] else "ok  ", case.__name__))
            if outcomes[case]:
                print(outcomes[case])
    sys.stdout.flush()


def watch(done, outcomes):
    """Ends the test, failed, should its cases not all have ended in time."""
    if not done.wait(WHOLE):
        report(dict(outcomes))
        print("FAIL the cases did not end within %.0f s; still running: %s"
              % (WHOLE, ", ".join(sorted(RUNNING))), flush=True)
        end_all()
        os._exit(1)  # pylint: disable=protected-access


def main():
    global OPTIONS  # pylint: disable=global-statement
    parser = argparse.ArgumentParser()
    for option in ("--panel-host", "--korvel", "--trouble", "--car-bay", "--trouble-bay"):
        parser.add_argument(option, required=True)
    parser.add_argument("launcher", nargs="*")
    OPTIONS = parser.parse_args()
    outcomes = {}
    done = threading.Event()
    threading.Thread(target=watch, args=(done, outcomes), daemon=True).start()
    try:
        beside = threading.Thread(target=lambda: outcomes.update({BESIDE: run(BESIDE)}))
        beside.start()
        for case in CASES:
            outcomes[case] = run(case)
        beside.join()
    finally:
        done.set()
        end_all()
    failed = [case for case in CASES + [BESIDE] if outcomes[case] is not None]
    report(outcomes)
    print("%d of %d cases failed" % (len(failed), len(outcomes)) if failed else "all cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
