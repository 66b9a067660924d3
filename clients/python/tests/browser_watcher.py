"""The web watcher in a real browser: headless Chromium drives the page against the host, then the host stops.
Run by run_with_host.py as the CTest test clients/python/browser, with a host of its own (it ends that host).

The page is captured in three states, each checked in the page and in the picture: values moving, paused, and
the host stopped. VELALINK_SCREENSHOTS=<folder> keeps the three pictures (watcher-moving.png, watcher-paused.png,
watcher-stopped.png; the README's watcher.png is the first)."""

import os
import signal
import time
import unittest

from devtools import Browser, Picture
from hosted import WAIT, WebTool, port
import velalink as v  # noqa: E402 (hosted puts the package on the path)
from test_web import Page

HISTORY = 20  # seconds a plot shows here: a value that does not change must outlive it
WIDTH = 1280
LONG_TEXT = "Vela Airways, a name far longer than the column that shows it"  # 61 of its 63 characters

COUNT_BLUE = """(() => { const c = document.querySelector('#vars tr[data-name="%s"] canvas');
  const d = c.getContext('2d').getImageData(%s, 0, %s, c.height).data; let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i + 2] > 150 && d[i] < 100 && d[i + 3] > 0) n++; return n; })()"""
BOX = """(() => { const r = document.querySelector(%s).getBoundingClientRect();
  return [r.left, r.top, r.width, r.height]; })()"""


def js_text(text):
    return repr(text)  # a JavaScript string literal for the plain texts used here


