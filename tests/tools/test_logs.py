"""Lists of calls and ADIF logs through zarv-host: `beam FILE|-` writes CSV
that says what the single-call answer says, `adif` adds the fields a record
lacks and keeps every other byte."""
import csv
import io
import os
import signal
import subprocess
import time

from host_test_support import HOST, FolderTest, LIBRARY, SOURCE, run
from test_countries import CALLS, NO_COUNTRY

DATA = os.path.join(SOURCE, "tests", "data")
LOG = os.path.join(DATA, "log.adi")
LOG_JO62QM = os.path.join(DATA, "log-jo62qm.adi")
# The same, its COUNTRY fields as the country file names the entities.
LOG_JO62QM_FILE_NAMES = os.path.join(DATA, "log-jo62qm-file-names.adi")


def host(*args, stdin=None, env=None):
    """zarv-host: (exit code, stdout bytes, stderr text)."""
    done = subprocess.run([HOST, "--library", LIBRARY, *args], input=stdin,
                          capture_output=True, timeout=300, env=dict(os.environ, **(env or {})))
    return done.returncode, done.stdout, done.stderr.decode()


def single(call):
    """The fields the single-call answer gives, as the CSV names them."""
    code, out, _ = run("beam", call, "--from", "JO62QM")
    if code != 0:
        return {}
    lines = out.splitlines()
    head, rest = lines[0].split(": ", 1)
    name, rest = rest.split(" (", 1)
    prefix, rest = rest.split("), ", 1)
    continent, cq, itu = rest.split(", ")
    dxcc, utc = lines[1][len("dxcc: "):].rsplit(", ", 1)
    place, grid = lines[2][len("position: "):].split(" (")
    short = lines[3][len("short path: "):].split(" degrees, ")
    long = lines[4][len("long path: "):].split(" degrees, ")
    return {"call": head, "entity": name, "prefix": prefix, "dxcc": dxcc.split()[0],
            "continent": continent, "cq": cq[3:], "itu": itu[4:], "utc": utc[3:],
            "lat": place.split(",")[0], "lon": place.split(",")[1], "locator": grid[:-1],
            "short_bearing": short[0], "short_km": short[1][:-3],
            "long_bearing": long[0], "long_km": long[1][:-3]}


class CallLists(FolderTest):
    def test_each_row_says_what_the_single_call_answer_says(self):
        calls = [c[0] for c in CALLS] + [c[0] for c in NO_COUNTRY]
        text = ("# calls heard\n\n" + "\n".join(calls) + "\r\nRД3MAS\nDL1ABC-9\n").encode()
        code, out, err = host("beam", "-", "--from", "JO62QM", stdin=text)
        self.assertEqual(code, 0)
        self.assertEqual(err, "zarv-host: %d calls: %d with a country, %d without, 2 not calls\n"
                         % (len(calls) + 2, len(CALLS), len(NO_COUNTRY)))
        rows = list(csv.DictReader(io.StringIO(out.decode())))
        self.assertEqual(len(rows), len(calls) + 2)
        for call, row in zip(calls, rows):
            expected = dict(single(call), status="found")
            if len(expected) == 1:  # no country: the call, the rest empty, and why
                expected = dict({k: "" for k in row}, call=call.upper(), status=row["status"])
                self.assertIn(row["status"], ("no country", "maritime mobile",
                                              "aeronautical mobile"), call)
            self.assertEqual(row, expected, call)
        self.assertEqual(rows[-2]["call"], "R\\xD0\\x943MAS")
        self.assertEqual(rows[-1]["entity"], "not a call sign: letters, digits and '/'")

    def test_a_file_without_a_station_and_a_list_of_nothing_but_mistakes(self):
        listing = self.write("calls.txt", b"DL1ABC\nDL1ABC/P\n")
        code, out, err = host("beam", listing)
        self.assertEqual(out.splitlines()[1], b"DL1ABC,Fed. Rep. of Germany,DL,230,EU,14,28,+1,"
                                              b"51.00,10.00,JO51AA,,,,,found")
        bad = self.write("bad.txt", b"DL1 ABC\n\xff\xfe\n")
        code, out, err = host("beam", bad)
        self.assertEqual(code, 2)
        code, out, err = host("beam", "-", stdin=b"")
        self.assertEqual((code, out), (0, b"call,entity,prefix,dxcc,continent,cq,itu,utc,lat,lon,"
                                          b"locator,short_bearing,short_km,long_bearing,long_km,"
                                          b"status\n"))

    def test_every_whole_call_of_the_file_answers_as_the_file_lists_it(self):
        from test_countries import whole_calls_of
        listed = whole_calls_of(os.path.join(SOURCE, "data", "cty.dat"))
        code, out, _ = host("beam", "-", stdin="\n".join(listed).encode())
        self.assertEqual(code, 0)
        differ = []
        for row in list(csv.reader(io.StringIO(out.decode("latin-1"))))[1:]:
            got = "%s (%s), %s, CQ %s, ITU %s\n%s,%s" % (row[1], row[2], row[4], row[5],
                                                         row[6], row[8], row[9])
            if got != listed[row[0]]:
                differ.append((row[0], got, listed[row[0]]))
        self.assertEqual(len(differ), 0, differ[:5])


