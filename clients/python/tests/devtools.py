"""A headless Chromium driven over its DevTools protocol: a WebSocket client of the standard library only.

    with Browser(url) as page:
        page.evaluate("document.title")
        page.wait_for("document.querySelectorAll('li').length > 2")
        open("page.png", "wb").write(page.screenshot())
"""

import base64
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.request
import zlib

START_WATCHDOG = 60.0


def chromium():
    """The browser: $VELALINK_CHROMIUM, or chromium on the PATH; the test is skipped without one."""
    setting = os.environ.get("VELALINK_CHROMIUM")
    path = shutil.which(setting) if setting else shutil.which("chromium") or shutil.which("chromium-browser")
    if not path:
        raise unittest.SkipTest("no chromium (%s): install Debian's chromium (.ci/install-deps) or set "
                                "VELALINK_CHROMIUM to the browser" % (
                                    "VELALINK_CHROMIUM=%s is no program" % setting if setting else "not on the PATH"))
    return path


class Picture:
    """A PNG as rows of (r, g, b) pixels: 8 bits a sample, RGB or RGBA, not interlaced (what Chromium writes)."""

    def __init__(self, png):
        assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        at, data = 8, b""
        while at < len(png):
            length, kind = struct.unpack(">I4s", png[at:at + 8])
            chunk = png[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
                assert depth == 8 and colour in (2, 6) and not interlace, (depth, colour, interlace)
                step = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                data += chunk
            at += 12 + length
        raw, stride, rows, previous = zlib.decompress(data), self.width * step, [], bytearray(self.width * step)
        for y in range(self.height):
            line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
            kind, row = line[0], bytearray(line[1:])
            for i in range(stride):
                a = row[i - step] if i >= step else 0
                b, c = previous[i], previous[i - step] if i >= step else 0
                if kind == 1:
                    row[i] = (row[i] + a) & 255
                elif kind == 2:
                    row[i] = (row[i] + b) & 255
                elif kind == 3:
                    row[i] = (row[i] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(row)
            previous = row
        self.rows, self.step = rows, step

    def pixel(self, x, y):
        at = int(x) * self.step
        return tuple(self.rows[int(y)][at:at + 3])

    def colours(self, box):
        """The pixels of a box (left, top, width, height), each (r, g, b)."""
        left, top, width, height = (int(v) for v in box)
        return [self.pixel(x, y) for y in range(top, min(top + height, self.height))
                for x in range(left, min(left + width, self.width))]


class WebSocket:
    """The client side of RFC 6455, text messages only: what the DevTools protocol needs."""

    def __init__(self, url, timeout):
        assert url.startswith("ws://")
        where, _, path = url[5:].partition("/")
        host, _, port = where.rpartition(":")
        self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, where, key)).encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the WebSocket during its handshake")
            answer += chunk
        head, _, self.rest = answer.partition(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise ConnectionError("WebSocket refused: %r" % head[:200])

    def _read(self, n):
        while len(self.rest) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the browser closed the WebSocket")
            self.rest += chunk
        data, self.rest = self.rest[:n], self.rest[n:]
        return data

    def send(self, text, opcode=1):
        payload = text.encode() if isinstance(text, str) else text
        n = len(payload)
        header = bytes([0x80 | opcode])
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)  # a client masks every frame
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else None
            payload = self._read(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = first & 0x0F
            if opcode == 8:
                raise ConnectionError("the browser closed the WebSocket")
            if opcode == 9:
                self.send(payload, opcode=10)
                continue
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return message.decode("utf-8")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Browser:
    """Chromium, headless, on a fresh profile, showing url; its page is driven through the DevTools protocol."""

    def __init__(self, url, width=1280, height=860, timeout=30.0):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="velalink-chromium-")
        args = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0", "--window-size=%d,%d" % (width, height),
                "--hide-scrollbars", url]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.log = open(os.path.join(self.profile, "chromium.log"), "w")
        self.process = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.socket = None
        self.next_id = 0
        try:
            self.socket = WebSocket(self._page_socket(url), timeout)
        except BaseException:
            self.close()
            raise

    def _page_socket(self, url):
        # Chromium writes its DevTools port into the profile once it listens.
        deadline = time.monotonic() + START_WATCHDOG
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended (%d): %s" % (self.process.returncode, self._log_tail()))
            if os.path.exists(port_file):
                lines = open(port_file).read().split()
                if lines:
                    with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % lines[0], timeout=10) as answer:
                        pages = [t for t in json.load(answer) if t.get("type") == "page"]
                    if pages:
                        return pages[0]["webSocketDebuggerUrl"]
            time.sleep(0.1)
        raise RuntimeError("chromium gave no DevTools page within %d s: %s" % (START_WATCHDOG, self._log_tail()))

    def _log_tail(self):
        self.log.flush()
        return open(self.log.name, errors="replace").read()[-2000:]

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=None, what=None):
        """Waits until the expression is true in the page; fails the test with what (or the expression) if not."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        error = None
        while True:
            try:
                value = self.evaluate(expression)
                if value:
                    return value
            except RuntimeError as failed:  # the page is not there yet, or not that far
                error = failed
            if time.monotonic() > deadline:
                raise AssertionError("the page never showed %s%s" % (what or expression,
                                                                     " (last: %s)" % error if error else ""))
            time.sleep(0.1)

    def screenshot(self, clip=None):
        """The page as a PNG; clip (left, top, width, height in CSS pixels) takes a part of it."""
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(zip(("x", "y", "width", "height"), clip), scale=1)
        return base64.b64decode(self.call("Page.captureScreenshot", **params)["data"])

    def reload(self):
        deadline = time.monotonic() + self.timeout
        while True:
            try:
                return self.call("Page.reload", ignoreCache=True)
            except RuntimeError:  # a page still being made by the reload before
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def close(self):
        if self.socket:
            self.socket.close()
        # The browser and the helpers it started, in the session made for them.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if self.process.poll() is None:
                try:
                    os.killpg(self.process.pid, sig)
                    self.process.wait(10)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