class PageInBrowser(unittest.TestCase):
    def setUp(self):
        self.host_output, self.group = os.environ.get("VELALINK_HOST_OUTPUT"), os.environ.get("VELALINK_HOST_GROUP")
        if not self.host_output or not self.group:
            raise unittest.SkipTest("no host started by run_with_host.py")
        self.tool = WebTool("--host-output", self.host_output,
                            options=("--listen", "127.0.0.1:0", "--history", str(HISTORY)))
        self.addCleanup(self.tool.stop)
        self.page = Browser(self.tool.url, width=WIDTH, timeout=WAIT)
        self.addCleanup(self.page.close)
        self.client = v.Client(port(4), timeout=WAIT)
        self.addCleanup(self.client.close)
        self.shots = os.environ.get("VELALINK_SCREENSHOTS")

    def submit(self, form, **inputs):
        self.page.evaluate("".join("document.getElementById(%s).value = %s;" % (js_text(k.replace("_", "-")),
                                                                                js_text(val))
                                   for k, val in inputs.items()) + "document.getElementById(%s).click(); true"
                           % js_text(form))

    def add(self, name, units, any_name=False):
        self.page.evaluate("document.getElementById('var-any').checked = %s; true" % ("true" if any_name else "false"))
        self.submit("var-add", var_name=name, var_units=units)
        self.page.wait_for("%s !== null" % self.q(name), what="the row of %s" % name)

    @staticmethod
    def q(name, inner=""):
        return "document.querySelector('#vars tr[data-name=\"%s\"]%s')" % (name, " " + inner if inner else "")

    def value(self, name):
        return self.page.evaluate("%s.textContent" % self.q(name, ".value .text"))

    def blue(self, name, left, width):
        return self.page.evaluate(COUNT_BLUE % (name, left, width))

    def header_fits(self, state):
        """The badge is one short line; the header keeps its height whatever the status text."""
        height = self.page.evaluate("document.querySelector('header').getBoundingClientRect().height")
        badge = self.page.evaluate(BOX % js_text("#status"))
        self.assertLess(height, 50, state)
        self.assertLess(badge[3], 26, state)
        self.assertLess(badge[2], 160, state)
        return badge

    def badge_colour(self, selector):
        """The badge's colour in a picture of it (its middle, between the letters: its left edge)."""
        box = self.page.evaluate(BOX % js_text(selector))
        picture = Picture(self.page.screenshot(clip=box))
        return picture.pixel(4, box[3] / 2)

    def keep(self, name):
        if self.shots:
            with open(os.path.join(self.shots, name), "wb") as shot:
                shot.write(self.page.screenshot())

    def test_the_page_watches_the_host_until_it_stops(self):
        page = self.page
        page.wait_for("document.getElementById('status').className === 'badge up'", what="the host connected")
        self.header_fits("connected")

        # Values moving: an altitude, a heading, a latitude, a constant, texts.
        self.add("PLANE ALTITUDE", "feet")
        first = page.wait_for("%s.textContent.match(/^\\d+\\.\\d\\d$/)?.[0]" % self.q("PLANE ALTITUDE", ".value .text"),
                              what="a value of PLANE ALTITUDE in feet")
        page.wait_for("%s.textContent !== %s" % (self.q("PLANE ALTITUDE", ".value .text"), js_text(first)),
                      what="the value changing")
        self.add("PLANE HEADING DEGREES TRUE", "degrees")
        self.add("VERTICAL SPEED", "feet per minute")
        self.add("DESIGN CRUISE SPEED", "knots")
        self.add("PLANE LATITUDE", "degrees")
        self.add("ATC AIRLINE", "string")
        self.add("A VARIABLE OF THE OBJECT WITH A NAME LONGER THAN ITS COLUMN, WATCHED ANYWAY", "number",
                 any_name=True)
        # A text longer than its cell: it is cut in the cell and whole in its title.
        self.client.add_to_data_definition(1, "ATC AIRLINE", "", v.DATUM_STRING256)
        self.client.set_data_on_sim_object(1, [LONG_TEXT])
        page.wait_for("%s.textContent === %s" % (self.q("ATC AIRLINE", ".value .text"), js_text(LONG_TEXT)),
                      what="the long airline")
        for selector in ("#vars tr:last-child button", "#event-add", "#var-add"):
            box = page.evaluate(BOX % js_text(selector))
            self.assertLessEqual(box[0] + box[2], WIDTH - 16, selector)

        # Digits a heading needs, its whole circle, and a break where it passes north.
        page.wait_for("/^\\d+\\.\\d\\d$/.test(%s.textContent)" % self.q("PLANE HEADING DEGREES TRUE", ".value .text"),
                      what="a heading with two decimals")
        self.assertRegex(self.value("PLANE LATITUDE"), r"^\d+\.\d{6}$")
        self.assertRegex(self.value("VERTICAL SPEED"), r"^-?\d+\.\d\d$")
        self.assertEqual(float(self.value("VERTICAL SPEED")), 900.0)
        heading = self.q("PLANE HEADING DEGREES TRUE", "canvas")
        page.wait_for("%s.dataset.scale === '360 0'" % heading, what="the heading's scale 0 to 360")
        self.client.add_to_data_definition(2, "PLANE HEADING DEGREES TRUE", "degrees")
        self.client.set_data_on_sim_object(2, [1.0])  # it turns left, 1.5 degrees a second: across north
        page.wait_for("Number(%s.textContent) > 350" % self.q("PLANE HEADING DEGREES TRUE", ".value .text"),
                      what="the heading past north")
        page.wait_for("Number(%s.dataset.segments) >= 2" % heading, what="the heading's line broken at north")

        # Time and units on the plots; a constant keeps its line after the plot's time has passed.
        altitude = self.q("PLANE ALTITUDE", "canvas")
        labels = page.wait_for("(%s.dataset.labels || '').includes(' feet') && %s.dataset.labels" % (altitude, altitude),
                               what="the altitude plot's labels")
        self.assertRegex(labels, r"^\d+(\.\d+)? feet / \d+(\.\d+)? feet \| −20 s −15 s −10 s −5 s now$")
        top, bottom = [t.split()[0] for t in labels.split(" | ")[0].split(" / ")]
        self.assertEqual(len(top.partition(".")[2]), len(bottom.partition(".")[2]), labels)
        page.wait_for("document.querySelectorAll('#vars canvas').length === 6")
        constant = self.q("DESIGN CRUISE SPEED", "canvas")
        self.assertEqual(self.value("DESIGN CRUISE SPEED"), "120.00")
        page.wait_for("Number(%s.dataset.points) >= 1" % constant)
        time.sleep(HISTORY + 2)
        self.assertEqual(page.evaluate("%s.dataset.points" % constant), "1")
        self.assertGreater(self.blue("DESIGN CRUISE SPEED", 0, 20), 10, "the constant's line does not reach back")
        self.assertGreater(self.blue("DESIGN CRUISE SPEED", 360, 20), 10, "the constant's line does not reach now")

        # Refusals as messages; the tool's own name checks are no exceptions.
        page.evaluate("document.getElementById('var-any').checked = false; true")
        for name, units, text in (("NO SUCH VARIABLE", "feet", "not a variable the host knows"),
                                  ("PLANE ALTITUDE", "furlongs", "unknown units"),
                                  ("PLANE ALTITUDE", "Feet", "watched already"),
                                  ("PLANE \u0100LTITUDE", "feet", "no character of the server's texts")):
            self.submit("var-add", var_name=name, var_units=units)
            page.wait_for("document.getElementById('message').textContent.includes(%s)" % js_text(text),
                          what="the refusal: %s" % text)
        page.wait_for("[...document.querySelectorAll('#exceptions-body tr')].some(r => "
                      "r.textContent.includes('AddToDataDefinition') && r.textContent.includes('furlongs'))",
                      what="the exception with the request it names")
        self.assertEqual(page.evaluate("[...document.querySelectorAll('#exceptions-body tr')].map(r => "
                                       "r.textContent).filter(t => t.includes('name check'))"), [])
        self.assertEqual(page.evaluate("document.querySelectorAll('#vars tr').length"), 7)

        self.submit("event-add", event_name="1sec")
        page.wait_for("document.querySelectorAll('#arrivals li[data-event=\"1sec\"]').length >= 2",
                      what="two 1sec events")
        page.evaluate("document.getElementById('var-name').value = ''; document.getElementById('var-units')"
                      ".value = ''; document.getElementById('message').textContent = ''; true")

        # State 1: values moving.
        page.wait_for("Number(%s.dataset.points) >= 100" % altitude, timeout=WAIT)
        self.assertGreater(self.blue("PLANE ALTITUDE", 0, 380), 100, "the altitude's line is not drawn")
        self.assertEqual(page.evaluate("document.querySelectorAll('#vars tr.stale, #vars tr.paused').length"), 0)
        self.assertTrue(page.evaluate("document.getElementById('paused').hidden"))
        self.assertEqual(page.evaluate("document.getElementById('status').textContent"), "connected")
        r, g, b = self.badge_colour("#status")
        self.assertTrue(g > r + 40 and g > b, "the connected badge is not green: %s" % ((r, g, b),))
        self.keep("watcher-moving.png")

        # State 2: paused.
        self.client.map_client_event_to_sim_event(10, "PAUSE_ON")
        self.client.map_client_event_to_sim_event(11, "PAUSE_OFF")
        self.client.transmit_client_event(10, 0, group_id=1, flags=0x10)
        page.wait_for("!document.getElementById('paused').hidden", what="the paused badge")
        self.header_fits("paused")
        page.wait_for("document.querySelectorAll('#vars tr.paused').length === 7", what="the values marked paused")
        self.assertEqual(page.evaluate("%s.textContent" % self.q("PLANE ALTITUDE", ".mark")), "paused")
        # The frame that took the pause had stepped the aircraft already: its answer may come after the pause
        # event. The altitude the simulation stands at is what a request made now reads; the page must get to it.
        self.client.add_to_data_definition(3, "PLANE ALTITUDE", "feet")
        self.client.request_data_on_sim_object(3, 3)
        at = self.client.values(self.client.wait_for(lambda r: r.id == 8 and r.request_id == 3))[0]
        page.wait_for("Math.abs(Number(%s.textContent) - %r) < 0.006" % (self.q("PLANE ALTITUDE", ".value .text"), at),
                      what="the altitude the simulation stands at")
        stood = self.value("PLANE ALTITUDE")
        time.sleep(1.5)
        self.assertEqual(self.value("PLANE ALTITUDE"), stood, "the altitude moved while paused")
        r, g, b = self.badge_colour("#paused")
        self.assertTrue(r > 150 and g > 100 and b < 80, "the paused badge is not amber: %s" % ((r, g, b),))
        self.keep("watcher-paused.png")
        self.client.transmit_client_event(11, 0, group_id=1, flags=0x10)
        page.wait_for("document.getElementById('paused').hidden && "
                      "document.querySelectorAll('#vars tr.paused').length === 0", what="the pause's end")

        # A page refused (as many pages as the tool serves) tries again, and comes back once one is free.
        from velalink.web import MAX_STREAMS
        tool = Page(self.tool.url)
        page.navigate("about:blank")
        page.wait_for("true")
        until = time.monotonic() + WAIT
        while tool.state()["pages"] and time.monotonic() < until:
            time.sleep(0.1)
        others = [tool.stream() for _ in range(MAX_STREAMS)]
        try:
            page.navigate(self.tool.url)
            page.wait_for("document.getElementById('status').dataset.state === 'full'", what="the page refused")
            self.header_fits("refused")
        finally:
            for stream in others:
                stream.close()
        page.wait_for("document.getElementById('status').className === 'badge up'", what="the page back")
        # Quick reloads: each page's stream goes as it goes, so the last page is served.
        for _ in range(MAX_STREAMS):
            page.reload()
        page.wait_for("document.getElementById('status').className === 'badge up' && "
                      "document.querySelectorAll('#vars tr').length === 7", what="the page after 16 reloads")

        # State 3: the host stopped.
        page.wait_for("Number(%s.dataset.points) >= 20" % altitude)
        os.killpg(int(self.group), signal.SIGINT)
        page.wait_for("document.getElementById('status').dataset.state === 'stopped'", timeout=WAIT * 4,
                      what="that the host stopped")
        self.assertEqual(page.evaluate("document.getElementById('status').textContent"), "host stopped")
        self.assertIn("the host stopped", page.evaluate("document.getElementById('status-text').textContent"))
        self.header_fits("stopped")
        page.wait_for("document.querySelectorAll('#vars tr.stale').length === 7", what="the values marked stale")
        shown = self.value("PLANE ALTITUDE")
        self.assertIn("stale", page.evaluate("%s.textContent" % self.q("PLANE ALTITUDE", ".mark")))
        grey = page.evaluate("getComputedStyle(%s).color" % self.q("PLANE ALTITUDE", ".value"))
        self.assertEqual(grey, "rgb(154, 164, 176)")
        time.sleep(2)  # the line ends where the host stopped: nothing is drawn up to now
        self.assertEqual(self.value("PLANE ALTITUDE"), shown)
        self.assertEqual(self.blue("PLANE ALTITUDE", 370, 10), 0, "the line goes on after the host stopped")
        r, g, b = self.badge_colour("#status")
        self.assertTrue(r > g + 60 and r > b + 60, "the stopped badge is not red: %s" % ((r, g, b),))
        self.keep("watcher-stopped.png")
        self.assertEqual(self.tool.stop(), 0)


if __name__ == "__main__":
    unittest.main()
