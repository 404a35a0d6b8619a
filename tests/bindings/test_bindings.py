"""The C# and Pascal bindings (bindings/csharp, bindings/pascal) through a
small program each (Answers.cs, answers.pas), built with Debian's mcs and
fpc against the built libraries: they answer the shared table of calls
(tests/data/station_calls.txt) through the station's C face as it says,
zarv_dll's exports as the Python package's declarations of them do, and
the shared table of a log's statuses (tests/data/log_status.txt) over the
fixture log as the C face's suite and Python's do.
(The examples of examples/ run in tests/examples.)"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from host_test_support import LIBRARY, SOURCE

sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
import zarv  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(SOURCE, "data", "sample.idx")
SAMPLE_DATA = os.path.join(SOURCE, "data", "sample.dat")
COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")
TABLE = os.path.join(SOURCE, "tests", "data", "station_calls.txt")
LOG_TABLE = os.path.join(SOURCE, "tests", "data", "log_status.txt")
LOG_FIXTURE = os.path.join(SOURCE, "tests", "data", "log-status.adi")
LIBRARY_DIR = os.path.dirname(LIBRARY)
STATION_DIR = os.path.dirname(os.environ["ZARV_STATION_LIBRARY"])


def table_rows():
    """The table's lines of answers."""
    with open(TABLE) as f:
        return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]


def bearing_cases():
    cases = [
        ("52.52", "13.405", "48.8566", "2.3522"),      # Berlin to Paris
        ("-33.869", "151.209", "35.676", "139.650"),   # Sydney to Tokyo
        ("0", "0", "0", "90"), ("0", "0", "0", "-90"),
        ("10", "20", "50", "20"),                      # due north
        ("60", "20", "20", "20"),                      # due south, quotient exactly -1
        ("50", "10", "10", "10"),                      # due south, rounds below -1
        ("-81.6", "0", "81.6", "180"),                 # antipodes, sum rounds below -1
        ("0", "0", "0", "180"),                        # antipodes, sum exactly -1
        ("48.1", "11.6", "48.1", "11.6"),              # identical points
        ("90", "0", "10", "45"), ("-90", "0", "10", "45"),
        ("-0.0001", "-179.99", "0.0001", "179.99"),
        ("1e1", "2E1", "-3.5e0", "400"),
        ("91", "0", "0", "0"), ("0", "0", "-90.5", "0"),   # beyond a pole, taken as given
    ]
    random.seed(20261214)
    for _ in range(40):
        cases.append(tuple("%.*f" % (random.randint(0, 4), random.uniform(-90, 90) if i % 2 == 0
                                     else random.uniform(-180, 180)) for i in range(4)))
    return cases


def dll_requests():
    """Requests of zarv_dll's exports for Answers.cs and answers.pas, each with
    its answer through the Python package's own declarations (ctypes)."""
    lib = zarv.load(LIBRARY)
    angle, terms, qrz = zarv.UoAngle(lib), zarv.ZarvDll(lib), zarv.UoQrz(lib)
    requests = []
    for case in bearing_cases():
        n1, o1, n2, o2 = (float(x) for x in case)
        e = angle.ewinkel(n1, n2, o1, o2)
        requests += [("ewinkel %s %s %s %s" % tuple(map(bits, (n1, n2, o1, o2))), bits(e)),
                     ("angle %s %s %s" % tuple(map(bits, (n1, n2, e))),
                      bits(angle.angle(n1, n2, e))),
                     ("r %s %s" % (bits(o1), bits(o2)), bits(angle.r(o1, o2)))]
        sines = (math.sin(math.radians(n2)), math.sin(math.radians(n1)),
                 math.cos(math.radians(n1)), e)
        requests.append(("terms %s %s %s %s" % tuple(map(bits, sines)),
                         bits(terms.angle(*sines))))
    position, fields = qrz.header(SAMPLE)
    requests.append(("header", "|".join(["%d" % position] + [f.decode() for f in fields])))
    for keylen, curpos in ((6, 48), (6, 54), (6, 48 + 6 * 11), (6, 48 + 6 * 12), (5, 48),
                           (6, 10 ** 6), (6, -1)):
        block, after = qrz.key(SAMPLE, keylen, curpos)
        requests.append(("block %d %d" % (keylen, curpos), "%d|%s" % (after, block.decode())))
    for a, b in (("QA1AA", "QA1AA"), ("QA1AA", "QA1AB"), ("QB", "QA1AA"), ("Q", "QA")):
        requests.append(("strcmp %s %s" % (a, b), "%d" % qrz.compare(a.encode(), b.encode())))
    for offset in (0, 20, 220, 230, 10 ** 6, -20):
        found = qrz.value(SAMPLE_DATA, offset)
        requests.append(("data %d" % offset, "-" if found is None else found.decode("latin-1")))
    return requests


