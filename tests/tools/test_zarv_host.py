"""zarv-host as a user runs it: bearings, building indexes, look-ups."""
import os
import re
import shutil
import subprocess
import unittest

from host_test_support import HOST, LIBRARY, FolderTest, SOURCE, run

SAMPLE_CSV = os.path.join(SOURCE, "data", "sample.csv")


def header(dataname=b"calls.dat", bytesperkey=b"6", numkeys=b"2", keylen=b"6", version=b"1"):
    fields = [(dataname, 16), (bytesperkey, 8), (numkeys, 8), (keylen, 8), (version, 8)]
    return b"".join(text.ljust(width, b"\0")[:width] for text, width in fields)


def damaged_indexes():
    """(calls.idx, calls.dat, part of the message) for indexes a host must call
    damaged, each with a look-up of QB2."""
    keys = b"QA1\0\0\0QB2\0\0\0"
    data = b"one".ljust(20, b"\0") + b"two".ljust(20, b"\0")
    cases = [
        (header(numkeys=b"two") + keys, "NumKeys is 'two', not a number"),
        (header(numkeys=b"-5") + keys, "NumKeys is '-5', not a number"),
        (header(bytesperkey=b"-6") + keys, "BytesPerKey is '-6', not a number"),
        (header(bytesperkey=b"99999999") + keys, "BytesPerKey is '99999999', not a number"),
        (header(keylen=b"") + keys, "KeyLen is '', not a number"),
        (header(keylen=b"0") + keys, "KeyLen 0, BytesPerKey 6"),
        (header(keylen=b"7") + keys, "KeyLen 7"),
        (header(bytesperkey=b"3") + keys, "KeyLen 6, BytesPerKey 3"),
        (header(version=b"2") + keys, "version '2' is not supported"),
        (header(dataname=b"../calls.dat") + keys, "not a plain file name"),
        (header(dataname=b"/etc/passwd") + keys, "not a plain file name"),
        (header(dataname=b"") + keys, "not a plain file name"),
        (header(dataname=b"missing.dat") + keys, "missing.dat"),
        (header(numkeys=b"3") + keys, "promises 3 keys"),
        (header(numkeys=b"9999999") + keys, "promises 9999999 keys"),
        (header(numkeys=b"9999999", bytesperkey=b"9999999") + keys,
         "index too large for 32-bit positions"),
        (header()[:30], "not 48 plain bytes"),
        (header()[:20] + b"\r" + header()[20:] + keys, "not 48 plain bytes"),
        (b"", "cannot read the index header"),
        (header() + b"QA\r1\0\0QB2\0\0\0", "is cut short or holds a CR"),
        (header() + b"QA1\0\0\0QB\x1a\0\0\0", "is cut short or holds a CR"),
    ]
    return [(index, data, message) for index, message in cases] + [
        (header() + keys, b"", "data file damaged"),
        (header() + keys, b"one".ljust(20, b"\0"), "the index needs 40"),
    ]


def numbers(text):
    return {m.group(1).strip(): float(m.group(2))
            for m in re.finditer(r"^([a-z ]+):\s+(-?[\d.]+)", text, re.M)}


class Bearing(unittest.TestCase):
    def test_known_route_with_both_bearings(self):
        code, out, _ = run("bearing", "52.52", "13.405", "48.8566", "2.3522")
        self.assertEqual(code, 0)
        got = numbers(out)
        self.assertAlmostEqual(got["distance"], 877.463, places=3)
        self.assertAlmostEqual(got["bearing"], 246.743, places=3)
        self.assertEqual(got["bearing"], got["bearing from terms"])

    def test_bearing_covers_the_full_circle(self):
        cases = [  # from, to, expected bearing
            (("0", "0", "0", "90"), 90.0),
            (("0", "0", "0", "-90"), 270.0),
            (("10", "20", "50", "20"), 0.0),
            (("60", "20", "20", "20"), 180.0),
            (("50", "10", "10", "10"), 180.0),  # the quotient rounds just below -1
            (("-33.869", "151.209", "35.676", "139.650"), 350.049),
        ]
        for points, expected in cases:
            code, out, _ = run("bearing", *points)
            self.assertEqual(code, 0, points)
            self.assertAlmostEqual(numbers(out)["bearing"], expected, delta=0.1, msg=points)

    def test_antipodes_are_half_the_globe_apart(self):
        # (-81.6, 0) to (81.6, 180): the sum under the arc cosine rounds just
        # below -1.
        _, out, _ = run("bearing", "-81.6", "0", "81.6", "180")
        self.assertAlmostEqual(numbers(out)["distance"], 20015.087, places=3)

    def test_radius_scales_the_distance(self):
        _, out, _ = run("bearing", "0", "0", "0", "90", "--radius", "2")
        self.assertAlmostEqual(numbers(out)["distance"], 3.142, places=3)

    def test_bad_input_gets_one_line_and_exit_2(self):
        cases = [
            ("x", "0", "0", "0"),
            ("0", "east", "0", "0"),
            ("nan", "0", "0", "0"),
            ("0", "0", "inf", "0"),
            ("91", "0", "0", "0"),
            ("0", "0", "-90.5", "0"),
            ("1e", "0", "0", "0"),
        ]
        for points in cases:
            code, out, err = run("bearing", *points)
            self.assertEqual(code, 2, points)
            self.assertEqual(out, "", points)
            self.assertEqual(err.count("\n"), 1, (points, err))
        code, _, err = run("bearing", "0", "0", "0", "0", "--radius", "-3")
        self.assertEqual(code, 2)


