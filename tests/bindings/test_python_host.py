"""The Python host (the package in bindings/python), run from the sources
over the built zarv_station library, gives what zarv-host gives; the package's
classes and functions answer as the library does and raise Python's
exceptions."""
import contextlib
import errno
import io
import math
import os
import subprocess
import sys
import unittest

from host_test_support import HOST, LIBRARY, SOURCE, FolderTest, run
from test_countries import BAD_BEAMS, BAD_LOCATORS, CALLS, NO_COUNTRY, PATHS, whole_calls_of
from test_zarv_host import damaged_indexes

sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
import zarv  # noqa: E402

DATA = os.path.join(SOURCE, "data")
COUNTRIES = os.path.join(DATA, "countries.idx")
SAMPLE = os.path.join(DATA, "sample.idx")


class PythonHost(FolderTest):
    def python(self, *args, env=None):
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "bindings", "python"),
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
        sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
        import zarv
        with zarv.UoQrz(zarv.load(LIBRARY)) as qrz:
            sample = os.path.join(SOURCE, "data", "sample.idx")
            for call in (lambda: qrz.key(sample, 6, 2 ** 31 + 48),
                         lambda: qrz.key(sample, 2 ** 32 + 6, 48),
                         lambda: qrz.value(sample, -2 ** 31 - 1)):
                self.assertRaises(OverflowError, call)
            self.assertEqual(qrz.key(sample, 6, 48), (b"QA1AA", 54))

    def test_beam_and_locator_give_what_zarv_host_gives(self):
        cases = ([["beam", call] for call, _, _, _, _ in CALLS] +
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
        sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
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
        sample = os.path.join(SOURCE, "data", "sample.idx")
        self.assertEqual(zarv.lookup(lib, "QF2RS", sample), "47.498,19.040")
        # A NUL would end the text there: QF2RS's value for "QF2RS\0GARBAGE".
        self.assertRaises(ValueError, zarv.lookup, lib, "QF2RS\0GARBAGE", sample)
        self.assertRaises(ValueError, zarv.Index(sample, lib).lookup, "QF2RS\0GARBAGE")
        self.assertRaises(ValueError, zarv.locator, "\uff11\uff12,\uff15")
        self.assertRaises(ValueError, zarv.locator, "JZ62")
        # The same key reads as zarv-host: the same searches.
        for call, _, _, _, _ in CALLS:
            out = run("beam", call, "--count")[1]
            self.assertEqual(zarv.beam(call, lib=lib).key_reads,
                             int(out.splitlines()[-1].split(": ")[1]), call)

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["lookup", "--help"], ["bearing", "-h"]):
            code, out, _ = self.python(*args)
            self.assertEqual(code, 0, args)
            self.assertIn("usage: zarv", out, args)
        data = os.path.join(SOURCE, "data")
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
        sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
        import zarv
        lib = zarv.load(LIBRARY)
        listed = whole_calls_of(os.path.join(SOURCE, "data", "cty.dat"))
        differ = []
        for call, answer in listed.items():
            c = zarv.beam(call, lib=lib).country
            got = None if c is None else "%s (%s), %s, CQ %d, ITU %d\n%.2f,%.2f" % (
                c.name, c.primary, c.continent, c.cq_zone, c.itu_zone, c.latitude, c.longitude)
            if got != answer:
                differ.append((call, got, answer))
        self.assertEqual(differ[:5], [])

    def test_an_index_that_is_no_country_index_says_so(self):
        sample = os.path.join(SOURCE, "data", "sample.idx")
        for call in ("DL1ABC", "QQ0QQ"):
            host = run("beam", call, "--countries", sample)
            self.assertEqual(host[0], 3)
            self.assertEqual(self.python("--library", LIBRARY, "beam", call, "--countries",
                                         sample),
                             (host[0], host[1], host[2].replace("zarv-host:", "zarv:")))

    def test_a_library_that_cannot_be_found_is_named_clearly(self):
        # zarv_dll, given either way: the station's message, as zarv-host's.
        missing = "/nonexistent/libzarv_dll.so.1"
        host = run("--library", missing, "bearing", "1", "2", "3", "4")
        self.assertEqual(host[:2], (3, ""))
        self.assertIn("cannot load " + missing, host[2])
        expected = (host[0], host[1], host[2].replace("zarv-host:", "zarv:"))
        for env, args in (({"ZARV_DLL_LIBRARY": missing}, ()), ({}, ("--library", missing))):
            self.assertEqual(self.python(*args, "bearing", "1", "2", "3", "4", env=env),
                             expected, env)
        # The station library itself.
        station = "/nonexistent/libzarv_station.so.1"
        code, out, err = self.python("--library", LIBRARY, "bearing", "1", "2", "3", "4",
                                     env={"ZARV_STATION_LIBRARY": station})
        self.assertEqual((code, out), (3, ""))
        self.assertIn("cannot load the zarv_station library (%s:" % station, err)
        self.assertNotIn("Traceback", err)

    def test_a_missing_index_gets_its_own_message(self):
        code, out, err = self.python("--library", LIBRARY, "lookup", "QA1", "--index",
                                     "/nonexistent/calls.idx")
        self.assertEqual((code, out), (3, ""))
        self.assertEqual(err, "zarv: cannot open the index /nonexistent/calls.idx:"
                         " No such file or directory\n")


