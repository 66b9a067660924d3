"""python3 -m velalink web against the host, through the HTTP calls its page makes: commands, the event stream,
refusals shown as messages, and the wait for a host that is not there yet."""

import http.client
import json
import os
import socket
import tempfile
import threading
import time
import unittest
import urllib.parse

from hosted import WAIT, WebTool, port

import velalink as v


class Page:
    """What the page's script does: JSON posts and the Server-Sent Event stream."""

    def __init__(self, url, host=None):
        parts = urllib.parse.urlsplit(url)
        self.where, self.host = (parts.hostname, parts.port), host

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection(*self.where, timeout=WAIT)
        try:
            all_headers = {"Host": self.host} if self.host else {}
            all_headers.update(headers or {})
            connection.request(method, path, body, all_headers)
            answer = connection.getresponse()
            data = answer.read()
            if answer.getheader("Content-Type") == "application/json":
                data = json.loads(data)
            return answer.status, data
        finally:
            connection.close()

    def post(self, path, **body):
        return self.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})

    def state(self):
        return self.request("GET", "/state")[1]

    def stream(self):
        connection = http.client.HTTPConnection(*self.where, timeout=WAIT)
        connection.request("GET", "/stream")
        answer = connection.getresponse()
        assert answer.status == 200, answer.status
        return Stream(connection, answer)


class Stream:
    def __init__(self, connection, answer):
        self.connection, self.answer = connection, answer

    def next(self):
        """The next (event name, data) of the stream."""
        kind, data = None, None
        while True:
            line = self.answer.readline().decode("utf-8")
            if not line:
                raise EOFError("the stream ended")
            line = line.rstrip("\n")
            if line.startswith("event: "):
                kind = line[7:]
            elif line.startswith("data: "):
                data = json.loads(line[6:])
            elif line == "" and kind:
                return kind, data

    def until(self, match, seconds=WAIT):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            kind, data = self.next()
            if match(kind, data):
                return data
        raise AssertionError("nothing matching came on the stream within %s s" % seconds)

    def close(self):
        self.answer.close()  # the answer holds the socket: the connection lets it go when the answer came
        self.connection.close()


class Relay:
    """A TCP relay to the host's port that can be cut: the tool's connection ends as when the host goes away."""

    def __init__(self, target):
        self.target, self.sockets = target, []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                near, _ = self.listener.accept()
            except OSError:
                return
            far = socket.create_connection(("127.0.0.1", self.target))
            self.sockets += [near, far]
            for a, b in ((near, far), (far, near)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self):
        for s in [self.listener] + self.sockets:  # shut down first: a blocked accept or recv returns
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def until(condition, seconds=WAIT):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("never came true within %s s" % seconds)


class CtrlC(unittest.TestCase):
    def test_a_ctrl_c_while_a_page_s_thread_starts_ends_the_server(self):
        # Ctrl+C arriving as the started thread is awaited: it must leave serve_forever, which swallows any
        # other error of a request.
        from velalink import web
        server = web.Server(("127.0.0.1", 0), web.Handler)
        self.addCleanup(server.server_close)
        start = threading.Thread.start

        def start_then_interrupt(thread):
            start(thread)
            thread.join(WAIT)  # the page's thread has ended and given its slot back when the interrupt comes
            raise KeyboardInterrupt

        ours, theirs = socket.socketpair()
        ours.close()  # the page goes at once: its thread ends
        threading.Thread.start = start_then_interrupt
        try:
            with self.assertRaises(KeyboardInterrupt):
                server.process_request(theirs, ("127.0.0.1", 1))
        finally:
            threading.Thread.start = start


