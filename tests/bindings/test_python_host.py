"""The Python package (bindings/python), run from the sources over the built
zarv_station library: its classes and functions answer as the library does
(and as zarv-host does over it) and raise Python's exceptions; python -m zarv
runs zarv-host."""
import contextlib
import errno
import io
import math
import os
import signal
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


def host_message(err):
    """zarv-host's message without its name: what the package raises."""
    return err[len("zarv-host: "):].rstrip("\n")


def beam_text(b):
    """A zarv.beam answer in the lines zarv-host's beam prints."""
    call, c = b.call, b.country
    if c is None:
        return "%s: %s\n" % (call, {"maritime": "maritime mobile, no country",
                                    "aeronautical": "aeronautical mobile, no country"}.get(
                                        b.status, "no country"))
    text = "%s: %s (%s), %s, CQ %d, ITU %d\n" % (call, c.name, c.primary, c.continent,
                                                 c.cq_zone, c.itu_zone)
    text += "dxcc: %s %s (%s), %s\n" % ("-" if c.dxcc is None else c.dxcc, c.dxcc_name,
                                        c.dxcc_prefix, zarv.utc_text(c.utc_offset))
    text += "position: %.2f,%.2f (%s)\n" % (c.latitude, c.longitude, b.locator)
    for name, path in (("short", b.short_path), ("long", b.long_path)):
        if path is not None:
            text += "%s path: %s degrees, %.0f km\n" % (name, zarv.bearing_text(path.bearing),
                                                        path.distance)
    return text