class PythonFace(FolderTest):
    """zarv.Countries, zarv.Index and the builds, as a program uses them."""

    def test_the_shared_table_of_calls(self):
        # TYPED|STATUS|ENTITY|PREFIX|DXCC|CQ|ITU|CONTINENT|LAT|LON, as every
        # face of the station gives it.
        statuses = {"found": "found", "none": "no country", "maritime": "maritime mobile",
                    "aeronautical": "aeronautical mobile"}
        rows = 0
        with open(os.path.join(SOURCE, "tests", "data", "station_calls.txt"),
                  encoding="latin-1") as f, zarv.Countries(COUNTRIES, LIBRARY) as countries:
            for line in f:
                if line.startswith("#"):
                    continue
                typed, *expected = line.rstrip("\n").split("|")
                try:
                    status, c = countries.resolve(typed)
                    got = [statuses[status]]
                except zarv.NotACallSign:
                    got, c = ["not a call sign"], None
                if c is None:
                    got += ["", "", "0", "0", "0", "", "0.00", "0.00"]
                else:
                    got += [c.name, c.primary, "%d" % (c.dxcc or 0), "%d" % c.cq_zone,
                            "%d" % c.itu_zone, c.continent, "%.2f" % c.latitude,
                            "%.2f" % c.longitude]
                self.assertEqual(got, expected, typed)
                rows += 1
        self.assertGreater(rows, 25)

    def test_the_library_s_version_number_and_status_names(self):
        major, minor, patch = (int(part) for part in zarv.__version__.split("."))
        self.assertEqual(zarv.station_version_number(), major * 1000000 + minor * 1000 + patch)
        for status, name in ((0, "not an error"), (1, "found"), (-1, "not a call sign"),
                             (-4, "too small"), (99, "unknown status")):
            self.assertEqual(zarv.status_name(status), name, status)
        with self.assertRaises(OverflowError):
            zarv.status_name(2 ** 31)

    def test_each_answer_is_made_once_and_a_rebuild_makes_new_ones(self):
        land = "%s:  14:  28:  EU:  50.00:  -10.00:  -1.0:  AA:\n    AA,=AA1XYZ(5)[9];\n"
        name = self.path("c")

        def build(entity):
            code, _, err = run("countries", self.write("cty.dat", (land % entity).encode()), name)
            self.assertEqual(code, 0, err)

        build("Alpha")
        with zarv.Countries(name + ".idx", LIBRARY) as live:
            first = live.resolve("AA1ABC")
            self.assertEqual((first.status, first.country.name, first.country.cq_zone),
                             ("found", "Alpha", 14))
            self.assertIs(live.resolve(b"aa1abd"), first)  # the same answer, the same object
            zones = live.resolve("AA1XYZ")
            self.assertEqual((zones.country.cq_zone, zones.country.itu_zone), (5, 9))
            self.assertIsNot(zones, first)
            self.assertEqual(live.resolve("AA1XYZ/MM"), ("maritime", None))
            build("Beta")
            self.assertEqual(live.resolve("AA1ABC").country.name, "Beta")
            self.assertEqual(first.country.name, "Alpha")  # an answer given stays as it was

    def test_lists_logs_and_maps_are_what_zarv_host_writes(self):
        listing = self.write("calls.txt", b"# heard\nDL1ABC\n\ndl1abc/p\nK1ABC/MM\nDL1 ABC\n")
        log = os.path.join(SOURCE, "tests", "data", "log.adi")
        env = dict(os.environ, SOURCE_DATE_EPOCH="1765843200")
        host = lambda *args: subprocess.run([HOST, "--library", LIBRARY, *args], env=env,
                                            capture_output=True, timeout=300, check=True).stdout
        with zarv.Countries(COUNTRIES, LIBRARY, "snapshot") as countries:
            s = countries.answer_calls(listing, self.path("calls.csv"), "JO62QM")
            self.assertEqual(s, zarv.CallsSummary(4, 2, 1, 1, False))
            self.assertEqual(self.read("calls.csv"),
                             host("beam", listing, "--from", "JO62QM"))
            rows = self.read("calls.csv").splitlines(keepends=True)
            self.assertEqual(rows[0], zarv.calls_header().encode() + b"\n")
            self.assertEqual(countries.answer_line(b"dl1abc/p\r\n", (52.520833, 13.375)),
                             ("found", rows[2]))
            for line, kind in ((b"  ", "blank"), (b"# DL1ABC", "blank"), ("K1ABC/MM", "maritime"),
                               (b"QQ0QQ", "none"), (b"DL1 ABC", "not a call")):
                self.assertEqual(countries.answer_line(line)[0], kind, line)

            s = countries.enrich_adif(log, self.path("out.adi"), "JO62QM")
            with open(os.path.join(SOURCE, "tests", "data", "log-jo62qm.adi"), "rb") as f:
                self.assertEqual(self.read("out.adi"), f.read())
            self.assertEqual((s.records, s.without_call, s.no_country, s.added["DISTANCE"],
                              s.added["MY_GRIDSQUARE"], s.added["COUNTRY"], s.replaced["CQZ"]),
                             (7, 2, 1, 2, 2, 3, 0))

            s = countries.beam_map(self.path("map.svg"), "JO62QM", call="DL1ABC",
                                   date="2025-12-16")
            self.assertEqual(s, zarv.MapSummary(346, "JO62QM"))
        host("map", "--from", "JO62QM", "--call", "DL1ABC", "--out", self.path("host.svg"))
        self.assertEqual(self.read("map.svg"), self.read("host.svg"))
        self.assertEqual(sorted(os.listdir(self.folder)), ["calls.csv", "calls.txt", "host.svg",
                                                           "map.svg", "out.adi"])

    def test_what_cannot_be_used_raises_its_exception(self):
        bad_log = self.write("bad.adi", b"<CALL:x>DL1ABC <EOR>")
        countries = zarv.Countries(COUNTRIES, LIBRARY)
        closed = zarv.Countries(COUNTRIES, LIBRARY)
        closed.close()
        cases = [
            (lambda: zarv.beam("DL1!", lib=LIBRARY), zarv.NotACallSign, "'DL1!' is not a call"),
            (lambda: countries.resolve("DL1\0ABC"), zarv.NotACallSign, "'DL1\\x00ABC'"),
            (lambda: zarv.locator("JZ62"), zarv.BadInput, "'JZ62' is not a locator"),
            (lambda: zarv.station("91,0"), zarv.BadInput, "'91,0' is not a locator"),
            (lambda: zarv.bearing(LIBRARY, 91, 0, 0, 0), zarv.BadInput, "latitude 91 is outside"),
            (lambda: countries.beam("DL1ABC", "JO62QM", radius=0), zarv.BadInput, "radius"),
            (lambda: zarv.Countries(self.path("none.idx"), LIBRARY).resolve("DL1ABC"),
             zarv.UnusableIndex, "cannot open the index"),
            (lambda: zarv.Countries(SAMPLE, LIBRARY).resolve("DL1ABC"), zarv.UnusableIndex,
             "is not a country index"),
            (lambda: zarv.data_file("../../../../../../etc/passwd"), zarv.BadInput,
             "the data file name '../../../../../../etc/passwd' is not a file name"),
            (lambda: zarv.Index(SAMPLE, LIBRARY, "sometimes"), ValueError, "mode"),
            (lambda: zarv.Index(SAMPLE, LIBRARY).lookup("QF2RS\0X"), ValueError, "NUL"),
            (lambda: countries.enrich_adif(bad_log), zarv.BadInput,
             "record 1 at byte 0: '<CALL:x>DL1ABC <EOR>' is not a field"),
            (lambda: countries.enrich_adif(os.path.join(SOURCE, "tests", "data", "log.adi"),
                                           self.folder), zarv.RunFailed, self.folder),
            (lambda: closed.resolve("DL1ABC"), ValueError, "closed"),
            (lambda: zarv.Countries(COUNTRIES, "/nonexistent/libzarv_dll.so.1"),
             zarv.LibraryError, "cannot load /nonexistent/libzarv_dll.so.1"),
        ]
        for number, (call, kind, message) in enumerate(cases):
            with self.assertRaises(kind, msg=number) as caught:
                call()
            self.assertIn(message, str(caught.exception), number)
        # A run that could not be completed: its index or a file, a ValueError
        # and an OSError both.
        self.assertTrue(issubclass(zarv.RunFailed, zarv.UnusableIndex))
        self.assertTrue(issubclass(zarv.RunFailed, OSError))
        self.assertEqual(sorted(os.listdir(self.folder)), ["bad.adi"])
        countries.close()
        countries.close()  # once only

    def test_a_check_refuses_what_is_no_regular_file_at_once(self):
        # Run apart, so that a check that waits on the FIFO or reads
        # /dev/zero for ever ends with the time given it.
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        script = ("import sys, zarv\n"
                  "try:\n"
                  "    zarv.Index(sys.argv[2], sys.argv[3]).check(sys.argv[1])\n"
                  "except zarv.BadInput as e:\n"
                  "    sys.exit('zarv: %s' % e)\n")
        for given in ("/dev/zero", self.path("fifo"), self.path("folder")):
            done = subprocess.run([sys.executable, "-c", script, given, SAMPLE, LIBRARY],
                                  capture_output=True, timeout=20,
                                  env=dict(os.environ, PYTHONPATH=os.path.join(
                                      SOURCE, "bindings", "python")))
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, "zarv: the input %s is not a regular file\n" % given), given)

    def test_builds_and_checks_tell_through_python_functions(self):
        csv = self.write("calls.csv", b"QA1AA,alpha\nQB2BB,beta\nqc3cc,gamma\n")
        s = zarv.build_index(csv, self.path("calls"), wait=0)
        self.assertEqual(s.keys, 3)
        self.assertTrue(os.path.isfile(self.path(s.data_file)))
        index = self.path("calls.idx")
        with zarv.Index(index, LIBRARY, "snapshot") as found:
            self.assertEqual([found.lookup(k) for k in ("QA1AA", b"QC3CC", "QD4DD")],
                             ["alpha", "gamma", None])
            self.assertEqual(found.path, index)
            expected = self.write("expected.csv", b"QA1AA,alpha\nQB2BB,BETA\nQD4DD,delta\n")
            told = []
            s = found.check(expected, lambda *args: told.append(args))
            self.assertEqual((s.keys, s.wrong), (3, 2))
            self.assertEqual(told, [("QB2BB", "beta", "BETA"), ("QD4DD", None, "delta")])

            def refuse(*_):
                raise KeyError("stop")
            self.assertRaises(KeyError, found.check, expected, refuse)
        bad = self.write("bad.csv", b"QA1AA,alpha\nTOOLONGKEY,x\n")
        with self.assertRaises(zarv.BadInput) as caught:
            zarv.build_index(bad, self.path("bad"))
        self.assertIn("line 2", str(caught.exception))
        s = zarv.build_countries(os.path.join(DATA, "cty.dat"), self.path("countries"),
                                 dxcc_csv=os.path.join(DATA, "cty.csv"))
        self.assertEqual((s.format, s.release, s.countries, s.prefixes, s.keys),
                         ("cty.dat", "VER20230502", 346, 7738, 29108))
        with open(COUNTRIES, "rb") as f:
            self.assertEqual(self.read("countries.idx"), f.read())


