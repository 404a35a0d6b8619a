"""zarv-host rotate and beam --rotate against Hamlib's own rotator daemon (rotctld's dummy
rotator, read back with rotctl) and against a small fake daemon that answers what a test
tells it to: Hamlib errors, a limited range, silence, nonsense."""
import os
import shutil
import socket
import subprocess
import threading
import time
import unittest

from host_test_support import run

CI = os.environ.get("CI") == "true"
ROTCTLD = shutil.which("rotctld")
ROTCTL = shutil.which("rotctl")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dump_caps(min_az, max_az):
    return ("dump_caps:\nCaps dump for model:\t1\nMin Azimuth:\t\t%.2f\nMax Azimuth:\t\t%.2f\n"
            "Min Elevation:\t\t0.00\nMax Elevation:\t\t90.00\nRPRT 0\n" % (min_az, max_az))


class FakeDaemon:
    """A rotctld on a loopback port answering each command line with answer(line), which
    returns the text to send (None: say nothing); every line received is kept."""

    def __init__(self, answer):
        self.answer = answer
        self.received = []
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            with conn:
                data = b""
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                    while b"\n" in data:
                        line, data = data.split(b"\n", 1)
                        self.received.append(line.decode())
                        reply = self.answer(line.decode())
                        if reply is not None:
                            conn.sendall(reply.encode())

    def close(self):
        self.server.close()


def daemon_answering(range_=(-180, 450), p_reply="RPRT 0\n", position="10.00\n0.00\n"):
    def answer(line):
        if line == "+\\dump_caps":
            return dump_caps(*range_) if range_ else "RPRT -4\n"
        if line.startswith("P "):
            return p_reply
        if line == "p":
            return position
        return None
    return answer


class FakeDaemonTest(unittest.TestCase):
    def daemon(self, **how):
        d = FakeDaemon(daemon_answering(**how))
        self.addCleanup(d.close)
        return d

    def commands(self, d):
        return [c for c in d.received if c.startswith("P ")]

    def test_paths_and_azimuths_send_their_heading(self):
        cases = [
            (["DL1ABC", "--from", "JO62QM"], "P 235.28 0.00", "short path to DL1ABC"),
            (["DL1ABC", "--from", "JO62QM", "--long"], "P 55.28 0.00", "long path to DL1ABC"),
            (["JO51AA", "--from", "JO62QM"], "P 235.", "short path to JO51AA"),
            (["51,10", "--from", "JO62QM"], "P 235.28 0.00", "short path to JO51AA"),
            (["123.4"], "P 123.40 0.00", "the azimuth given"),
            (["360"], "P 360.00 0.00", "the azimuth given"),
        ]
        for words, sent, said in cases:
            with self.subTest(words=words):
                d = self.daemon()
                code, out, err = run("rotate", *words, "--rotctld", "127.0.0.1:%d" % d.port)
                self.assertEqual(code, 0, err)
                self.assertIn(said, out)
                self.assertEqual(len(self.commands(d)), 1, d.received)
                self.assertTrue(self.commands(d)[0].startswith(sent), d.received)

    def test_beam_rotate_turns_after_its_answer(self):
        d = self.daemon()
        code, out, err = run("beam", "DL1ABC", "--from", "JO62QM", "--rotate", str(d.port))
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertTrue(lines[0].startswith("DL1ABC: Fed. Rep. of Germany"), out)
        self.assertEqual(lines[-1], "turning the rotator at 127.0.0.1:%d to 235.3 degrees: "
                         "short path to DL1ABC" % d.port)
        self.assertEqual(self.commands(d), ["P 235.28 0.00"])

    def test_hamlib_errors_are_named(self):
        for reply, name in [("RPRT -1\n", "RPRT -1: invalid parameter"),
                            ("RPRT -8\n", "RPRT -8: protocol error"),
                            ("RPRT -99\n", "RPRT -99: an unknown Hamlib error")]:
            with self.subTest(reply=reply):
                d = self.daemon(p_reply=reply)
                code, out, err = run("rotate", "10", "--rotctld", str(d.port))
                self.assertEqual(code, 3, out)
                self.assertIn(name, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)

    def test_a_heading_outside_the_range_is_never_sent(self):
        d = self.daemon(range_=(0, 180))
        code, out, err = run("rotate", "200", "--rotctld", str(d.port))
        self.assertEqual(code, 3, out)
        self.assertIn("the heading 200.0 is outside the rotator's range, 0.0 to 180.0", err)
        self.assertEqual(self.commands(d), [])

    def test_a_heading_goes_in_the_form_the_range_holds(self):
        for range_, heading, sent in [((-180, 180), "270", "P -90.00 0.00"),
                                      (None, "270", "P 270.00 0.00"),
                                      ((0, 450), "20", "P 20.00 0.00")]:
            with self.subTest(range_=range_):
                d = self.daemon(range_=range_)
                code, out, err = run("rotate", heading, "--rotctld", str(d.port))
                self.assertEqual(code, 0, err)
                self.assertEqual(self.commands(d), [sent])
                if sent.startswith("P -"):
                    self.assertIn("to 270.0 degrees (sent as -90.0)", out)

    def test_silence_and_nonsense_fail_in_time(self):
        cases = [(dict(p_reply=None), [], "gave no answer within 1000 ms"),
                 (dict(p_reply="hello\n"), [], "answered 'hello' to P 10.00 0.00"),
                 (dict(position="ten\n0\n"), ["--wait"], "answered 'ten\\x0A0' to p"),
                 (dict(position="RPRT -6\n"), ["--wait"], "RPRT -6: input/output error")]
        for how, more, said in cases:
            with self.subTest(how=how):
                d = self.daemon(**how)
                started = time.monotonic()
                code, out, err = run("rotate", "10", "--rotctld", str(d.port), "--timeout", "1",
                                     *more)
                self.assertEqual(code, 3, out)
                self.assertIn(said, err)
                self.assertLess(time.monotonic() - started, 5)

    def test_wait_gives_up_after_the_timeout(self):
        d = self.daemon(position="100.00\n0.00\n")
        started = time.monotonic()
        code, out, err = run("rotate", "10", "--rotctld", str(d.port), "--wait", "--timeout", "1")
        self.assertEqual(code, 3, out)
        self.assertIn("points at 100.0 degrees, not yet within 1 degree of 10.0 after 1 s", err)
        self.assertIn("rotator: 100.0 degrees", out)
        self.assertLess(time.monotonic() - started, 4)

    def test_nothing_listening_fails_fast(self):
        started = time.monotonic()
        code, out, err = run("rotate", "10", "--rotctld", "127.0.0.1:%d" % free_port())
        self.assertEqual(code, 3, out)
        self.assertIn("cannot connect to 127.0.0.1", err)
        self.assertLess(time.monotonic() - started, 3)

    def test_words_that_say_no_turn(self):
        for words, said in [(["400", "--rotctld", "1"], "an azimuth is 0 to 360 degrees"),
                            (["DL1ABC", "--rotctld", "1"], "needs --from"),
                            (["10"], "rotate needs --rotctld"),
                            (["10", "--long", "--rotctld", "1"], "--long goes with"),
                            (["NOCALL!", "--from", "JO62QM", "--rotctld", "1"], "is no call sign")]:
            with self.subTest(words=words):
                code, out, err = run("rotate", *words)
                self.assertEqual(code, 2, err)
                self.assertIn(said, err)