class Build(FolderTest):
    def test_rebuilds_the_committed_sample_byte_for_byte(self):
        code, out, err = run("build", SAMPLE_CSV, self.path("sample"))
        self.assertEqual(code, 0, err)
        for name in ("sample.idx", "sample.dat"):
            with open(os.path.join(SOURCE, "data", name), "rb") as f:
                self.assertEqual(self.read(name), f.read(), name)

    def test_refuses_bad_input_and_leaves_no_file(self):
        cases = [
            (b"QA1AA,1\nQTOOLONG,2\n", "line 2", "at most 6"),
            (b"QA1AA,1\n,2\n", "line 2", "empty key"),
            (b"QA1AA,1\nQB1,2\nQA1AA,3\n", "line 3", "duplicate key 'QA1AA' (first on line 1)"),
            (b"QA1AA," + b"x" * 20 + b"\n", "line 1", "at most 19"),
            (b"QA1AA,1\nQA\rB,2\n", "line 2", "carriage return"),
            (b"QA1AA,va\rlue\n", "line 1", "carriage return"),
            (b"QA\x1a,1\n", "line 1", "0x1A"),
            (b"QA1,va\x1alue\n", "line 1", "0x1A"),
            (b"QA\x001,1\n", "line 1", "NUL"),
            (b"QA1,v\x00\n", "line 1", "NUL"),
            (b"QA1AA 1\n", "line 1", "no comma"),
        ]
        for data, line, reason in cases:
            csv = self.write("input.csv", data)
            code, out, err = run("build", csv, self.path("calls"))
            self.assertEqual(code, 2, data)
            self.assertIn(line, err, data)
            self.assertIn(reason, err, data)
            self.assertEqual(sorted(os.listdir(self.folder)), ["input.csv"], data)

    def test_a_failed_build_never_harms_an_existing_index(self):
        run("build", SAMPLE_CSV, self.path("calls"))
        before = self.read("calls.idx"), self.read("calls.dat")
        csv = self.write("bad.csv", b"QA1,1\nQA1,2\n")
        self.assertEqual(run("build", csv, self.path("calls"))[0], 2)
        self.assertEqual((self.read("calls.idx"), self.read("calls.dat")), before)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["bad.csv", "calls.dat", "calls.idx", "calls.lock"])

    def test_each_build_writes_a_data_file_of_its_own(self):
        # The index names its data file; the one before stays for readers
        # that still use it, the one before that goes.
        csv = self.write("input.csv", b"QA1,1\n")
        expected = [("calls.dat", ["calls.dat"]),
                    ("calls.1.dat", ["calls.1.dat", "calls.dat"]),
                    ("calls.2.dat", ["calls.1.dat", "calls.2.dat"])]
        for data, data_files in expected:
            self.assertEqual(run("build", csv, self.path("calls"))[0], 0)
            self.assertEqual(self.read("calls.idx")[:16], data.encode().ljust(16, b"\0"))
            self.assertEqual([n for n in sorted(os.listdir(self.folder)) if n.endswith(".dat")],
                             data_files)
        self.assertEqual(run("lookup", "QA1", "--index", self.path("calls.idx"))[:2],
                         (0, "QA1: 1\n"))

    def test_each_summary_says_one_as_one(self):
        csv = self.write("input.csv", b"QA1,1\n")
        self.assertEqual(run("build", csv, self.path("calls")),
                         (0, "wrote %s.idx and calls.dat: 1 key\n" % self.path("calls"), ""))
        self.assertEqual(run("check", csv, "--index", self.path("calls.idx"))[:2],
                         (0, "1 key looked up, 0 wrong; key reads per look-up: at most 1, mean "
                             "1.00\n"))
        # One entity with a row for its one whole call's overrides.
        cty = self.write("cty.csv", b"AA,Alpha Land,1,EU,14,28,50.00,-10.00,-1.0,AA "
                                    b"=AA1XY<10.50/20.25>;\n")
        self.assertEqual(run("countries", cty, self.path("one")),
                         (0, "wrote %s.idx from a cty.csv: 1 country (1 more row for overrides), "
                             "1 prefix, 1 whole call (0 longer than 6 bytes), 13 keys; 0 whole "
                             "calls longer than 16 bytes left out, 0 listed twice; the DXCC number "
                             "for 1 country; release not named\n" % self.path("one"), ""))
        out = self.path("one.svg")
        self.assertEqual(run("map", "--from", "JO62QM", "--countries", self.path("one.idx"),
                             "--out", out),
                         (0, "wrote %s: 1 country from JO62QM\n" % out, ""))

    def test_write_failure_leaves_nothing(self):
        csv = self.write("input.csv", b"QA1,1\n")
        code, _, err = run("build", csv, self.path("no-such-folder/calls"))
        self.assertEqual(code, 3)
        self.assertIn("cannot write", err)
        self.assertIn(": No such file or directory", err)
        self.assertEqual(os.listdir(self.folder), ["input.csv"])

    def test_call_signs_as_people_type_them(self):
        # A byte-order mark, lower case, spaces around the fields: the keys
        # are stored upper case, the values as written but trimmed, and a
        # call is found however it is typed.
        csv = self.write("input.csv", b"\xef\xbb\xbfW1AW,Newington\r\n dl1abc , Berlin  \n"
                                      b"\tF5XYZ\t,Paris\n")
        code, out, err = run("build", csv, self.path("calls"))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(self.read("calls.idx")[48:66], b"DL1ABCF5XYZ\0W1AW\0\0")
        index = self.path("calls.idx")
        for typed, answer in (("dl1abc", "DL1ABC: Berlin"), ("DL1ABC", "DL1ABC: Berlin"),
                              ("f5xyz", "F5XYZ: Paris"), ("W1aw", "W1AW: Newington")):
            self.assertEqual(run("lookup", typed, "--index", index)[:2], (0, answer + "\n"))
        code, out, _ = run("check", csv, "--index", index)
        self.assertEqual(code, 0)
        self.assertIn("3 keys looked up, 0 wrong", out)
        duplicate = self.write("twice.csv", b"dl1abc,1\nDL1ABC,2\n")
        code, _, err = run("build", duplicate, self.path("calls"))
        self.assertEqual(code, 2)
        self.assertIn("line 2: duplicate key 'DL1ABC' (first on line 1)", err)

    def test_error_lines_quote_bytes_safely_and_briefly(self):
        cases = [
            (b"\x1b[2JABCD,1\n", "line 1: key '\\x1B[2JABCD' is 8 bytes long, at most 6 fit"),
            (b"QA1," + b"\x07" * 30 + b"\n",
             "line 1: value '" + "\\x07" * 30 + "' is 30 bytes long, at most 19 fit"),
            (b"QA1," + b"v" * 50000000 + b"\n",
             "line 1: value '" + "v" * 40 + "...' is 50000000 bytes long, at most 19 fit"),
        ]
        for data, message in cases:
            csv = self.write("input.csv", data)
            code, out, err = run("build", csv, self.path("calls"))
            self.assertEqual((code, out, err), (2, "", "zarv-host: %s: %s\n" % (csv, message)))

    def test_accepts_crlf_lines_and_sorts_by_unsigned_bytes(self):
        csv = self.write("input.csv", b"\xc3\x84X,umlaut\r\nZZ,last ascii\r\n\r\nA,first\r\n")
        self.assertEqual(run("build", csv, self.path("calls"))[0], 0)
        index = self.read("calls.idx")
        self.assertEqual(index[48:66], b"A\0\0\0\0\0ZZ\0\0\0\0\xc3\x84X\0\0\0")
        code, out, _ = run("lookup", "\xc4X", "--index", self.path("calls.idx"))
        self.assertEqual((code, out), (0, "\xc4X: umlaut\n"))

    def test_data_names_must_fit_the_header(self):
        # NAME.N.dat in 15 bytes: NAME has at most 9, and never looks like
        # another index's generation (calls.1 would write calls.1.dat).
        csv = self.write("input.csv", b"QA1,1\n")
        for name in ("ninechars1", "calls.1", "a-name-too-long"):
            code, _, err = run("build", csv, self.path(name))
            self.assertEqual(code, 3, name)
            self.assertIn("NAME has at most 9 bytes", err)
            self.assertEqual(os.listdir(self.folder), ["input.csv"])
        self.assertEqual(run("build", csv, self.path("ninechars"))[0], 0)
        for _ in range(12):  # ninechars.N.dat has room for one digit: 1 to 9, then 1 again
            self.assertEqual(run("build", csv, self.path("ninechars"))[0], 0)
        self.assertEqual(self.read("ninechars.idx")[:16], b"ninechars.3.dat\0")
        self.assertEqual(run("lookup", "QA1", "--index", self.path("ninechars.idx"))[:2],
                         (0, "QA1: 1\n"))