# Run in a child interpreter, so that a crash fails the test instead of
# ending the test run: threads use each kind of shared handle (a country
# index, an index, zarv_dll's objects) until another thread closes it, many
# rounds, the close coming at a different moment in each; every call after it
# raises ValueError.
CLOSED_WHILE_IN_USE = r"""
import os, sys, threading, time
import zarv

library, countries, sample = sys.argv[1:4]
uses = {
    "Countries": (lambda: zarv.Countries(countries, library, "snapshot"),
                  lambda c: c.resolve("DL1ABC/P")),
    "Countries live": (lambda: zarv.Countries(countries, library),
                       lambda c: (c.resolve("JA1ABC"), c.key_reads)),
    "Index": (lambda: zarv.Index(sample, library), lambda i: i.lookup("QF2RS")),
    "UoAngle": (lambda: zarv.UoAngle(zarv.load(library)),
                lambda a: a.ewinkel(52.5, 48.9, 13.4, 2.35)),
    "UoQrz": (lambda: zarv.UoQrz(zarv.load(library)), lambda q: q.header(sample)),
}
for name, (make, use) in uses.items():
    for round_ in range(40):
        shared = make()
        started = threading.Barrier(5)
        failures = []

        def work():
            started.wait()
            try:
                while True:
                    use(shared)
            except ValueError as error:
                if "is closed" not in str(error):
                    failures.append(error)
        threads = [threading.Thread(target=work) for _ in range(4)]
        for thread in threads:
            thread.start()
        started.wait()
        time.sleep(round_ % 8 * 0.0005)
        shared.close()
        for thread in threads:
            thread.join()
        if failures:
            sys.exit("%s: %r" % (name, failures[0]))
print("closed while in use:", ", ".join(uses))
"""


