"""The web watcher in a real browser: headless Chromium drives the page against the host, then the host stops.
Run by run_with_host.py as the CTest test clients/python/browser, with a host of its own (it ends that host).

VELALINK_SCREENSHOT=<file.png> keeps a screenshot of the page taken before the host stops."""

import os
import signal
import unittest

from devtools import Browser
from hosted import WAIT, WebTool

COUNT_BLUE = """(() => { const c = document.querySelector('#vars tr[data-name="%s"] canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i + 2] > 150 && d[i] < 100) n++; return n; })()"""


def js_text(text):
    return repr(text)  # a JavaScript string literal for the plain texts used here


class PageInBrowser(unittest.TestCase):
    def test_the_page_watches_the_host_until_it_stops(self):
        host_output, group = os.environ.get("VELALINK_HOST_OUTPUT"), os.environ.get("VELALINK_HOST_GROUP")
        if not host_output or not group:
            raise unittest.SkipTest("no host started by run_with_host.py")
        tool = WebTool("--host-output", host_output)
        self.addCleanup(tool.stop)
        page = Browser(tool.url, timeout=WAIT)
        self.addCleanup(page.close)
        page.wait_for("document.getElementById('status').className === 'up'", what="the host connected")

        def submit(form, **inputs):
            page.evaluate("".join("document.getElementById(%s).value = %s;" % (js_text(k.replace("_", "-")),
                                                                               js_text(v)) for k, v in inputs.items())
                          + "document.getElementById(%s).click(); true" % js_text(form))

        row = "document.querySelector('#vars tr[data-name=\"PLANE ALTITUDE\"]')"
        submit("var-add", var_name="PLANE ALTITUDE", var_units="feet")
        first = page.wait_for("%s && %s.querySelector('.value').textContent.match(/^\\d+\\.\\d\\d$/)?.[0]" % (row, row),
                              what="a value of PLANE ALTITUDE in feet")
        page.wait_for("%s.querySelector('.value').textContent !== %s" % (row, js_text(first)),
                      what="the value changing")
        page.wait_for("Number(%s.querySelector('canvas').dataset.points) >= 5" % row, what="points on the plot")
        self.assertGreater(page.evaluate(COUNT_BLUE % "PLANE ALTITUDE"), 20, "the plot's line is not drawn")

        submit("event-add", event_name="1sec")
        page.wait_for("document.querySelectorAll('#arrivals li[data-event=\"1sec\"]').length >= 2", timeout=10,
                      what="two 1sec events")
        self.assertIn("Event", page.evaluate("document.querySelector('#arrivals li').textContent"))

        submit("var-add", var_name="NO SUCH VARIABLE", var_units="feet")
        page.wait_for("document.getElementById('message').textContent.includes('not a variable the host knows')",
                      what="the unknown variable's refusal")
        submit("var-add", var_name="PLANE ALTITUDE", var_units="furlongs")
        page.wait_for("document.getElementById('message').textContent.includes('unknown units')",
                      what="the unknown units' refusal")
        page.wait_for("[...document.querySelectorAll('#exceptions-body tr')].some(r => "
                      "r.textContent.includes('AddToDataDefinition') && r.textContent.includes('furlongs'))",
                      what="the exception with the request it names")
        self.assertEqual(page.evaluate("document.querySelectorAll('#vars tr').length"), 1)

        if os.environ.get("VELALINK_SCREENSHOT"):
            for name, units in (("PLANE LATITUDE", "degrees"), ("AIRSPEED TRUE", "knots"), ("TITLE", "string")):
                submit("var-add", var_name=name, var_units=units)
                page.wait_for("document.querySelector('#vars tr[data-name=\"%s\"]') !== null" % name)
            submit("var-add", var_name="NO SUCH VARIABLE", var_units="feet")
            page.wait_for("document.getElementById('message').textContent.includes('not a variable')")
            page.evaluate("document.getElementById('var-name').value = ''; document.getElementById('var-units')"
                          ".value = ''; true")
            page.wait_for("Number(%s.querySelector('canvas').dataset.points) >= 150" % row, timeout=40)
            with open(os.environ["VELALINK_SCREENSHOT"], "wb") as shot:
                shot.write(page.screenshot())

        os.killpg(int(group), signal.SIGINT)
        page.wait_for("document.getElementById('status').className === 'down' && "
                      "document.getElementById('status').textContent.includes('the host stopped')", timeout=WAIT * 4,
                      what="that the host stopped")
        self.assertEqual(tool.stop(), 0)


if __name__ == "__main__":
    unittest.main()