class PythonFunctions(FolderTest):
    """The package's functions over the built library answer as zarv-host
    does over it: the same figures, the same answers, the same messages."""

    def test_bearing_gives_zarv_host_s_figures(self):
        for points in (("52.52", "13.405", "48.8566", "2.3522"), ("0", "0", "0", "-90"),
                       ("50", "10", "10", "10"), ("-81.6", "0", "81.6", "180")):
            e, distance, heading, from_terms = zarv.bearing(LIBRARY, *map(float, points))
            self.assertEqual((0, "central angle:      %.9f rad\n"
                                 "distance:           %.3f km (radius 6371 km)\n"
                                 "bearing:            %.3f degrees\n"
                                 "bearing from terms: %.3f degrees\n"
                              % (e, distance, heading, from_terms), ""),
                             run("bearing", *points), points)

    def test_numbers_and_places_zarv_host_refuses_are_refused(self):
        for text in ("inf", "nan", "x", "1e", " 1", "0x10", "1_0", "\uff11"):
            self.assertEqual(run("bearing", text, "0", "0", "0")[0], 2, text)
            self.assertRaises(zarv.BadInput, zarv.number, text)
        for points, radius in (((91, 0, 0, 0), 6371), ((0, 0, -90.5, 0), 6371),
                               ((0, 0, 0, 0), -3), ((1, 2, 3, 4), 1000001)):
            self.assertRaises(zarv.BadInput, zarv.bearing, LIBRARY, *points, radius)
        # Positions south and west typed the usual way, letters and digits of
        # other scripts and widths, numbers beyond a line: taken or refused
        # as zarv-host takes or refuses them, and the same locator.
        for text in ("-33.9,18.4", "52.52,13.405", "JO62QM", "jo62", "JO62QM38", "0,-540.5",
                     "\u00dfA12", "\u0131o62qm", "IO91\u0131", "\uff11\uff12,\uff15",
                     "\uff2a\uff2f62", "0." + "0" * 300 + "1,5", "1" * 300 + ",5", "91,0",
                     "JO62Q", "JZ62", "x,1"):
            code, out, _ = run("locator", text)
            if code == 0:
                found = zarv.locator(text)
                expected = ("%s: %s\n" % (text, found) if "," in text else
                            "%s: %.6f,%.6f\n" % ((zarv.station(text)[0],) + found))
                self.assertEqual(out, expected, text)
            else:
                self.assertEqual(code, 2, text)
                self.assertRaises(zarv.BadInput, zarv.station, text)

    def test_beam_gives_zarv_host_s_answer(self):
        lib = zarv.load(LIBRARY)
        with zarv.Countries(COUNTRIES, lib) as countries:
            for call in [c[0] for c in CALLS] + [c[0] for c in NO_COUNTRY]:
                for frm in (None, "JO62QM", "jo62qm", "-33.9,18.4"):
                    words = ["beam", call] + (["--from", frm] if frm else [])
                    self.assertEqual((1 if countries.resolve(call).country is None else 0,
                                      beam_text(zarv.beam(call, frm, countries=countries)), ""),
                                     run(*words), words)
            for args, short, long in PATHS:
                start, radius = zarv.station(args[1]), float(dict(zip(args, args[1:])).get(
                    "--radius", 6371))
                b = zarv.beam("DL1ABC", start, countries=countries, radius=radius)
                self.assertEqual(beam_text(b), run("beam", "DL1ABC", *args)[1], args)
            for args in BAD_BEAMS:
                code, _, err = run("beam", *args)
                self.assertEqual(code, 2, args)
                frm = args[2] if len(args) > 2 else None
                radius = float(args[4]) if len(args) > 4 else 6371
                with self.assertRaises(ValueError, msg=args) as caught:
                    zarv.beam(args[0], frm, countries=countries, radius=radius)
                self.assertEqual(str(caught.exception), host_message(err), args)

    def test_lookup_gives_zarv_host_s_answer(self):
        for call in ("QA1AA", "QK0XYZ", "QF2RS", "QX0"):
            code, out, _ = run("lookup", call)
            found = zarv.lookup(None, call, SAMPLE)
            self.assertEqual((code, out), (0, "%s: %s\n" % (call, found)) if found is not None
                             else (1, "%s: not found\n" % call))

    def test_a_damaged_index_gets_zarv_host_s_message(self):
        for index, data, _ in damaged_indexes():
            self.write("calls.dat", data)
            index = self.write("calls.idx", index)
            for call in ("QB2", "QA1"):
                code, out, err = run("lookup", call, "--index", index)
                if code == 3:
                    with self.assertRaises(zarv.UnusableIndex, msg=index) as caught:
                        zarv.lookup(LIBRARY, call, index)
                    self.assertEqual(str(caught.exception), host_message(err), index)
                else:
                    self.assertEqual(call, "QA1", index)
                    self.assertEqual(zarv.lookup(LIBRARY, call, index),
                                     out.split(": ", 1)[1][:-1] if code == 0 else None, index)

    def test_country_indexes_that_cannot_be_used_get_zarv_host_s_message(self):
        # Country rows zarv-host calls damaged, and an index of no countries.
        indexes = [SAMPLE]
        for number, place in enumerate(("nan,10.00", "inf,0", "1_0,2_0", "51.0 x,10",
                                        "51.0,1e3")):
            rows = self.write("rows%d.csv" % number, (
                "!CTY2,\n#000A,Alpha\n#000B,\n#000C,%s\n#000D,AA,EU,1,-1.0\n#000E,000\n"
                "AA,------- 0001428\n" % place).encode())
            self.assertEqual(run("build", rows, self.path("rows%d" % number))[0], 0)
            indexes.append(self.path("rows%d.idx" % number))
        for index in indexes:
            code, out, err = run("beam", "AA1", "--countries", index)
            self.assertEqual((code, out), (3, ""), index)
            with self.assertRaises(zarv.UnusableIndex, msg=index) as caught:
                zarv.Countries(index, LIBRARY).resolve("AA1")
            self.assertEqual(str(caught.exception), host_message(err), index)

    def test_numbers_beyond_32_bits_are_refused_not_wrapped(self):
        with zarv.UoQrz(zarv.load(LIBRARY)) as qrz:
            for call in (lambda: qrz.key(SAMPLE, 6, 2 ** 31 + 48),
                         lambda: qrz.key(SAMPLE, 2 ** 32 + 6, 48),
                         lambda: qrz.value(SAMPLE, -2 ** 31 - 1)):
                self.assertRaises(OverflowError, call)
            self.assertEqual(qrz.key(SAMPLE, 6, 48), (b"QA1AA", 54))

    def test_the_beam_and_locator_functions(self):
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
        self.assertEqual(zarv.lookup(lib, "QF2RS", SAMPLE), "47.498,19.040")
        # A NUL would end the text there: QF2RS's value for "QF2RS\0GARBAGE".
        self.assertRaises(ValueError, zarv.lookup, lib, "QF2RS\0GARBAGE", SAMPLE)
        self.assertRaises(ValueError, zarv.Index(SAMPLE, lib).lookup, "QF2RS\0GARBAGE")
        self.assertRaises(ValueError, zarv.locator, "\uff11\uff12,\uff15")
        self.assertRaises(ValueError, zarv.locator, "JZ62")
        # The same key reads as zarv-host: the same searches.
        for call, _, _, _, _ in CALLS:
            out = run("beam", call, "--count")[1]
            self.assertEqual(zarv.beam(call, lib=lib).key_reads,
                             int(out.splitlines()[-1].split(": ")[1]), call)

    def test_every_whole_call_of_the_file_answers_as_the_file_lists_it(self):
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

    def test_a_library_that_cannot_be_found_is_named_clearly(self):
        # zarv_dll, given either way: the station's message, as zarv-host's.
        missing = "/nonexistent/libzarv_dll.so.1"
        code, out, err = run("--library", missing, "bearing", "1", "2", "3", "4")
        self.assertEqual((code, out), (3, ""))
        self.assertIn("cannot load " + missing, err)
        script = "import zarv; zarv.bearing(None, 1, 2, 3, 4)"
        for env in ({"ZARV_DLL_LIBRARY": missing}, {}):
            done = child(script if env else script.replace("None", repr(missing)), env=env)
            self.assertEqual(done.returncode, 1, env)
            self.assertIn(b"zarv.LibraryError: " + host_message(err).encode(), done.stderr, env)
        # The station library itself.
        station = "/nonexistent/libzarv_station.so.1"
        done = child(script, env={"ZARV_STATION_LIBRARY": station})
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"zarv.LibraryError: cannot load the zarv_station library (%s:"
                      % station.encode(), done.stderr)


