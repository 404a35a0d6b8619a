"""The C# and Pascal bindings (bindings/csharp, bindings/pascal), built with
Debian's mcs and fpc against the built libraries, give zarv-host's standard
output and exit code, line for line: for bearings and look-ups over
zarv_dll's exports, and for beam, locator, adif and map over the station's
(zarv_station); and they answer the shared table of calls
(tests/data/station_calls.txt) as it says."""
import os
import random
import shutil
import subprocess
import tempfile
import unittest

from host_test_support import HOST, LIBRARY, SOURCE

SAMPLE = os.path.join(SOURCE, "data", "sample.idx")
COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")
LAND = os.path.join(SOURCE, "data", "land.txt")
TABLE = os.path.join(SOURCE, "tests", "data", "station_calls.txt")
LOGS = [os.path.join(SOURCE, "tests", "data", name) for name in ("log.adi", "log-jo62qm.adi")]
LIBRARY_DIR = os.path.dirname(LIBRARY)
STATION_DIR = os.path.dirname(os.environ["ZARV_STATION_LIBRARY"])


def table_rows():
    """The table's lines of answers, and the call each begins with."""
    with open(TABLE) as f:
        rows = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    return rows, [row.split("|", 1)[0] for row in rows]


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
    with open(os.path.join(SOURCE, "data", "sample.csv")) as f:
        present = [line.split(",", 1)[0] for line in f if line.strip()]
    return [(call, "--index", SAMPLE) for call in present + ["QX0", "QA1A", "QZZZZZ", "A", "",
                                                             "qf2rs"]] + [
        ("QF2RS", "--index", "/nonexistent/calls.idx")]