class AdifLogs(FolderTest):
    def test_the_fields_a_record_lacks_and_every_other_byte_as_it_was(self):
        with open(LOG_JO62QM, "rb") as f:
            expected = f.read()
        code, out, err = host("adif", LOG, "--from", "JO62QM")
        self.assertEqual((code, out), (0, expected))
        self.assertEqual(err, "zarv-host: 7 records; added COUNTRY 3, DXCC 3, CQZ 3, ITUZ 3, "
                              "CONT 3, DISTANCE 2, MY_GRIDSQUARE 2; 2 without a call sign, 1 with "
                              "no country\n")
        # Nothing left to add: the log comes back byte for byte.
        code, out, err = host("adif", LOG_JO62QM, "--from", "JO62QM")
        self.assertEqual((code, out), (0, expected))

    def test_country_names_of_the_country_file(self):
        with open(LOG_JO62QM_FILE_NAMES, "rb") as f:
            expected = f.read()
        code, out, err = host("adif", LOG, "--from", "JO62QM", "--country-names", "file")
        self.assertEqual((code, out), (0, expected))
        # Each log enriched with either names, enriched again with the other:
        # COUNTRY is compared by entity, so nothing is added or contradicted.
        for log, names in ((LOG_JO62QM_FILE_NAMES, "adif"), (LOG_JO62QM, "file")):
            with open(log, "rb") as f:
                enriched = f.read()
            code, out, err = host("adif", log, "--from", "JO62QM", "--country-names", names)
            self.assertEqual((code, out), (0, enriched), names)
            self.assertNotIn("otherwise than the country file", err)
        code, out, err = host("adif", LOG, "--country-names", "adi")
        self.assertEqual((code, out), (2, b""))
        self.assertIn("--country-names is adif or file, not 'adi'", err)

    def test_the_station_from_each_record_and_overwrite(self):
        log = self.write("log.adi", b"<EOH>\n<CALL:6>DL1ABC <MY_GRIDSQUARE:6>JO62QM <EOR>\n"
                                    b"<CALL:6>DL1ABC <EOR>\n"
                                    b"<CALL:6>JA1ABC <COUNTRY:3>Foo <cqz:2:N>99 <EOR>\n")
        code, out, err = host("adif", log, "--overwrite", "--country-distance")
        self.assertEqual(out, b"<EOH>\n<CALL:6>DL1ABC <MY_GRIDSQUARE:6>JO62QM <COUNTRY:27>FEDERAL "
                              b"REPUBLIC OF GERMANY <DXCC:3>230 <CQZ:2>14 <ITUZ:2>28 <CONT:2>EU "
                              b"<DISTANCE:3>287 <EOR>\n"
                              b"<CALL:6>DL1ABC <COUNTRY:27>FEDERAL REPUBLIC OF GERMANY <DXCC:3>230 "
                              b"<CQZ:2>14 <ITUZ:2>28 <CONT:2>EU <EOR>\n"
                              b"<CALL:6>JA1ABC <COUNTRY:5>JAPAN <cqz:2:N>25 <DXCC:3>339 "
                              b"<ITUZ:2>45 <CONT:2>AS <EOR>\n")
        self.assertIn("added COUNTRY 2 (1 replaced), DXCC 3, CQZ 2 (1 replaced), ITUZ 3, CONT 3, "
                      "DISTANCE 1;", err)

    def test_the_output_file_is_new_or_untouched(self):
        out = self.write("out.adi", b"an earlier output\n")
        code, stdout, err = host("adif", LOG, "--from", "JO62QM", "--out", out)
        self.assertEqual((code, stdout), (0, b""))
        with open(LOG_JO62QM, "rb") as f:
            self.assertEqual(self.read("out.adi"), f.read())
        self.assertEqual(sorted(os.listdir(self.folder)), ["out.adi"])
        code, stdout, err = host("adif", out, "--out", out)
        self.assertEqual((code, stdout), (2, b""))
        self.assertIn("--out names the log itself", err)

    def test_a_record_that_cannot_be_read(self):
        cases = [(b"<CALL:6>DL1ABC <EOR>\r\n<CALL:30>DL1ABC <EOR>", "record 2 at byte 22: the "
                  "field CALL runs past the end of the log"),
                 (b"<CALL:6>DL1ABC <EOR>\r\n<CALL:9>DL1ABC <EOR>", "record 2 at byte 22: no <EOR> "
                  "ends it"),
                 (b"<CALL:6>DL1ABC <EOR>\n<CALL:6>DL1ABC", "record 2 at byte 21: no <EOR> ends it"),
                 (b"<CALL:x>DL1ABC <EOR>", "record 1 at byte 0: '<CALL:x>DL1ABC <EOR>' is not a "
                  "field <NAME:LENGTH>"),
                 (b"hdr <EOH><CALL>DL1ABC <EOR>", "record 1 at byte 9: <CALL> has no length and "
                  "is not <EOR>")]
        out = self.write("out.adi", b"an earlier output\n")
        for log, message in cases:
            source = self.write("bad.adi", log)
            code, stdout, err = host("adif", source, "--out", out)
            self.assertEqual((code, stdout, err),
                             (2, b"", "zarv-host: %s: %s\n" % (source, message)))
            self.assertEqual(self.read("out.adi"), b"an earlier output\n")
        self.assertEqual(sorted(os.listdir(self.folder)), ["bad.adi", "out.adi"])


