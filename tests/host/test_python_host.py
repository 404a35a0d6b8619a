"""The Python host (the package in examples/python), run from the sources,
gives what zarv-host gives."""
import math
import os
import subprocess
import sys
import unittest

from host_test_support import LIBRARY, SOURCE, FolderTest, run
from test_countries import (BAD_BEAMS, BAD_LOCATORS, CALLS, LIBRARY_ONLY_ROWS, NO_COUNTRY, PATHS,
                            whole_calls_of)
from test_zarv_host import damaged_indexes


class PythonHost(FolderTest):
    def python(self, *args, env=None):
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "examples", "python"),
                           **(env or {}))
        done = subprocess.run([sys.executable, "-m", "zarv", *args], capture_output=True,
                              timeout=60, env=environment)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_bearing_matches_zarv_host(self):
        for points in (("52.52", "13.405", "48.8566", "2.3522"), ("0", "0", "0", "-90"),
                       ("50", "10", "10", "10"), ("-81.6", "0", "81.6", "180")):
            self.assertEqual(self.python("--library", LIBRARY, "bearing", *points),
                             run("bearing", *points))

    def test_lookup_matches_zarv_host(self):
        for call in ("QA1AA", "QK0XYZ", "QF2RS", "QX0", ""):
            py = self.python("lookup", call, env={"ZARV_DLL_LIBRARY": LIBRARY})
            host = run("lookup", call)
            self.assertEqual(py[:2], host[:2], call)

    def test_bearing_refuses_what_zarv_host_refuses(self):
        for points in (("52", "inf", "48", "2"), ("52", "13", "nan", "2"), ("x", "0", "0", "0"),
                       ("91", "0", "0", "0"), ("0", "0", "-90.5", "0"), ("1e", "0", "0", "0"),
                       (" 1", "0", "0", "0"), ("0x10", "0", "0", "0"), ("1_0", "0", "0", "0"),
                       ("0", "0", "0", "0", "--radius", "-3")):
            host = run("bearing", *points)
            self.assertEqual(host[0], 2, points)
            self.assertEqual(self.python("--library", LIBRARY, "bearing", *points),
                             (host[0], host[1], host[2].replace("zarv-host:", "zarv:")), points)

    def test_a_damaged_index_gets_zarv_host_s_answer(self):
        for index, data, _ in damaged_indexes():
            self.write("calls.dat", data)
            index = self.write("calls.idx", index)
            for call in ("QB2", "QA1"):
                host = run("lookup", call, "--index", index)
                self.assertEqual(host[0], 3 if call == "QB2" else host[0], index)
                self.assertEqual(self.python("--library", LIBRARY, "lookup", call, "--index",
                                             index),
                                 (host[0], host[1], host[2].replace("zarv-host:", "zarv:")),
                                 index)

    def test_calls_are_upper_cased_as_zarv_host_does(self):
        for call in ("qf2rs", "Qf2Rs", "QF2RS"):
            py = self.python("--library", LIBRARY, "lookup", call)
            self.assertEqual(py, run("lookup", call))
            self.assertEqual(py, (0, "QF2RS: 47.498,19.040\n", ""))

    def test_numbers_beyond_32_bits_are_refused_not_wrapped(self):
        sys.path.insert(0, os.path.join(SOURCE, "examples", "python"))
        import zarv
        with zarv.UoQrz(zarv.load(LIBRARY)) as qrz:
            sample = os.path.join(SOURCE, "examples", "data", "sample.idx")
            for call in (lambda: qrz.key(sample, 6, 2 ** 31 + 48),
                         lambda: qrz.key(sample, 2 ** 32 + 6, 48),
                         lambda: qrz.value(sample, -2 ** 31 - 1)):
                self.assertRaises(OverflowError, call)
            self.assertEqual(qrz.key(sample, 6, 48), (b"QA1AA", 54))

    def test_beam_and_locator_give_what_zarv_host_gives(self):
        cases = ([["beam", call] for call, _, _, _, _ in CALLS if call not in LIBRARY_ONLY_ROWS] +
                 [["beam", call] for call, _ in NO_COUNTRY] +
                 [["beam", "DL1ABC", "--from", "jo62qm"]] +
                 [["beam", "DL1ABC", *args] for args, _, _ in PATHS] +
                 [["beam", *args] for args in BAD_BEAMS] +
                 [["locator", *args] for args in BAD_LOCATORS] +
                 [["locator", "52.52,13.405", "JO62QM", "jo62", "JO62QM38", "0,-540.5"],
                  ["locator", "52.52,13.405", "--precision", "8"]])
        for args in cases:
            host = run(*args)
            self.assertEqual(self.python("--library", LIBRARY, *args),
                             (host[0], host[1], host[2].replace("zarv-host:", "zarv:")), args)

    def test_the_same_answer_to_every_input(self):
        # Positions south and west typed the usual way, letters and digits of
        # other scripts and widths, numbers beyond a line, radii beyond any
        # sphere: the same output and exit code from both hosts.
        cases = [["beam", "DL1ABC", "--from", "-33.9,18.4"], ["locator", "-33.9,18.4"],
                 ["bearing", "-33.9", "18.4", "51.5", "-0.1"], ["bearing", "-33.9,18.4", "IO91"],
                 ["beam", "DL1ABC", "--from", "JO62QM", "--to", "-33.9,18.4"],
                 ["locator", "\u00dfA12"], ["locator", "\u0131o62qm"], ["locator", "IO91\u0131"],
                 ["locator", "\uff11\uff12,\uff15"], ["bearing", "\uff11", "2", "3", "4"],
                 ["beam", "DL1ABC", "--from", "\uff2a\uff2f62"],
                 ["locator", "0." + "0" * 300 + "1,5"], ["locator", "1" * 300 + ",5"],
                 ["beam", "DL1ABC", "--from", "JO62QM", "--radius", "1e308"],
                 ["beam", "DL1ABC", "--from", "JO62QM", "--radius", "0.5"],
                 ["bearing", "1", "2", "3", "4", "--radius", "1000001"],
                 ["bearing", "JO62QM", "FN31", "--radius", "1000000"],
                 ["bearing", "JO62QM", "FN31", "--radius", "1"]]
        # Country rows zarv-host calls damaged.
        for number, place in enumerate(("nan,10.00", "inf,0", "1_0,2_0", "51.0 x,10", "51.0,1e3")):
            rows = self.write("rows%d.csv" % number, (
                "!CTY2,\n#000A,Alpha\n#000B,\n#000C,%s\n#000D,AA,EU,1,-1.0\n#000E,000\n"
                "AA,------- 0001428\n" % place).encode())
            self.assertEqual(run("build", rows, self.path("rows%d" % number))[0], 0)
            cases.append(["beam", "AA1", "--countries", self.path("rows%d.idx" % number)])
        for args in cases:
            host = run(*args)
            self.assertEqual(self.python("--library", LIBRARY, *args),
                             (host[0], host[1], host[2].replace("zarv-host:", "zarv:")), args)
        self.assertEqual(run("locator", "1" * 300 + ",5")[0], 2)
        self.assertEqual(run("beam", "AA1", "--countries", self.path("rows0.idx"))[0], 3)

    def test_the_beam_and_locator_functions(self):
        sys.path.insert(0, os.path.join(SOURCE, "examples", "python"))
        import zarv
        lib = zarv.load(LIBRARY)
        b = zarv.beam("w1abc/kh6", "JO62QM", lib=lib)
        self.assertEqual((b.call, b.status, b.country.name, b.country.cq_zone, b.locator),
                         ("W1ABC/KH6", "found", "Hawaii", 31, "BL11GC"))
        c = zarv.beam(" it9abc", lib=lib).country
        self.assertEqual((c.primary, c.dxcc, c.dxcc_name, c.dxcc_prefix, c.utc_offset),
                         ("*IT9", 248, "Italy", "I", 1.0))
        self.assertEqual(zarv.beam("VU2ABC", lib=lib).country.utc_offset, 5.5)
        self.assertAlmostEqual((b.short_path.bearing + 180) % 360, b.long_path.bearing, places=9)
        self.assertAlmostEqual(b.short_path.distance + b.long_path.distance,
                               2 * math.pi * 6371, places=6)
        self.assertEqual(zarv.beam("K1ABC/MM", lib=lib).status, "maritime")
        self.assertEqual(zarv.locator("JO62QM"), (52.520833333333336, 13.375))
        self.assertEqual(zarv.locator((52.52, 13.405), 8), "JO62QM84")
        for bad in ("DL1!", "DL1\0ABC", "R\u04143MAS", b"DL1\xffABC", "DL1 ABC"):
            self.assertRaises(ValueError, zarv.beam, bad, lib=lib)
        sample = os.path.join(SOURCE, "examples", "data", "sample.idx")
        self.assertEqual(zarv.lookup(lib, "QF2RS", sample), "47.498,19.040")
        # A NUL would end the text there: QF2RS's value for "QF2RS\0GARBAGE".
        self.assertRaises(ValueError, zarv.lookup, lib, "QF2RS\0GARBAGE", sample)
        self.assertRaises(ValueError, zarv.Index(sample, lib).lookup, "QF2RS\0GARBAGE")
        self.assertRaises(ValueError, zarv.locator, "\uff11\uff12,\uff15")
        self.assertRaises(ValueError, zarv.locator, "JZ62")
        # The same key reads as zarv-host: the same searches.
        for call, _, _, _, _ in CALLS:
            if call in LIBRARY_ONLY_ROWS:
                continue
            out = run("beam", call, "--count")[1]
            self.assertEqual(zarv.beam(call, lib=lib).key_reads,
                             int(out.splitlines()[-1].split(": ")[1]), call)

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["lookup", "--help"], ["bearing", "-h"]):
            code, out, _ = self.python(*args)
            self.assertEqual(code, 0, args)
            self.assertIn("usage: zarv", out, args)
        data = os.path.join(SOURCE, "examples", "data")
        for args in (["beam", "--version", "--countries", os.path.join(data, "countries.idx")],
                     ["--version", "--countries", os.path.join(data, "sample.idx")]):
            code, out, _ = self.python("--library", LIBRARY, *args)
            self.assertEqual((code, out.replace("zarv 1.0.0", "zarv-host 1.0.0")),
                             run(*args)[:2], args)
        # Without --countries each host names the country index it found.
        code, out, _ = self.python("--library", LIBRARY, "--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"\Azarv 1\.0\.0\ncountry file: release VER20230502, "
                              r".*countries\.idx\n\Z")

    def test_every_whole_call_of_the_file_answers_as_the_file_lists_it(self):
        sys.path.insert(0, os.path.join(SOURCE, "examples", "python"))
        import zarv
        lib = zarv.load(LIBRARY)
        listed = whole_calls_of(os.path.join(SOURCE, "examples", "data", "cty.dat"))
        differ = []
        for call, answer in listed.items():
            c = zarv.beam(call, lib=lib).country
            got = None if c is None else "%s (%s), %s, CQ %d, ITU %d\n%.2f,%.2f" % (
                c.name, c.primary, c.continent, c.cq_zone, c.itu_zone, c.latitude, c.longitude)
            if got != answer:
                differ.append((call, got, answer))
        self.assertEqual(differ[:5], [])

    def test_an_index_that_is_no_country_index_says_so(self):
        sample = os.path.join(SOURCE, "examples", "data", "sample.idx")
        for call in ("DL1ABC", "QQ0QQ"):
            host = run("beam", call, "--countries", sample)
            self.assertEqual(host[0], 3)
            self.assertEqual(self.python("--library", LIBRARY, "beam", call, "--countries",
                                         sample),
                             (host[0], host[1], host[2].replace("zarv-host:", "zarv:")))

    def test_a_library_that_cannot_be_found_is_named_clearly(self):
        code, out, err = self.python("bearing", "1", "2", "3", "4",
                                     env={"ZARV_DLL_LIBRARY": "/nonexistent/libzarv_dll.so.1"})
        self.assertEqual((code, out), (3, ""))
        self.assertIn("cannot load the zarv_dll library (/nonexistent/libzarv_dll.so.1:", err)
        self.assertNotIn("Traceback", err)

    def test_a_missing_index_gets_its_own_message(self):
        code, out, err = self.python("--library", LIBRARY, "lookup", "QA1", "--index",
                                     "/nonexistent/calls.idx")
        self.assertEqual((code, out), (3, ""))
        self.assertEqual(err, "zarv: cannot open the index /nonexistent/calls.idx:"
                         " No such file or directory\n")


if __name__ == "__main__":
    unittest.main()
