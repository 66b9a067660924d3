"""The host's stop: every client, over each channel, gets the quit message before its connection closes.
Run last by run_with_host.py: it ends the host (Ctrl+C, the application's exit path)."""

import os
import signal
import unittest

from hosted import WAIT, port

import velalink as v


class HostStop(unittest.TestCase):
    def test_every_client_gets_the_quit_message_when_the_host_stops(self):
        group = os.environ.get("VELALINK_HOST_GROUP")
        if not group:
            raise unittest.SkipTest("no host started by run_with_host.py")
        clients = [v.Client(port(4), "127.0.0.1", timeout=WAIT), v.Client(port(6), "::1", timeout=WAIT)]
        for client in clients:
            client.sync()
        os.killpg(int(group), signal.SIGINT)
        for client in clients:
            with self.assertRaises(v.ServerQuit):
                while True:
                    if client.receive(WAIT * 4) is None:
                        self.fail("no quit message within the watchdog")
            self.assertTrue(client.quit)
            with self.assertRaises(v.ConnectionClosed):
                client.send("Test", type=1)


if __name__ == "__main__":
    unittest.main()