def bits(value):
    """The 16 hex digits of a double's bits, as the programs read and write them."""
    return struct.pack(">d", value).hex()


class Bindings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zarv-bindings-")
        cls.env = dict(os.environ, LD_LIBRARY_PATH=LIBRARY_DIR + os.pathsep + STATION_DIR)
        subprocess.run(["mcs", "-nologo", "-warnaserror",
                        "-out:" + os.path.join(cls.folder, "Answers.exe"),
                        os.path.join(SOURCE, "bindings", "csharp", "Zarv.cs"),
                        os.path.join(HERE, "Answers.cs")], check=True, timeout=300)
        pascal = os.path.join(cls.folder, "pascal")
        os.mkdir(pascal)
        subprocess.run(["fpc", "-vewn", "-Sew", "-Fu" + os.path.join(SOURCE, "bindings", "pascal"),
                        "-FE" + pascal, "-Fl" + LIBRARY_DIR, "-Fl" + STATION_DIR,
                        os.path.join(HERE, "answers.pas")],
                       check=True, timeout=300, stdout=subprocess.DEVNULL)
        cls.programs = {
            "C#": ["mono", os.path.join(cls.folder, "Answers.exe")],
            "Pascal": [os.path.join(pascal, "answers")],
        }

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def answers(self, command, *args, stdin=b""):
        done = subprocess.run(command + list(args), input=stdin, capture_output=True,
                              timeout=120, env=self.env)
        self.assertEqual((done.returncode, done.stderr), (0, b""), command)
        return done.stdout.decode("latin-1").splitlines()

    def test_the_shared_table_of_calls(self):
        # Every call of the table resolved through the station's C face, each
        # field as the table has it: the status, the strings of the struct,
        # its ints and its doubles after them; with the default zarv_dll and
        # with one named.
        rows = table_rows()
        for library in ([], [LIBRARY]):
            for language, command in self.programs.items():
                self.assertEqual(self.answers(command, "table", TABLE, COUNTRIES, *library),
                                 rows, (language, library))

    def test_the_shared_table_of_a_log_s_statuses(self):
        # Each line of the table through zarv_log_open and zarv_log_status:
        # the status, dupe, entity and deleted mark its last four columns
        # hold (the same answers the C face's and Python's suites check).
        with open(LOG_TABLE) as f:
            lines = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
        expected = ["|".join(line.split("|")[4:]) for line in lines]
        self.assertGreaterEqual(len(expected), 30)
        for language, command in self.programs.items():
            got = self.answers(command, "log", LOG_TABLE, LOG_FIXTURE, COUNTRIES)
            self.assertEqual(len(got), len(expected), language)
            for line, answer, want in zip(lines, got, expected):
                self.assertEqual(answer, want, (language, line))

    def test_zarv_dll_s_exports_answer_as_through_python(self):
        # The same doubles to the bit, keys, values and header fields as the
        # Python package's declarations of the same exports give.
        requests = dll_requests()
        stdin = "".join(request + "\n" for request, _ in requests).encode()
        expected = [answer for _, answer in requests]
        for language, command in self.programs.items():
            got = self.answers(command, "dll", SAMPLE, SAMPLE_DATA, stdin=stdin)
            self.assertEqual(len(got), len(expected), language)
            for (request, answer), line in zip(requests, got):
                self.assertEqual(line, answer, (language, request))


if __name__ == "__main__":
    unittest.main()
