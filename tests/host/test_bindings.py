"""The C# and Pascal bindings (examples/csharp, examples/pascal), built with
Debian's mcs and fpc against the built library, give zarv-host's standard
output and exit code, line for line, for bearings and look-ups."""
import os
import random
import shutil
import subprocess
import tempfile
import unittest

from host_test_support import HOST, LIBRARY, SOURCE

SAMPLE = os.path.join(SOURCE, "examples", "data", "sample.idx")
LIBRARY_DIR = os.path.dirname(LIBRARY)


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
        ("91", "0", "0", "0"), ("0", "0", "-90.5", "0"),   # bad input: exit 2
        ("x", "0", "0", "0"), ("0", "east", "0", "0"),
    ]
    random.seed(20261214)
    for _ in range(40):
        cases.append(tuple("%.*f" % (random.randint(0, 4), random.uniform(-90, 90) if i % 2 == 0
                                     else random.uniform(-180, 180)) for i in range(4)))
    return cases


def lookup_cases():
    with open(os.path.join(SOURCE, "examples", "data", "sample.csv")) as f:
        present = [line.split(",", 1)[0] for line in f if line.strip()]
    return [(call, "--index", SAMPLE) for call in present + ["QX0", "QA1A", "QZZZZZ", "A", "",
                                                             "qf2rs"]] + [
        ("QF2RS", "--index", "/nonexistent/calls.idx")]


class Bindings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zarv-bindings-")
        cls.env = dict(os.environ, LD_LIBRARY_PATH=LIBRARY_DIR)
        subprocess.run(["mcs", "-nologo", "-warnaserror", "-r:System.Numerics.dll",
                        "-out:" + os.path.join(cls.folder, "Example.exe"),
                        os.path.join(SOURCE, "examples", "csharp", "Zarv.cs"),
                        os.path.join(SOURCE, "examples", "csharp", "Example.cs")],
                       check=True, timeout=300)
        pascal = os.path.join(cls.folder, "pascal")
        os.mkdir(pascal)
        subprocess.run(["fpc", "-vewn", "-Sew", "-Fu" + os.path.join(SOURCE, "examples", "pascal"),
                        "-FE" + pascal, "-Fl" + LIBRARY_DIR,
                        os.path.join(SOURCE, "examples", "pascal", "example.pas")],
                       check=True, timeout=300, stdout=subprocess.DEVNULL)
        cls.hosts = {
            "C#": ["mono", os.path.join(cls.folder, "Example.exe")],
            "Pascal": [os.path.join(pascal, "example")],
        }

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_host(self, command, *args):
        done = subprocess.run(command + list(args), capture_output=True, timeout=120,
                              env=self.env)
        return done.returncode, done.stdout

    def compare(self, args):
        want = self.run_host([HOST, "--library", LIBRARY], *args)
        for language, command in self.hosts.items():
            self.assertEqual(self.run_host(command, *args), want, "%s %s" % (language, args))
        return want

    def test_bearings_match_zarv_host(self):
        codes = [self.compare(("bearing",) + points)[0] for points in bearing_cases()]
        self.assertEqual(codes.count(2), 4)

    def test_lookups_match_zarv_host(self):
        codes = [self.compare(("lookup",) + case)[0] for case in lookup_cases()]
        self.assertEqual((codes.count(0), codes.count(1), codes.count(3)), (13, 5, 1))


if __name__ == "__main__":
    unittest.main()