class Lookup(FolderTest):
    def test_every_sample_call_and_absent_ones(self):
        with open(SAMPLE_CSV) as f:
            rows = [line.strip().split(",", 1) for line in f if line.strip()]
        for call, value in rows:
            code, out, _ = run("lookup", call, "--count")
            self.assertEqual(code, 0, call)
            self.assertEqual(out.splitlines()[0], "%s: %s" % (call, value))
            self.assertLessEqual(int(out.splitlines()[1].split(": ")[1]), 4)
        for call in ("", "Q", "QA1A", "QA1AAA", "QZZZZZ", "0", "\x7f", "QA1AA "):
            code, out, _ = run("lookup", call)
            self.assertEqual((code, out), (1, "%s: not found\n" % call), repr(call))

    def test_distance_and_bearing_from_a_position(self):
        code, out, _ = run("lookup", "QF2RS", "--from", "52.52,13.405")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"from 52.52,13.405: 688\.\d km, bearing 142\.\d degrees")

    def test_check_finds_every_key_with_its_value(self):
        # One run reads one version and keeps what it read: a binary search of
        # 12 keys reads at most 4, and each key once in all.
        code, out, _ = run("check", SAMPLE_CSV)
        self.assertEqual(code, 0)
        self.assertEqual(out, "12 keys looked up, 0 wrong; key reads per look-up: at most 3, "
                              "mean 1.00\n")

    def test_a_damaged_index_gives_a_clear_error(self):
        for index, data, message in damaged_indexes():
            self.write("calls.dat", data)
            index = self.write("calls.idx", index)
            code, out, err = run("lookup", "QB2", "--index", index)
            self.assertEqual(code, 3, (index, out, err))
            self.assertIn(message, err, index)
            self.assertEqual(out, "", index)

    def test_a_missing_index_file_names_the_reason(self):
        code, out, err = run("lookup", "QA1", "--index", self.path("none.idx"))
        self.assertEqual((code, out), (3, ""))
        self.assertEqual(err, "zarv-host: cannot open the index %s: No such file or directory\n"
                         % self.path("none.idx"))