class SharedHandles(FolderTest):
    """A handle threads share, closed by one of them."""

    def child(self, script, *args, env=None):
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "bindings", "python"),
                           **(env or {}))
        return subprocess.run([sys.executable, "-c", script, *args], capture_output=True,
                              timeout=600, env=environment)

    def test_a_handle_closed_while_threads_use_it_never_crashes(self):
        done = self.child(CLOSED_WHILE_IN_USE, LIBRARY, COUNTRIES, SAMPLE)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
        self.assertIn(b"closed while in use: Countries,", done.stdout)

    def test_after_close_every_call_raises_value_error(self):
        countries = zarv.Countries(COUNTRIES, LIBRARY)
        index = zarv.Index(SAMPLE, LIBRARY)
        angle = zarv.UoAngle(zarv.load(LIBRARY))
        for handle in (countries, index, angle):
            handle.close()
            handle.close()  # once only
        calls = [lambda: countries.resolve("DL1ABC"), lambda: countries.beam("DL1ABC"),
                 lambda: countries.release(), lambda: countries.every_country(),
                 lambda: countries.key_reads, lambda: countries.path,
                 lambda: countries.answer_line("DL1ABC"),
                 lambda: countries.answer_calls(self.write("calls.txt", b"DL1ABC\n"),
                                                self.path("calls.csv")),
                 lambda: countries.enrich_adif(os.path.join(SOURCE, "tests", "data", "log.adi"),
                                               self.path("out.adi")),
                 lambda: zarv.beam("DL1ABC", countries=countries),
                 lambda: index.lookup("QF2RS"), lambda: index.replaced(),
                 lambda: angle.ewinkel(0, 0, 0, 1)]
        for number, call in enumerate(calls):
            with self.assertRaises(ValueError, msg=number) as caught:
                call()
            self.assertRegex(str(caught.exception), "^(Countries|Index|UoAngle) is closed$")
        self.assertEqual(sorted(os.listdir(self.folder)), ["calls.txt"])

    def test_a_callback_may_close_the_handle_it_is_called_for(self):
        # close() never waits for the calls in progress: the check goes on to
        # its end, and the index is freed as it returns.
        with zarv.Index(SAMPLE, LIBRARY) as index:
            expected = self.write("expected.csv", b"QA1AA,x\nQF2RS,y\nQB2,z\n")
            told = []
            s = index.check(expected, lambda *args: (told.append(args), index.close()))
            self.assertEqual((s.keys, s.wrong, len(told)), (3, 3, 3))
            self.assertRaises(ValueError, index.lookup, "QF2RS")

    def test_a_library_name_longer_than_the_system_takes_is_refused(self):
        # The loader copied a bare name onto its stack: 10 MB overflowed it.
        script = r"""
import sys, zarv
huge = "D" * (10 << 20)
for load in (lambda: zarv.beam("DL1ABC", lib=huge), lambda: zarv.Countries(lib="/" + huge),
             lambda: zarv.load(huge), lambda: zarv.load("/nonexistent/" + huge)):
    try:
        load()
    except zarv.LibraryError as error:
        print(str(error)[:300])
"""
        done = self.child(script)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        lines = done.stdout.decode().splitlines()
        self.assertEqual(len(lines), 4, lines)
        for line, limit in zip(lines, ("a file name (NAME_MAX)", "a path (PATH_MAX)",
                                       "a file name", "a path")):
            self.assertIn("bytes long; this system takes ", line)
            self.assertIn(limit, line)
            self.assertLess(len(line), 300)
        # The station library itself, named by a long ZARV_STATION_LIBRARY
        # (an environment variable holds up to 128 KiB).
        done = self.child("import zarv; zarv.beam('DL1ABC')",
                          env={"ZARV_STATION_LIBRARY": "D" * (100 << 10)})
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"zarv.LibraryError: cannot load the zarv_station library (DDDD",
                      done.stderr)
        self.assertIn(b"this system takes 255 at most for a file name", done.stderr)


