"""zarv-host decodes with the real decoder: ft8sim writes a WAV for each message, one jt9
run decodes them all, and its output goes through `decodes -` as an operator pipes it.
The UDP datagrams the test builds are first checked with the same package's udp_daemon,
then read by `decodes --udp`."""
import os
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from host_test_support import HOST, LIBRARY, SOURCE

DEGREE = "\N{DEGREE SIGN}"

# Each message in its own WAV at its own audio frequency: a CQ, a directed
# message, a compound call and a hashed one (jt9 learns the hash from the CQ
# it decoded before, in the same run).
MESSAGES = [("CQ DL1ABC JO62", 1500, -12), ("DL1ABC K1ABC FN42", 1200, -10),
            ("CQ PJ4/K1ABC", 900, -8), ("W9XYZ <PJ4/K1ABC> -11", 2000, -10)]


def decoder_lines(folder):
    """jt9's own output for the messages' WAVs."""
    wavs = []
    for n, (message, hz, snr) in enumerate(MESSAGES):
        where = os.path.join(folder, "m%d" % n)
        os.mkdir(where)
        subprocess.run(["ft8sim", message, str(hz), "0", "0", "0", "1", str(snr)], cwd=where,
                       check=True, capture_output=True, timeout=60)
        wavs.append(os.path.join(where, "000000_000001.wav"))
    done = subprocess.run(["jt9", "-8", *wavs], cwd=folder, check=True, capture_output=True,
                          timeout=120)
    return done.stdout.decode()