class CommandLine(FolderTest):
    def test_help_anywhere_prints_the_usage_and_exits_0(self):
        for args in (["--help"], ["-h"], ["lookup", "--help"], ["bearing", "1", "-h"],
                     ["build", "--help"]):
            code, out, err = run(*args)
            self.assertEqual((code, err), (0, ""), args)
            self.assertTrue(out.startswith("usage: zarv-host"), args)
            self.assertIn("Exit codes:", out)

    def test_version(self):
        with open(os.path.join(SOURCE, "include", "zarv_dll_api.h")) as f:
            version = re.search(r'#define ZARV_DLL_VERSION "([^"]+)"', f.read()).group(1)
        code, out, err = run("--version")
        self.assertEqual((code, out.splitlines()[0], err), (0, "zarv-host %s" % version, ""))
        self.assertTrue(out.splitlines()[1].startswith("country file: release "), out)

    def test_usage_errors_still_exit_2(self):
        for args in (["--bogus"], [], ["fly"], ["bearing", "1"]):
            code, out, err = run(*args)
            self.assertEqual((code, out), (2, ""), args)
            self.assertIn("usage:", err, args)

    def test_file_errors_name_the_system_reason(self):
        # A missing input is bad input (2); 3 is for an index or library.
        code, _, err = run("build", self.path("none.csv"), self.path("calls"))
        self.assertEqual(code, 2)
        self.assertEqual(err, "zarv-host: cannot open %s: No such file or directory\n"
                         % self.path("none.csv"))

    def test_an_input_that_cannot_be_read_on_is_bad_input(self):
        # Standard input a folder: it opens, then every read of it fails. The
        # input is at fault (2), not the index or an output (3), and no output
        # file is left.
        folder = os.open(self.folder, os.O_RDONLY)
        self.addCleanup(os.close, folder)
        for args in (["adif", "-", "--out", self.path("out.adi")], ["beam", "-"], ["spots", "-"]):
            done = subprocess.run([HOST, "--library", LIBRARY, *args], stdin=folder,
                                  capture_output=True, timeout=300)
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             (2, b"", b"zarv-host: cannot read standard input: Is a directory\n"),
                             args)
        self.assertEqual(os.listdir(self.folder), [])

    def test_the_mistakes_people_make(self):
        csv = self.write("mine.csv", b"QF2RS,47.498\nQA1AA,52.520,13.405\nQB1BB,48.857,2.352\n")
        self.assertEqual(run("build", csv, self.path("mine"))[0], 0)
        # NAME as build takes it finds NAME.idx.
        self.assertEqual(run("lookup", "QF2RS", "--index", self.path("mine"))[:2],
                         (0, "QF2RS: 47.498\n"))
        # Another file as the index: said so, with no raw byte of it.
        self.write("short.csv", b"QF2RS,47.498\n")
        for name, why in (("mine.dat", "has no version number"), ("mine.csv", "has no version"
                          " number"), ("short.csv", "is not 48 plain bytes")):
            code, out, err = run("lookup", "QF2RS", "--index", self.path(name))
            self.assertEqual((code, out, err), (3, "", "zarv-host: %s is not an index of this "
                                                "layout: its header %s\n" % (self.path(name), why)))
        # Words in the wrong order: what was expected, then that command's usage.
        cases = [
            (["lookup", self.path("mine.idx"), "QF2RS"],
             "lookup takes one CALL (the index goes with --index), not '%s' 'QF2RS'"
             % self.path("mine.idx"), "lookup CALL [--index NAME.idx]"),
            (["bearing", "52.52", "13.405", "48.85"],
             "bearing takes two places, each LAT LON, LAT,LON or a LOCATOR, not '52.52' "
             "'13.405' '48.85'", "bearing LAT1 LON1 LAT2 LON2"),
            (["build", self.path("out"), csv],
             "build takes INPUT.csv, then NAME: '%s' is no file, '%s' is" % (self.path("out"), csv),
             "build INPUT.csv NAME"),
            (["beam"], "beam takes one CALL, or a FILE or - of calls, one a line, not nothing",
             "beam CALL|FILE|- [--from"),
        ]
        for args, message, usage in cases:
            code, out, err = run(*args)
            self.assertEqual((code, out), (2, ""), args)
            lines = err.splitlines()
            self.assertEqual(len(lines), 2, err)
            self.assertEqual(lines[0], "zarv-host: " + message)
            self.assertTrue(lines[1].startswith("usage: zarv-host [--library PATH] " + usage),
                            lines[1])
        self.assertFalse(os.path.exists(self.path("out.idx")))

    def test_moved_beside_its_library_it_needs_no_path(self):
        # zarv-host, both libraries and the sample in a folder of their own, run
        # from yet another folder: nothing of the build tree is needed.
        for name, source in (("zarv-host", HOST), ("libzarv_dll.so.1", LIBRARY),
                             ("libzarv_station.so.1", os.environ["ZARV_STATION_LIBRARY"]),
                             ("sample.idx", os.path.join(SOURCE, "data", "sample.idx")),
                             ("sample.dat", os.path.join(SOURCE, "data", "sample.dat"))):
            shutil.copy(source, self.path(name))
        elsewhere = self.path("elsewhere")
        os.mkdir(elsewhere)
        done = subprocess.run([self.path("zarv-host"), "lookup", "QF2RS"], cwd=elsewhere,
                              capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout), (0, b"QF2RS: 47.498,19.040\n"))
        os.remove(self.path("libzarv_dll.so.1"))
        done = subprocess.run([self.path("zarv-host"), "lookup", "QF2RS"], cwd=elsewhere,
                              capture_output=True, timeout=60,
                              env=dict(os.environ, LD_LIBRARY_PATH=""))
        self.assertEqual(done.returncode, 3)
        self.assertIn(b"cannot load libzarv_dll.so.1: libzarv_dll.so.1: cannot open shared object",
                      done.stderr)


if __name__ == "__main__":
    unittest.main()