def child(script, *args, env=None, timeout=600):
    """A Python program run apart over the package in the sources."""
    environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "bindings", "python"),
                       **(env or {}))
    return subprocess.run([sys.executable, "-c", script, *args], capture_output=True,
                          timeout=timeout, env=environment)


class CommandLine(FolderTest):
    """python -m zarv is zarv-host: the program ZARV_HOST names here (a wheel
    runs its own, tests/bindings/check_wheel.sh), with the words, streams,
    exit status and signals of the caller."""

    def python(self, *args, env=None, **kwargs):
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "bindings", "python"),
                           **(env or {}))
        return subprocess.run([sys.executable, "-m", "zarv", *args], capture_output=True,
                              timeout=60, env=environment, **kwargs)

    def test_words_streams_and_exit_codes_pass_through(self):
        for args, stdin in ((["beam", "DL1ABC", "--from", "JO62QM"], b""),
                            (["beam", "-", "--from", "-33.9,18.4"], b"DL1ABC\nQ1ABC\nDL1 ABC\n"),
                            (["beam", "Q1ABC"], b""), (["locator", "JO6"], b""),
                            (["lookup", "QA1", "--index", self.path("none.idx")], b""),
                            (["--bogus"], b""), (["--version"], b"")):
            host = subprocess.run([HOST, "--library", LIBRARY, *args], input=stdin,
                                  capture_output=True, timeout=60)
            done = self.python("--library", LIBRARY, *args, input=stdin)
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             (host.returncode, host.stdout, host.stderr), args)
        self.assertEqual([self.python("--library", LIBRARY, *args).returncode
                          for args in (["beam", "Q1ABC"], ["locator", "JO6"],
                                       ["lookup", "QA1", "--index", self.path("none.idx")])],
                         [1, 2, 3])

    def test_a_stop_ends_it_by_the_signal(self):
        # python -m zarv becomes zarv-host: a SIGINT while it waits for the
        # rest of a list ends it by the signal, without a word.
        for number in (signal.SIGINT, signal.SIGTERM):
            with subprocess.Popen([sys.executable, "-m", "zarv", "--library", LIBRARY, "beam",
                                   "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE,
                                  env=dict(os.environ, PYTHONPATH=os.path.join(
                                      SOURCE, "bindings", "python"))) as program:
                program.stdin.write(b"DL1ABC\n")
                program.stdin.flush()
                self.assertTrue(program.stdout.readline().startswith(b"call,"))
                self.assertTrue(program.stdout.readline().startswith(b"DL1ABC,"))
                program.send_signal(number)
                out, err = program.communicate(timeout=60)
                self.assertEqual((program.returncode, out, err), (-number, b"", b""), number)

    def test_zarv_host_is_found_on_path_and_never_is_this_package(self):
        # A console script of the package (as pip installs one from the
        # sources) first on PATH is passed over for the program after it.
        scripts = os.path.join(self.folder, "scripts")
        os.mkdir(scripts)
        with open(os.path.join(scripts, "zarv-host"), "w") as f:
            f.write("#!%s\nimport sys\nfrom zarv.__main__ import main\nsys.exit(main())\n"
                    % sys.executable)
        os.chmod(os.path.join(scripts, "zarv-host"), 0o755)
        path = os.pathsep.join((scripts, os.path.dirname(HOST), os.environ["PATH"]))
        expected = run("lookup", "QF2RS")
        for command in ([sys.executable, "-m", "zarv"], [os.path.join(scripts, "zarv-host")]):
            done = subprocess.run(command + ["--library", LIBRARY, "lookup", "QF2RS"],
                                  capture_output=True, timeout=60,
                                  env=dict(os.environ, PATH=path, ZARV_HOST="",
                                           PYTHONPATH=os.path.join(SOURCE, "bindings",
                                                                   "python")))
            self.assertEqual((done.returncode, done.stdout.decode(), done.stderr.decode()),
                             expected, command)

    def test_no_zarv_host_is_said_with_exit_code_3(self):
        done = self.python("beam", "DL1ABC", env={"ZARV_HOST": "", "PATH": self.folder})
        self.assertEqual((done.returncode, done.stdout), (3, b""))
        self.assertEqual(done.stderr, b"zarv: no zarv-host to run: this package holds none (a "
                                      b"wheel of a release archive does), ZARV_HOST names none,"
                                      b" and there is none on PATH\n")
        done = self.python("beam", "DL1ABC", env={"ZARV_HOST": self.path("none")})
        self.assertEqual((done.returncode, done.stdout), (3, b""))
        self.assertEqual(done.stderr, b"zarv: cannot run %s: No such file or directory\n"
                         % self.path("none").encode())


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

    def test_a_spot_read_as_data(self):
        with zarv.Countries(COUNTRIES, LIBRARY) as countries:
            s = countries.parse_spot("   14222.0  9L5M   04-Dec-2023 1655Z  TNX  <EB1DJ>\a\r\n",
                                     frm="JO62QM")
            self.assertEqual((s.status, s.spotter, s.spotter_continent, s.frequency_khz, s.band,
                              s.mode, s.call, s.country.name, round(s.short.bearing), s.time,
                              s.date, s.comment),
                             ("found", "EB1DJ", "EU", 14222.0, "20m", "SSB", "9L5M",
                              "Sierra Leone", 216, "1655Z", "04-Dec-2023", "TNX"))
            self.assertEqual(countries.parse_spot(b"DX de K1TTT: 14025.0 TEST cq 1200Z").status,
                             "not a call")
            self.assertIsNone(countries.parse_spot("DX de K1TTT: 14025.0 DL1ABC no time"))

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
            countries.enrich_adif(log, self.path("out.adi"), "JO62QM", country_names="file")
            with open(os.path.join(SOURCE, "tests", "data", "log-jo62qm-file-names.adi"),
                      "rb") as f:
                self.assertEqual(self.read("out.adi"), f.read())
            with self.assertRaises(zarv.BadInput):
                countries.enrich_adif(log, self.path("out.adi"), country_names="names")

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

    def test_a_handle_closed_while_threads_use_it_never_crashes(self):
        done = child(CLOSED_WHILE_IN_USE, LIBRARY, COUNTRIES, SAMPLE)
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
        done = child(script)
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
        done = child("import zarv; zarv.beam('DL1ABC')",
                          env={"ZARV_STATION_LIBRARY": "D" * (100 << 10)})
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"zarv.LibraryError: cannot load the zarv_station library (DDDD",
                      done.stderr)
        self.assertIn(b"this system takes 255 at most for a file name", done.stderr)


class SpotsFiltered(FolderTest):
    def test_answer_spots_takes_the_filters(self):
        text = self.write("cluster.txt",
                          b"DX de W3LPL:     14025.0  JA1ABC       cq                1159Z\n"
                          b"DX de W3LPL:      7010.0  JA2ABC       cq                1200Z\n"
                          b"DX de K1TTT:      7011.0  JA2ABC       cq                1201Z\n"
                          b"DX de DL1ABC:     7012.0  JA3ABC       cq                1202Z\n")
        with zarv.Countries(COUNTRIES, LIBRARY) as countries:
            countries.answer_spots(text, self.path("all.txt"))
            countries.answer_spots(text, self.path("some.txt"), bands="40m",
                                   spotter_continents="NA", dupe_minutes=10)
            with self.assertRaisesRegex(zarv.BadInput, "no band"):
                countries.answer_spots(text, self.path("none.txt"), bands="11m")
        self.assertEqual(len(self.read("all.txt").splitlines()), 4)
        # 40 m, a spotter in North America, the repeat within ten minutes once.
        some = self.read("some.txt").splitlines()
        self.assertEqual(len(some), 1, some)
        self.assertIn(b"JA2ABC", some[0])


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