class OutputsAndPlaces(FolderTest):
    """Where the whole-file calls write, what they raise for a file they
    cannot read, and the places the functions take from each other."""

    LOG = os.path.join(SOURCE, "tests", "data", "log.adi")

    def test_standard_output_is_python_s_sys_stdout(self):
        listing = self.write("calls.txt", b"DL1ABC\nK1ABC/MM\n")
        with zarv.Countries(COUNTRIES, LIBRARY) as countries:
            runs = [
                lambda out: countries.enrich_adif(self.LOG, out, "JO62QM"),
                lambda out: countries.answer_calls(listing, out, "JO62QM"),
                lambda out: countries.answer_spots(listing, out),
                lambda out: countries.beam_map(out, "JO62QM", date="2025-12-16"),
            ]
            for number, run_ in enumerate(runs):
                into_file = self.path("out-%d" % number)
                expected = run_(into_file)
                with open(into_file, "rb") as f:
                    written = f.read()
                # A text stream without a descriptor, and a file's stream:
                # each gets what the library writes, and the summary is the same.
                caught = io.StringIO()
                with contextlib.redirect_stdout(caught):
                    self.assertEqual(run_("-"), expected, number)
                self.assertEqual(caught.getvalue().encode("utf-8", "surrogateescape"), written,
                                 number)
                with open(self.path("stdout-%d" % number), "w") as f:
                    with contextlib.redirect_stdout(f):
                        print("before")
                        run_("-")
                        print("after")
                self.assertEqual(self.read("stdout-%d" % number),
                                 b"before\n" + written + b"after\n", number)
        self.assertEqual(len(os.listdir(self.folder)), 9)

    def test_a_file_that_cannot_be_opened_raises_an_os_error(self):
        missing = self.path("missing.adi")
        with zarv.Countries(COUNTRIES, LIBRARY) as countries, zarv.Index(SAMPLE, LIBRARY) as index:
            runs = [lambda path: countries.enrich_adif(path, self.path("out.adi")),
                    lambda path: countries.answer_calls(path, self.path("out.csv")),
                    lambda path: countries.answer_spots(path, self.path("out.txt")),
                    lambda path: index.check(path),
                    lambda path: zarv.build_index(path, self.path("built")),
                    lambda path: zarv.build_countries(path, self.path("built"))]
            for number, run_ in enumerate(runs):
                with self.assertRaises(FileNotFoundError, msg=number) as caught:
                    run_(missing)
                error = caught.exception
                self.assertIsInstance(error, zarv.FileNotFound)
                self.assertIsInstance(error, zarv.BadInput)  # as before
                self.assertEqual((error.errno, error.filename), (errno.ENOENT, missing))
                self.assertIn("cannot open", str(error))
                self.assertIn(missing, str(error))
                with self.assertRaises(zarv.UnreadableFile, msg=number) as caught:
                    run_(self.folder)
                self.assertIsInstance(caught.exception, OSError)
                self.assertNotIsInstance(caught.exception, FileNotFoundError)
                self.assertEqual(caught.exception.errno, errno.EISDIR)
            # A file that is there but is no log stays a BadInput only.
            bad = self.write("bad.adi", b"<CALL:x>DL1ABC <EOR>")
            with self.assertRaises(zarv.BadInput) as caught:
                countries.enrich_adif(bad, self.path("out.adi"))
            self.assertNotIsInstance(caught.exception, OSError)
        self.assertEqual(sorted(os.listdir(self.folder)), ["bad.adi"])
        # The command line says so as it did: bad input, exit code 2.
        done = subprocess.run([sys.executable, "-m", "zarv", "--library", LIBRARY, "adif",
                               missing], capture_output=True, timeout=60,
                              env=dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "bindings",
                                                                           "python")))
        host = run("adif", missing)
        self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                         (host[0], b"", host[2].replace("zarv-host:", "zarv:")))

    def test_station_paths_and_beam_take_what_each_other_gives(self):
        start = zarv.station("JO62QM")
        self.assertEqual(zarv.station(start), start)
        self.assertEqual(zarv.station(("jo62qm", 52.5, 13.4)), ("JO62QM", 52.5, 13.4))
        expected = zarv.paths(start[1:], (36.4, 138.38), LIBRARY)
        for frm in (start, "JO62QM", "jo62qm", b"JO62QM", "%r,%r" % start[1:], list(start)):
            self.assertEqual(zarv.paths(frm, "36.4,138.38", LIBRARY), expected, frm)
        self.assertRaises(zarv.BadInput, zarv.paths, "JO6", start)
        self.assertRaises(zarv.BadInput, zarv.paths, ("JO6", 1, 2), start)
        with zarv.Countries(COUNTRIES, LIBRARY, "snapshot") as countries:
            b = zarv.beam("DL1ABC", start, countries=countries)
            self.assertEqual(b[:-1], countries.beam("DL1ABC", "JO62QM")[:-1])  # not key_reads
            self.assertEqual(b[:-1], zarv.beam("DL1ABC", "JO62QM", LIBRARY, COUNTRIES)[:-1])
            self.assertEqual(zarv.country_file_release(countries=countries), "VER20230502")
            self.assertEqual(countries.resolve("DL1ABC").status, "found")  # left open


if __name__ == "__main__":
    unittest.main()