def run(*args, stdin=""):
    """Runs zarv-host with stdin as its standard input: (exit code, stdout, stderr)."""
    done = subprocess.run([HOST, "--library", LIBRARY, *args], input=stdin.encode(),
                          capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def utf8(text):
    data = text.encode()
    return struct.pack(">I", len(data)) + data


def head(message_type):
    return struct.pack(">III", 0xADBCCBDA, 2, message_type) + utf8("WSJT-X")


def status(hz, mode="FT8"):
    """A Status with every field of schema 2."""
    return (head(1) + struct.pack(">Q", hz) + utf8(mode) + utf8("") + utf8("-10") + utf8(mode) +
            struct.pack(">???II", False, False, False, 1500, 1500) + utf8("DL0ZZZ") +
            utf8("JO62") + utf8("") + struct.pack(">?", False) + utf8("") +
            struct.pack(">?BII", False, 0, 0, 15) + utf8("Default") + utf8(""))


def decode(message, snr=-10, dt=0.1, df=1500, ms=12 * 3600 * 1000):
    return (head(2) + struct.pack(">?Iid", True, ms, snr, dt) + struct.pack(">I", df) +
            utf8("~") + utf8(message) + struct.pack(">??", False, False))


class Reader:
    """The lines a program writes, gathered as they come."""

    def __init__(self, stream):
        self.lines = []
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def wait_for(self, text, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if any(text in line for line in self.lines):
                return True
            time.sleep(0.05)
        return False


class DecoderLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory(prefix="zarv-decodes-") as folder:
            cls.jt9 = decoder_lines(folder)

    def test_the_decoders_lines_are_annotated_with_each_sending_station(self):
        # What jt9 printed: one line a message, then its end of pass.
        decoded = [line for line in self.jt9.splitlines() if " ~  " in line]
        self.assertEqual([line.split("~  ")[1].rstrip() for line in decoded],
                         [m for m, _, _ in MESSAGES], self.jt9)
        code, out, err = run("decodes", "-", "--from", "JO62QM", stdin=self.jt9)
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), len(self.jt9.splitlines()))
        # Each decode line as jt9 wrote it, then its station; the distance to
        # the grid square where the message has one.
        expected = [
            "[DL1ABC: DL Fed. Rep. of Germany 265%s 25 km]" % DEGREE,
            "[K1ABC: K United States of America 296%s 6065 km]" % DEGREE,
            "[PJ4/K1ABC: PJ4 Bonaire 271%s 8369 km]" % DEGREE,
            "[PJ4/K1ABC: PJ4 Bonaire 271%s 8369 km]" % DEGREE]
        answered = [line for line in lines if " ~  " in line]
        for line, jt9_line, annotation in zip(answered, decoded, expected):
            self.assertEqual(line, jt9_line + "  " + annotation)
        self.assertTrue(all(line.startswith("<DecodeFinished>") for line in lines
                            if " ~  " not in line))
        self.assertIn("4 decodes, 4 with a country, 4 shown", err)

    def test_cq_and_csv_keep_to_the_cqs_as_rows(self):
        code, out, err = run("decodes", "--cq", "--csv", stdin=self.jt9)
        self.assertEqual(code, 0, err)
        rows = out.splitlines()
        self.assertTrue(rows[0].startswith("time,snr,dt,audio_hz,mode,dial_mhz,message,call,"))
        self.assertEqual([r.split(",")[7] for r in rows[1:]], ["DL1ABC", "PJ4/K1ABC"])
        self.assertEqual([r.split(",")[11] for r in rows[1:]], ["CQ", "CQ"])

    def test_each_line_is_answered_as_it_comes(self):
        first = next(line for line in self.jt9.splitlines() if " ~  " in line)
        host = subprocess.Popen([HOST, "--library", LIBRARY, "decodes", "-"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            out = Reader(host.stdout)
            host.stdin.write((first + "\n").encode())
            host.stdin.flush()
            self.assertTrue(out.wait_for("[DL1ABC: DL Fed. Rep. of Germany]"), out.lines)
        finally:
            host.stdin.close()
            host.wait(timeout=10)
            host.stdout.close()
            host.stderr.close()
        self.assertEqual(host.returncode, 0)


class Datagrams(unittest.TestCase):
    def start(self, args, merged=False):
        """A program started, stopped when the test ends however it ends; the readers of
        its standard output and error (one for both when merged)."""
        process = subprocess.Popen(args, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT if merged else subprocess.PIPE)
        self.addCleanup(self.stop, process)
        return (process, Reader(process.stdout),
                None if merged else Reader(process.stderr))

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
        process.wait()
        for stream in (process.stdout, process.stderr):
            if stream is not None:
                stream.close()

    def send(self, port, *datagrams):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            for d in datagrams:
                s.sendto(d, ("127.0.0.1", port))

    def test_the_packages_own_daemon_reads_the_datagrams_of_the_test(self):
        port = free_port()
        # It prints what it heard on both of its outputs.
        _, out, _ = self.start(["udp_daemon", "-p", str(port)], merged=True)
        # It says nothing when it is ready: sent again until it has heard them.
        end = time.monotonic() + 10
        while not out.wait_for("Decoded CQ VK9XX OH29", 0.2) and time.monotonic() < end:
            self.send(port, status(14074000), decode("CQ VK9XX OH29"))
        text = "\n".join(out.lines)
        self.assertIn("Dial frequency changed to 14074000", text)
        self.assertIn("Mode changed to FT8", text)
        self.assertIn('new: true t: QTime("12:00:00.000") snr: -10 Dt: 0.1 Df: 1500 mode: "~" '
                      "Confidence: high On air: true", text)

    def test_decodes_udp_writes_each_decode_with_the_status_band(self):
        port = free_port()
        host, out, err = self.start(
            [HOST, "--library", LIBRARY, "decodes", "--udp", "127.0.0.1:%d" % port, "--from",
             "JO62QM", "--log", os.path.join(SOURCE, "tests", "data", "log-status.adi")])
        self.assertTrue(err.wait_for("listening on 127.0.0.1:%d" % port), err.lines)
        # JA1ABC was worked on 20M (the log's 14.074), never on 40M.
        self.send(port, head(0) + struct.pack(">I", 3) + utf8("2.6.1") + utf8(""),
                  status(14074000), decode("CQ JA1ABC PM95"), head(2)[:-3],
                  status(7074000), decode("CQ JA1ABC PM95", snr=-3, df=700))
        self.assertTrue(out.wait_for("NEW BAND"), out.lines)
        host.send_signal(signal.SIGINT)
        self.assertEqual(host.wait(timeout=10), 0, err.lines)
        self.assertEqual(out.lines, [
            "120000 -10  0.1 1500 ~  CQ JA1ABC PM95  [JA1ABC: JA Japan 42%s 8904 km WORKED "
            "DUPE]" % DEGREE,
            "120000  -3  0.1  700 ~  CQ JA1ABC PM95  [JA1ABC: JA Japan 42%s 8904 km NEW BAND]"
            % DEGREE])
        self.assertTrue(err.wait_for("6 datagrams (1 refused): 2 decodes"), err.lines)


if __name__ == "__main__":
    unittest.main()
