"""The rotator through the Python face (zarv.Rotator, ctypes over the C face): against
Hamlib's dummy rotator and the fake daemon of test_rotator."""
import os
import subprocess
import sys
import threading
import time
import unittest

from host_test_support import SOURCE
from test_rotator import CI, ROTCTLD, FakeDaemon, daemon_answering, free_port, socket

sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
import zarv  # noqa: E402


class FakeDaemonTest(unittest.TestCase):
    def daemon(self, **how):
        d = FakeDaemon(daemon_answering(**how))
        self.addCleanup(d.close)
        return d

    def test_errors_and_ranges(self):
        d = self.daemon(range_=(-180, 180), p_reply="RPRT -8\n")
        with zarv.Rotator(str(d.port), 2000) as r:
            got = r.range()
            self.assertEqual((got.min_azimuth, got.max_azimuth, got.from_daemon), (-180, 180, 1))
            with self.assertRaisesRegex(zarv.UnusableIndex, r"P -90.00 0.00 with RPRT -8: "
                                        "protocol error"):
                r.turn(270)
            with self.assertRaisesRegex(zarv.BadInput, "outside the rotator's range"):
                r.turn(10, 95)
            self.assertEqual(r.position(), (10.0, 0.0))  # still in step after the errors

    def test_a_malformed_answer_closes_the_connection(self):
        d = self.daemon(position="RPRT 0\n")
        with zarv.Rotator(str(d.port), 2000) as r:
            with self.assertRaisesRegex(zarv.UnusableIndex, "answered 'RPRT 0' to p"):
                r.position()
            with self.assertRaisesRegex(zarv.UnusableIndex, "is closed"):
                r.turn(10)
        self.assertEqual([c for c in d.received if c.startswith("P")], [])

    def test_opening_fails_plainly(self):
        for address, timeout, said in [("127.0.0.1:%d" % free_port(), 1000, "cannot connect"),
                                       ("localhost", 1000, "the port is a number"),
                                       ("4533", -1, "the timeout is 1 to 600000 ms")]:
            with self.subTest(address=address):
                with self.assertRaisesRegex(zarv.UnusableIndex, said):
                    zarv.Rotator(address, timeout)

    def test_hamlib_error_texts(self):
        self.assertEqual(zarv.hamlib_error_text(-1), "invalid parameter")
        self.assertEqual(zarv.hamlib_error_text(-20), "not powered on")
        self.assertEqual(zarv.hamlib_error_text(-21), "an unknown Hamlib error")
        with self.assertRaises(zarv.BadInput):
            zarv.hamlib_error_text(0)


@unittest.skipIf(not ROTCTLD and not CI, "Hamlib's rotctld (libhamlib-utils) is not installed")
class RealDaemonTest(unittest.TestCase):
    def setUp(self):
        port = free_port()
        daemon = subprocess.Popen([ROTCTLD, "-m", "1", "-T", "127.0.0.1", "-t", str(port)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(daemon.wait)
        self.addCleanup(daemon.kill)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        self.rotator = zarv.Rotator("127.0.0.1:%d" % port)
        self.addCleanup(self.rotator.close)

    def test_turn_and_read_back(self):
        r = self.rotator.range()
        self.assertEqual((r.min_azimuth, r.max_azimuth, r.from_daemon), (-180, 450, 1))
        self.assertEqual(self.rotator.turn(2.5), 2.5)
        for _ in range(30):
            if self.rotator.position() == (2.5, 0.0):
                break
            time.sleep(0.1)
        self.assertEqual(self.rotator.position(), (2.5, 0.0))

    def test_threads_sharing_a_handle_stay_in_step(self):
        answers, failures = [], []

        def ask():
            try:
                for _ in range(20):
                    answers.append(self.rotator.position())
            except Exception as e:  # noqa: BLE001 - every failure is the test's
                failures.append(e)
        threads = [threading.Thread(target=ask) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        self.assertEqual(len(answers), 80)
        self.assertTrue(all(el == 0.0 for _, el in answers), answers[:5])


if __name__ == "__main__":
    unittest.main()
