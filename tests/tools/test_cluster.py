"""zarv-host cluster against a small node in the test, on a loopback port of
its own: the login answered through telnet's negotiation, spots annotated,
a prompt shown before the node says more, a typed command passed on, a
dropped connection made again, the session ended cleanly by the end of its
input or by a signal, and a node that is not there given up on."""
import os
import queue
import signal
import socket
import subprocess
import threading
import time
import unittest

from host_test_support import HOST, LIBRARY, SOURCE

COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE = 1, 3, 24
WAIT = 5  # seconds any one step may take at most


class Node:
    """A listening socket on 127.0.0.1, closed when the test ends, whatever
    happens; the test plays the node's side of each connection."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.server.settimeout(WAIT)
        self.port = self.server.getsockname()[1]
        self.connections = []

    def accept(self):
        conn, _ = self.server.accept()
        conn.settimeout(WAIT)
        self.connections.append(conn)
        return conn

    def close(self):
        for conn in self.connections:
            conn.close()
        self.server.close()


def read_until(conn, wanted):
    """Everything the client sends until `wanted` has come."""
    got = b""
    while wanted not in got:
        more = conn.recv(4096)
        if not more:
            raise AssertionError("the client closed before sending %r: %r" % (wanted, got))
        got += more
    return got


class Client:
    """zarv-host cluster running, its standard output and error read line by
    line as they come."""

    def __init__(self, test, *args, env_pause="50"):
        env = dict(os.environ, ZARV_CLUSTER_FIRST_PAUSE_MS=env_pause)
        self.process = subprocess.Popen(
            [HOST, "--library", LIBRARY, "cluster", *args, "--countries", COUNTRIES],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        test.addCleanup(self.stop)
        self.out, self.err = queue.Queue(), queue.Queue()
        for stream, lines in ((self.process.stdout, self.out), (self.process.stderr, self.err)):
            threading.Thread(target=self._read, args=(stream, lines), daemon=True).start()

    @staticmethod
    def _read(stream, lines):
        for line in iter(stream.readline, b""):
            lines.put(line.decode("utf-8", "replace").rstrip("\n"))

    def line(self, lines, contains):
        """The next line holding `contains`, skipping others, within WAIT s."""
        end = time.monotonic() + WAIT
        while True:
            try:
                line = lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no line with %r came" % contains) from None
            if contains in line:
                return line

    def type(self, text):
        self.process.stdin.write(text)
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


class ClusterTest(unittest.TestCase):
    def node(self):
        node = Node()
        self.addCleanup(node.close)
        return node

    def log_in(self, node, client, shown=True):
        """A connection's greeting, negotiation and login prompt; returns it."""
        conn = node.accept()
        conn.sendall(bytes([IAC, DO, ECHO, IAC, WILL, SGA]) + b"DB0XX node\r\n" +
                     bytes([IAC, SB, TTYPE, 1, IAC, SE]) + b"Please\xff\xff login: ")
        answer = read_until(conn, b"DL1ABC\r\n")
        # Refused once each, then the call; nothing of the negotiation shown.
        self.assertEqual(answer, bytes([IAC, WONT, ECHO, IAC, DONT, SGA]) + b"DL1ABC\r\n")
        if shown:
            self.assertEqual(client.line(client.out, "DB0XX"), "DB0XX node")
        return conn

    def test_a_session_through_a_dropped_connection(self):
        node = self.node()
        client = Client(self, "127.0.0.1:%d" % node.port, "--call", "dl1abc", "--from",
                        "JO62QM")
        conn = self.log_in(node, client)
        self.assertIn("login:", client.line(client.out, "login:"))
        prompt = b"DB0XX de DL1ABC 15-Dec-2026 1200Z dxspider >"
        conn.sendall(b"Hello DL1ABC\r\n"
                     b"DX de W3LPL:     14025.0  JA1ABC       cq cq             1159Z\a\a\r\n" +
                     prompt)
        spot = client.line(client.out, "JA1ABC")
        self.assertIn("[JA Japan ", spot)
        # The prompt shows while the node is still quiet.
        self.assertEqual(client.line(client.out, "dxspider"), prompt.decode())
        client.type(b"sh/dx 5\n")
        read_until(conn, b"sh/dx 5\r\n")
        # The answer follows the prompt without a line end: the typed line
        # ended the prompt's, so the listing line comes whole.
        listing = "   14222.0  9L5M        04-Dec-2023 1655Z  TNX      <EB1DJ>"
        conn.sendall(listing.encode() + b"\r\n")
        self.assertTrue(client.line(client.out, "9L5M").startswith(listing))
        conn.close()
        self.assertIn("the node closed the connection; again in",
                      client.line(client.err, "closed"))
        conn = self.log_in(node, client)
        client.process.stdin.close()
        read_until(conn, b"bye\r\n")
        conn.sendall(b"73 DL1ABC\r\n")
        conn.close()
        self.assertEqual(client.process.wait(WAIT), 0)
        summary = client.line(client.err, "zarv-host:")
        self.assertIn("2 spots", summary)  # the DX de line and the listing line
        self.assertIn("2 connections, 1 command sent", summary)

    def test_a_signal_ends_the_session_with_bye(self):
        node = self.node()
        client = Client(self, "127.0.0.1:%d" % node.port, "--call", "DL1ABC", "--csv")
        conn = self.log_in(node, client, shown=False)
        self.assertTrue(client.line(client.out, "spotter,").startswith("spotter,frequency,"))
        conn.sendall(b"DX de W3LPL:     14025.0  JA1ABC       cq cq             1159Z\r\n"
                     b"dxspider >")
        self.assertTrue(client.line(client.out, "JA1ABC").startswith("W3LPL,14025.0,JA1ABC,"))
        client.process.send_signal(signal.SIGTERM)
        read_until(conn, b"bye\r\n")
        conn.close()
        self.assertEqual(client.process.wait(WAIT), 128 + signal.SIGTERM)
        client.line(client.err, "1 connection")

    def test_the_spots_filters_apply_to_a_session(self):
        node = self.node()
        client = Client(self, "127.0.0.1:%d" % node.port, "--call", "DL1ABC", "--band", "40m",
                        "--mode", "cw")
        conn = self.log_in(node, client)
        conn.sendall(b"DX de W3LPL:     14025.0  JA1ABC       cq                1159Z\r\n"
                     b"DX de W3LPL:      7010.0  JA2ABC       cq                1200Z\r\n"
                     b"DX de K1TTT:      7011.0  JA2ABC       cq                1201Z\r\n"
                     b"DX de K1TTT:      7074.0  JA3ABC       FT8 -10dB         1202Z\r\n"
                     b"the end\r\n")
        shown = []
        while True:
            line = client.line(client.out, "")
            if line == "the end":
                break
            shown.append(line)
        spots = [line for line in shown if "DX de" in line]
        # Only the 40 m CW spot, once: 20 m is left out, the repeat within
        # ten minutes too, and the FT8 one by its mode.
        self.assertEqual(len(spots), 1, shown)
        self.assertIn("JA2ABC", spots[0])
        self.assertIn("7010.0", spots[0])

    def test_nobody_listening_gives_up(self):
        # A port that was free a moment ago: nothing listens there.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        started = time.monotonic()
        client = Client(self, "127.0.0.1:%d" % port, "--call", "DL1ABC", "--retries", "1")
        self.assertEqual(client.process.wait(WAIT), 3)
        self.assertLess(time.monotonic() - started, WAIT)
        self.assertIn("gave up after 1 failed attempt", client.line(client.err, "gave up"))

    def test_bad_command_lines(self):
        cases = [
            (["127.0.0.1:7300"], "needs --call"),
            (["127.0.0.1", "--call", "DL1ABC"], "HOST:PORT"),
            (["127.0.0.1:7300", "--call", "DL1 ABC"], "not a call sign"),
            (["127.0.0.1:7300", "--call", "DL1ABC", "--retries", "0"], "--retries"),
            (["127.0.0.1:7300", "--call", "DL1ABC", "--log", "-"], "standard input"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                client = Client(self, *args)
                client.process.stdin.close()
                self.assertEqual(client.process.wait(WAIT), 2)
                client.line(client.err, said)


if __name__ == "__main__":
    unittest.main()