@unittest.skipIf(not (ROTCTLD and ROTCTL) and not CI, "Hamlib's rotctld (libhamlib-utils) "
                 "is not installed")
class RealDaemonTest(unittest.TestCase):
    """Hamlib's dummy rotator, which turns about 6 degrees a second from 0."""

    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.daemon = subprocess.Popen([ROTCTLD, "-m", "1", "-T", "127.0.0.1", "-t",
                                       str(cls.port)], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        cls.addClassCleanup(cls.daemon.wait)
        cls.addClassCleanup(cls.daemon.kill)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", cls.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("rotctld did not start listening")

    def azimuth(self):
        done = subprocess.run([ROTCTL, "-m", "2", "-r", "127.0.0.1:%d" % self.port, "p"],
                              capture_output=True, text=True, timeout=10)
        self.assertEqual(done.returncode, 0, done.stderr)
        return float(done.stdout.split()[0])

    def test_rotate_turns_the_dummy_and_rotctl_reads_it_back(self):
        target = round(self.azimuth() + 3, 1)
        code, out, err = run("rotate", "%.1f" % target, "--rotctld", "127.0.0.1:%d" % self.port)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, "turning the rotator at 127.0.0.1:%d to %.1f degrees: the azimuth "
                         "given\n" % (self.port, target))
        for _ in range(40):
            if abs(self.azimuth() - target) < 0.01:
                break
            time.sleep(0.1)
        self.assertAlmostEqual(self.azimuth(), target, places=2)

    def test_wait_follows_the_dummy_until_it_points_there(self):
        target = round(self.azimuth() + 4, 1)
        code, out, err = run("rotate", "%.1f" % target, "--rotctld", str(self.port), "--wait",
                             "--timeout", "10")
        self.assertEqual(code, 0, err)
        positions = [float(l.split()[1]) for l in out.splitlines() if l.startswith("rotator: ")]
        self.assertGreaterEqual(len(positions), 2, out)
        self.assertEqual(positions, sorted(positions))
        self.assertLessEqual(abs(positions[-1] - target), 1.0)


if __name__ == "__main__":
    unittest.main()