class Summaries(FolderTest):
    def test_a_summary_says_one_of_each_as_one_and_more_as_many(self):
        spot = b"DX de W3LPL:     14025.0  DL1ABC       cq cq                          1234Z\n"
        contradicted = b"<CALL:6>HB9BOS<COUNTRY:7>Germany<EOR>\n"
        cases = [
            (("beam", "-"), b"DL1ABC\n",
             "1 call: 1 with a country, 0 without, 0 not calls"),
            (("beam", "-"), b"DL1ABC\nQ1ABC\nDL1 ABC\n",
             "3 calls: 1 with a country, 1 without, 1 not a call"),
            (("beam", "-"), b"DL1ABC\nDL1 ABC\nDL2 ABC\n",
             "3 calls: 1 with a country, 0 without, 2 not calls"),
            (("adif", "-"), contradicted,
             "1 record; added COUNTRY 0, DXCC 1, CQZ 1, ITUZ 1, CONT 1, DISTANCE 0; 0 without a "
             "call sign, 0 with no country; 1 field of the log says otherwise than the country "
             "file (--report FILE lists them)"),
            (("adif", "-"), contradicted + b"<CALL:6>HB9BOS<COUNTRY:7>Germany<DXCC:3>230<EOR>\n",
             "2 records; added COUNTRY 0, DXCC 1, CQZ 2, ITUZ 2, CONT 2, DISTANCE 0; 0 without a "
             "call sign, 0 with no country; 3 fields of the log say otherwise than the country "
             "file (--report FILE lists them)"),
            (("spots", "-"), spot, "1 line: 1 spot, 1 with a country"),
            (("spots", "-"), spot + b"hello\n", "2 lines: 1 spot, 1 with a country"),
        ]
        for args, stdin, summary in cases:
            code, _, err = host(*args, stdin=stdin)
            self.assertEqual(code, 0, args)
            self.assertEqual(err, "zarv-host: %s\n" % summary, args)


class Stopped(FolderTest):
    """A run told to stop: zarv-host ends by the signal, as a program does,
    without a word, and leaves no file it had begun."""

    def test_a_log_stopped_while_its_output_is_written(self):
        # The signal comes just before the first fsync: the new file is
        # written beside its name and not yet in place.
        out = self.write("out.adi", b"an earlier output\n")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            stop = {"LD_PRELOAD": os.environ["ZARV_FILE_FAULTS"], "ZARV_STOP_AT": "1",
                    "ZARV_STOP_SIGNAL": str(int(number))}
            code, stdout, err = host("adif", LOG, "--from", "JO62QM", "--out", out, env=stop)
            self.assertEqual((code, stdout, err), (-number, b"", ""), number)
            self.assertEqual(sorted(os.listdir(self.folder)), ["out.adi"])
            self.assertEqual(self.read("out.adi"), b"an earlier output\n")

    def test_a_list_stopped_while_the_library_reads_it(self):
        read = {"x86_64": 0, "aarch64": 63, "i686": 3, "armv7l": 3}.get(os.uname().machine)
        if read is None:
            self.skipTest("the read system call's number on %s is not known here"
                          % os.uname().machine)
        with subprocess.Popen([HOST, "--library", LIBRARY, "beam", "-", "--from", "JO62QM"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as program:
            program.stdin.write(b"DL1ABC\n")
            program.stdin.flush()
            # Stopped once the library waits for the rest of the list on
            # standard input.
            for _ in range(6000):
                with open("/proc/%d/syscall" % program.pid) as f:
                    if f.read().split()[:2] == [str(read), "0x0"]:
                        break
                time.sleep(0.01)
            else:
                self.fail("zarv-host never read standard input")
            program.send_signal(signal.SIGINT)
            out, err = program.communicate(timeout=60)
            # The answers so far went out as they were made; the stop ends the
            # run by the signal, without a word.
            lines = out.splitlines()
            self.assertEqual((program.returncode, len(lines), err), (-signal.SIGINT, 2, b""))
            self.assertTrue(lines[1].startswith(b"DL1ABC,Fed. Rep. of Germany,"))


if __name__ == "__main__":
    import unittest
    unittest.main()