class WebWatcher(unittest.TestCase):
    def start(self, *where, **options):
        tool = WebTool(*where, **options)
        self.addCleanup(tool.stop)
        return tool, Page(tool.url)

    def test_variables_and_events_stream_to_the_page(self):
        tool, page = self.start("--port", port(4))
        stream = page.stream()
        self.addCleanup(stream.close)
        self.assertEqual(stream.next()[0], "state")
        status, added = page.post("/variables", name="PLANE ALTITUDE", units="feet")
        self.assertEqual(status, 200, added)
        vid = str(added["id"])
        first = stream.until(lambda k, d: k == "values" and vid in d["values"])["values"][vid]
        later = stream.until(lambda k, d: k == "values" and vid in d["values"] and
                             d["values"][vid]["value"] != first["value"])["values"][vid]
        self.assertRegex(later["shown"], r"^\d+\.\d\d$")
        self.assertEqual(page.post("/variables", name="TITLE", units="string")[0], 200)

        status, subscribed = page.post("/events", name="1sec")
        self.assertEqual(status, 200, subscribed)
        arrival = stream.until(lambda k, d: k == "arrival")
        self.assertEqual((arrival["event"], arrival["reply"]), ("1sec", "Event"))
        self.assertIn("data", arrival["fields"])

        state = page.state()
        self.assertTrue(state["status"]["connected"], state["status"])
        self.assertEqual([v["name"] for v in state["variables"]], ["PLANE ALTITUDE", "TITLE"])
        self.assertIn("feet per minute", state["units"])  # what the page offers as units are typed
        # The tool's own name checks are no exceptions of the page's: a good name leaves the list empty.
        self.assertEqual(state["exceptions"], [])
        self.assertEqual((state["variables"][0]["decimals"], state["variables"][0]["circle"]), (2, None))
        self.assertGreaterEqual(len(state["variables"][0]["history"]), 2)
        self.assertEqual(page.post("/variables/remove", id=added["id"])[0], 200)
        self.assertEqual(page.post("/events/remove", id=subscribed["id"])[0], 200)
        state = page.state()
        self.assertEqual(([v["name"] for v in state["variables"]], state["events"]), (["TITLE"], []))

    def test_a_pause_reaches_the_page_after_the_values_that_came_before_it(self):
        # Values go to the page on a tick, a pause at once: the values the tool had before the pause must not
        # reach the page after the pause's status, where the page shows them as standing. The host itself may
        # answer a change from before the pause after its Pause event, when the shares cut the frame's walk
        # before the tool's request on a busy machine: so up to three pauses are tried, and one must be clean
        # (the tool's fault would show in every one).
        tool, page = self.start("--port", port(4))
        stream = page.stream()
        self.addCleanup(stream.close)
        status, added = page.post("/variables", name="PLANE ALTITUDE", units="feet")
        self.assertEqual(status, 200, added)
        vid = str(added["id"])
        shown = stream.until(lambda k, d: k == "values" and vid in d["values"])["values"][vid]["value"]
        client = v.Client(port(4), timeout=WAIT)
        self.addCleanup(client.close)
        client.map_client_event_to_sim_event(10, "PAUSE_ON")
        client.map_client_event_to_sim_event(11, "PAUSE_OFF")
        # The pause ends whatever happens here (LIFO: before the client closes).
        self.addCleanup(client.transmit_client_event, 11, 0, group_id=1, flags=0x10)
        late = []
        for attempt in range(3):
            client.transmit_client_event(10, 0, group_id=1, flags=0x10)
            while True:
                kind, data = stream.next()
                if kind == "values" and vid in data["values"]:
                    shown = data["values"][vid]["value"]
                if kind == "status" and data["paused"]:
                    break
            time.sleep(1.0)  # a tick of values would have gone to the page many times over
            client.transmit_client_event(11, 0, group_id=1, flags=0x10)
            after = []
            while True:
                kind, data = stream.next()
                if kind == "status" and not data["paused"]:
                    break
                if kind == "values" and vid in data["values"]:
                    after.append(data["values"][vid]["value"])
            if all(value == shown for value in after):
                return
            late.append((shown, after))
        self.fail("a value sent to the page after its pause, in every one of three pauses: %r" % late)

    def test_bad_input_is_a_message_and_the_tool_keeps_running(self):
        tool, page = self.start("--port", port(6), "--address", "::1")
        cases = [
            ("/variables", {"name": "NO SUCH VARIABLE", "units": "feet"}, "not a variable the host knows"),
            ("/variables", {"name": "PLANE ALTITUDE", "units": "furlongs"}, "unknown units name"),
            ("/variables", {"name": "PLANE ALTITUDE", "units": ""}, "give the units"),
            ("/variables", {"name": "x" * 300, "units": "feet"}, "do not fit"),
            ("/variables", {"name": 5, "units": "feet"}, "must be a text"),
            ("/events", {"name": "No such event"}, "no system event of that name"),
            ("/variables/remove", {"id": 999}, "no variable 999"),
            ("/variables", {"name": "PLANE \u0100LTITUDE", "units": "feet"}, "no character of the server's texts"),
            ("/variables", {"name": "GENERAL ENG RPM:1", "units": "number"}, None),
            ("/variables", {"name": "general eng rpm:1", "units": "Number"}, "watched already"),
        ]
        for path, body, text in cases:
            status, answer = page.post(path, **body)
            if text is None:
                self.assertEqual(status, 200, (body, answer))
                continue
            self.assertEqual(status, 400, (body, answer))
            self.assertIn(text, answer["error"], body)
        # The exception list names the request each exception answered.
        refused = page.state()["exceptions"]  # the name checks' own refusals are none of them
        self.assertEqual([(x["request"], x["exception"], x["index"]) for x in refused],
                         [("AddToDataDefinition", 7, 3), ("SubscribeToSystemEvent", 7, 2)])
        self.assertIn("furlongs", refused[0]["context"])
        self.assertEqual(page.post("/variables", name="NO SUCH VARIABLE", units="feet", any_name=True)[0], 200)
        self.assertEqual(tool.process.poll(), None)

    def test_only_the_page_s_own_json_commands_are_taken(self):
        tool, page = self.start("--port", port(4))
        cases = [
            (page.request("POST", "/events", "name=1sec", {"Content-Type": "application/x-www-form-urlencoded"}),
             415),
            (page.request("POST", "/events", "[1]", {"Content-Type": "application/json"}), 400),
            (page.request("POST", "/events", "{" * 5000, {"Content-Type": "application/json"}), 413),
            (page.request("POST", "/nothing", "{}", {"Content-Type": "application/json"}), 404),
            (Page(tool.url, host="attacker.example:80").request("GET", "/state"), 403),
            (Page(tool.url, host="attacker.example:80").post("/events", name="1sec"), 403),
            # Another site's script names its own origin; the page's own names this one.
            (page.request("POST", "/events", '{"name": "1sec"}', {"Content-Type": "application/json",
                                                                  "Origin": "http://attacker.example"}), 403),
            (page.request("GET", "/stream", None, {"Origin": "http://attacker.example"}), 403),
            (page.request("GET", "/state", None, {"Origin": "null"}), 403),
            (page.request("GET", "/state", None, {"Origin": tool.url.rstrip("/")}), 200),
            (page.request("GET", "/favicon.ico"), 204),
        ]
        for (status, answer), expected in cases:
            self.assertEqual(status, expected, answer)
        self.assertEqual(page.state()["events"], [])
        status, html = page.request("GET", "/")
        self.assertEqual(status, 200)
        # The page is whole: no script, style or font from elsewhere.
        self.assertIn(b"new EventSource(\"/stream\")", html)
        self.assertNotRegex(html, rb"(src|href)\s*=|@import|url\(|//[a-z]")

    def test_it_waits_for_the_host_and_connects_when_it_comes(self):
        host_output = tempfile.NamedTemporaryFile("w", suffix=".host.txt", delete=False)
        host_output.close()
        self.addCleanup(os.unlink, host_output.name)
        tool, page = self.start("--host-output", host_output.name)
        status = until(lambda: (lambda s: "holds no IPv4 port" in s["text"] and s)(page.state()["status"]))
        self.assertFalse(status["connected"])
        refused = page.post("/variables", name="PLANE ALTITUDE", units="feet")
        self.assertEqual(refused[0], 400)
        self.assertIn("not connected to the host", refused[1]["error"])
        with open(host_output.name, "w") as lines:
            lines.write("host: VelaLink server VelaLink_Port_IPv4 = %d\n" % port(4))
        until(lambda: page.state()["status"]["connected"])
        self.assertEqual(page.post("/variables", name="PLANE ALTITUDE", units="feet")[0], 200)
        self.assertEqual(tool.stop(), 0)

    def test_a_lost_host_is_shown_and_what_the_page_asked_for_comes_back_with_it(self):
        host_output = tempfile.NamedTemporaryFile("w", suffix=".host.txt", delete=False)
        host_output.close()
        self.addCleanup(os.unlink, host_output.name)

        def relay():
            r = Relay(port(4))
            self.addCleanup(r.cut)
            with open(host_output.name, "w") as lines:
                lines.write("host: VelaLink server VelaLink_Port_IPv4 = %d\n" % r.port)
            return r

        first = relay()
        tool, page = self.start("--host-output", host_output.name)
        until(lambda: page.state()["status"]["connected"])
        self.assertEqual(page.post("/variables", name="PLANE ALTITUDE", units="feet")[0], 200)
        self.assertEqual(page.post("/events", name="1sec")[0], 200)
        stream = page.stream()
        self.addCleanup(stream.close)
        stream.until(lambda k, d: k == "values")
        first.cut()
        status = stream.until(lambda k, d: k == "status")
        self.assertEqual((status["connected"], status["text"]), (False, "the connection to the host ended (the "
                                                                  "server closed the connection); waiting for it "
                                                                  "to come back"))
        self.assertIn("connection refused", stream.until(lambda k, d: k == "status")["text"])
        relay()
        stream.until(lambda k, d: k == "status" and d["connected"])
        stream.until(lambda k, d: k == "values")
        stream.until(lambda k, d: k == "arrival" and d["event"] == "1sec")
        state = page.state()
        self.assertEqual(([v["name"] for v in state["variables"]], [e["name"] for e in state["events"]]),
                         (["PLANE ALTITUDE"], ["1sec"]))
        # The plot is not joined across the outage: its history holds a break between the two sessions' values.
        history = state["variables"][0]["history"]
        gap = [i for i, (_, value) in enumerate(history) if value is None]
        self.assertEqual(len(gap), 1, history)
        self.assertTrue(0 < gap[0] < len(history) - 1, history)

    def test_every_address_keeps_the_host_check_unless_hosts_are_allowed(self):
        tool, _ = self.start("--port", port(4), options=("--listen", "0.0.0.0:0", "--allow-host", "watcher.test"))
        where = int(urllib.parse.urlsplit(tool.url).port)
        for host, expected in (("attacker.example:%d" % where, 403), ("127.0.0.1:%d" % where, 200),
                               ("localhost:%d" % where, 200), ("watcher.test:%d" % where, 200),
                               ("watcher.test:1", 403)):
            self.assertEqual(Page(tool.url, host=host).request("GET", "/state")[0], expected, host)

    def test_half_sent_requests_hold_a_bounded_number_of_threads_for_a_while(self):
        from velalink.web import MAX_CONNECTIONS, REQUEST_TIMEOUT
        tool, page = self.start("--port", port(4))
        halves = []
        self.addCleanup(lambda: [s.close() for s in halves])
        where = urllib.parse.urlsplit(tool.url)
        for _ in range(MAX_CONNECTIONS + 72):
            half = socket.create_connection((where.hostname, where.port), timeout=WAIT)
            half.sendall(b"GET /state HTTP/1.1\r\nHost: ")
            halves.append(half)
        time.sleep(0.5)
        self.assertLessEqual(tool.threads(), MAX_CONNECTIONS + 8)
        # Past the bound a connection is answered at once; within the bound it is closed after the timeout.
        for half in (halves[-1], halves[0]):
            half.settimeout(REQUEST_TIMEOUT + WAIT)
            answer = b""
            while True:
                data = half.recv(4096)
                if not data:
                    break
                answer += data
            if half is halves[-1]:
                self.assertTrue(answer.startswith(b"HTTP/1.0 503 "), answer)
        until(lambda: page.request("GET", "/state")[0] == 200)

    def test_a_hundred_streams_are_answered_and_closed_streams_are_noticed(self):
        from velalink.web import MAX_STREAMS
        tool, page = self.start("--port", port(4))
        answers, lock = [], threading.Lock()

        def open_stream():
            connection = http.client.HTTPConnection(*page.where, timeout=WAIT)
            try:
                connection.request("GET", "/stream")
                answer = connection.getresponse()  # it holds the socket now: kept, so that the stream stays open
                with lock:
                    answers.append((answer.status, answer))
            except OSError as error:
                with lock:
                    answers.append((repr(error), connection))

        openers = [threading.Thread(target=open_stream) for _ in range(100)]
        for t in openers:
            t.start()
        for t in openers:
            t.join(WAIT * 2)
        statuses = sorted(str(a[0]) for a in answers)
        self.assertEqual((statuses.count("200"), statuses.count("503"), len(statuses)), (MAX_STREAMS, 100 - MAX_STREAMS,
                                                                                          100), statuses)
        self.assertEqual(page.state()["pages"], MAX_STREAMS)
        for _, held in answers:
            held.close()
        # Nothing is sent on an idle stream for 15 s: its page's going is seen by the stream itself.
        until(lambda: page.state()["pages"] == 0, seconds=6)
        again = [page.stream() for _ in range(MAX_STREAMS)]
        for stream in again:
            self.assertEqual(stream.next()[0], "state")
            stream.close()

    def test_a_listening_address_in_use_is_one_line(self):
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        import subprocess
        import sys
        from hosted import PACKAGE_ROOT
        done = subprocess.run([sys.executable, "-m", "velalink", "--port", str(port(4)), "web", "--listen",
                               "127.0.0.1:%d" % taken.getsockname()[1]], capture_output=True, text=True,
                              env=dict(os.environ, PYTHONPATH=PACKAGE_ROOT), timeout=WAIT)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, r"^velalink: cannot listen on 127\.0\.0\.1 port \d+: [^\n]+\n$")


if __name__ == "__main__":
    unittest.main()