class Bindings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zarv-bindings-")
        cls.env = dict(os.environ, LD_LIBRARY_PATH=LIBRARY_DIR + os.pathsep + STATION_DIR,
                       SOURCE_DATE_EPOCH="1765843200")
        subprocess.run(["mcs", "-nologo", "-warnaserror", "-r:System.Numerics.dll",
                        "-out:" + os.path.join(cls.folder, "Example.exe"),
                        os.path.join(SOURCE, "bindings", "csharp", "Zarv.cs"),
                        os.path.join(SOURCE, "examples", "csharp", "Example.cs")],
                       check=True, timeout=300)
        pascal = os.path.join(cls.folder, "pascal")
        os.mkdir(pascal)
        subprocess.run(["fpc", "-vewn", "-Sew", "-Fu" + os.path.join(SOURCE, "bindings", "pascal"),
                        "-FE" + pascal, "-Fl" + LIBRARY_DIR, "-Fl" + STATION_DIR,
                        os.path.join(SOURCE, "examples", "pascal", "example.pas")],
                       check=True, timeout=300, stdout=subprocess.DEVNULL)
        # The land of the map, beside each program as beside zarv-host.
        for folder in (cls.folder, pascal):
            shutil.copy(LAND, folder)
        cls.hosts = {
            "C#": ["mono", os.path.join(cls.folder, "Example.exe")],
            "Pascal": [os.path.join(pascal, "example")],
        }

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_host(self, command, *args, errors=False):
        done = subprocess.run(command + list(args), capture_output=True, timeout=120,
                              env=self.env)
        if errors:
            return done.returncode, done.stdout, done.stderr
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

    def test_the_shared_table_of_calls(self):
        # Every call of the table resolved through the station's C face, each
        # field as the table has it: the status, the strings of the struct,
        # its ints and its doubles after them.
        rows, _ = table_rows()
        for library in ([], ["--library", LIBRARY]):
            for language, command in self.hosts.items():
                code, out, err = self.run_host(command, "resolve", TABLE, "--countries",
                                               COUNTRIES, *library, errors=True)
                self.assertEqual((code, err), (0, b""), language)
                self.assertEqual(out.decode().splitlines(), rows, (language, library))

    def test_beam_matches_zarv_host(self):
        _, calls = table_rows()
        cases = [("beam", call, "--from", "JO62QM") for call in calls]
        cases += [
            ("beam", "dl1abc", "--from", "-33.9,18.4", "--to", "FN31pr"),
            ("beam", "3D2AG/P", "--from", "RH87", "--radius", "6378.137", "--count"),
            ("beam", "JA1ABC"), ("beam", "Q1ABC", "--count"),
            ("beam", "VK9XX", "--to", "0,179.99", "--from", "0,-179.99"),
            ("beam", "DL1ABC", "--from", "JO62QM", "--radius", "0.5"),      # bad input
            ("beam", "DL1ABC", "--from", "XX99"), ("beam", "DL1ABC", "--to", "91,0"),
            ("beam", "DL1ABC", "EXTRA"), ("beam", "DL1ABC", "--unknown"),
            ("beam", "DL1ABC", "--countries", "/nonexistent/countries.idx"),  # unusable
            ("beam", "DL1ABC", "--library", "/nonexistent/libzarv_dll.so.1"),
        ]
        calls_file = os.path.join(self.folder, "calls.txt")
        with open(calls_file, "w") as f:
            f.write("DL1ABC\n\n# a comment\n3D2AG/P\nDL1 ABC\nQ1ABC\nK1ABC/MM\n")
        cases += [("beam", calls_file, "--from", "JO62QM"), ("beam", calls_file)]
        codes = [self.compare(case + ("--countries", COUNTRIES) if "--countries" not in case
                              else case)[0] for case in cases]
        self.assertEqual((codes.count(0), codes.count(1), codes.count(2), codes.count(3)),
                         (30, 4, 8, 2))
        self.assertIn(b"DL1ABC: Fed. Rep. of Germany (DL), EU, CQ 14, ITU 28\n",
                      self.compare(cases[0] + ("--countries", COUNTRIES))[1])

    def test_locator_matches_zarv_host(self):
        cases = [
            ("52.52,13.405", "JO62QM", "jo62", "JO62QM38", "0,-540.5", "-33.9,18.4"),
            ("52.52,13.405", "--precision", "8"), ("-90,-180", "90,180", "--precision", "4"),
            ("RR99XX99", "AA00AA00", "aa00"),
            ("JO62QM", "JO6"), ("91,0",), ("52.5",), ("1e400,5",), ("JO62QM", "--precision", "5"),
            (),
        ]
        codes = [self.compare(("locator",) + case)[0] for case in cases]
        self.assertEqual((codes.count(0), codes.count(2)), (4, 6))
        self.assertEqual(self.compare(("locator", "JO62QM", "52.52,13.405"))[1],
                         b"JO62QM: 52.520833,13.375000\n52.52,13.405: JO62QM\n")

    def test_adif_matches_zarv_host(self):
        # The enriched log on standard output, byte for byte, and the summary
        # the program reads out of the C face's struct on standard error.
        cases = [(log,) + more for log in LOGS
                 for more in [(), ("--from", "JO62QM"), ("--overwrite", "--from", "-33.9,18.4")]]
        cases.append(("/nonexistent/log.adi",))
        for case in cases:
            args = ("adif",) + case + ("--countries", COUNTRIES)
            code, out, err = self.run_host([HOST, "--library", LIBRARY], *args, errors=True)
            summary = [line.split(b": ", 1)[1] for line in err.splitlines() if b"record" in line]
            for language, command in self.hosts.items():
                got = self.run_host(command, *args, errors=True)
                self.assertEqual(got[:2], (code, out), (language, case))
                self.assertEqual([line.split(b": ", 1)[1] for line in got[2].splitlines()
                                  if b"record" in line], summary, (language, case))
            self.assertEqual(len(summary), 0 if case[0].startswith("/nonexistent") else 1)

    def test_summaries_of_one_match_zarv_host(self):
        # One of each: a call, a record with one field the country file
        # contradicts, a country; each said in the singular as zarv-host says it.
        one = os.path.join(self.folder, "one")
        with open(one + ".txt", "w") as f:
            f.write("DL1ABC\nDL1 ABC\n")
        with open(one + ".adi", "w") as f:
            f.write("<CALL:6>HB9BOS<COUNTRY:7>Germany<EOR>\n")
        with open(one + ".csv", "w") as f:
            f.write("AA,Alpha Land,1,EU,14,28,50.00,-10.00,-1.0,AA;\n")
        self.assertEqual(self.run_host([HOST, "--library", LIBRARY], "countries", one + ".csv",
                                       one)[0], 0)
        for args, summary in ((("beam", one + ".txt"),
                               b"2 calls: 1 with a country, 0 without, 1 not a call"),
                              (("adif", one + ".adi"),
                               b"1 record; added COUNTRY 0, DXCC 1, CQZ 1, ITUZ 1, CONT 1, "
                               b"DISTANCE 0; 0 without a call sign, 0 with no country; 1 field of "
                               b"the log says otherwise than the country file (--report FILE "
                               b"lists them)")):
            args += ("--countries", COUNTRIES)
            for command in [[HOST, "--library", LIBRARY]] + list(self.hosts.values()):
                code, _, err = self.run_host(command, *args, errors=True)
                self.assertEqual((code, err.split(b": ", 1)[1]), (0, summary + b"\n"), command)
        _, out = self.compare(("map", "--from", "JO62QM", "--out", "-", "--countries",
                               one + ".idx"))
        self.assertTrue(out.endswith(b"wrote -: 1 country from JO62QM\n"), out[-100:])

    def test_map_matches_zarv_host(self):
        for case in [("--from", "JO62QM"), ("--from", "-33.9,18.4", "--call", "zs1abc",
                                            "--paper", "letter", "--dxcc"),
                     ("--from", "FN31", "--radius", "3389.5"), ("--call", "DL1ABC"),
                     ("--from", "JO62QM", "--paper", "a3"), ("--from", "JO62QM", "--paper", "a5")]:
            code, out = self.compare(("map",) + case + ("--out", "-", "--countries", COUNTRIES))
            self.assertEqual(code, 0 if "--from" in case and "a5" not in case else 2, case)
            if code == 0:
                self.assertIn(b"<svg", out)
                self.assertIn(b'<path id="land"', out)


if __name__ == "__main__":
    unittest.main()
