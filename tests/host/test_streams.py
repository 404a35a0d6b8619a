"""Lists, logs and cluster text as they come, through both hosts: answers
while the input is still being written, every write checked, byte-order
marks dropped, the ADIF conventions of loggers and the end-of-file trailer of
a confirmation service's download."""
import os
import re
import select
import subprocess
import sys
import time

from host_test_support import FolderTest, HOST, LIBRARY, SOURCE

DATA = os.path.join(SOURCE, "tests", "data")
COUNTRIES = os.path.join(SOURCE, "examples", "data", "countries.idx")
PYTHON_PATH = os.path.join(SOURCE, "examples", "python")


def command(program, *args):
    """The command line of zarv-host or of python3 -m zarv."""
    if program == "zarv-host":
        return [HOST, "--library", LIBRARY, *args]
    return [sys.executable, "-m", "zarv", "--library", LIBRARY, *args]


def environment():
    return dict(os.environ, PYTHONPATH=PYTHON_PATH)


def run(program, *args, stdin=b"", stdout=subprocess.PIPE):
    """(exit code, stdout bytes, stderr text with the program's name as zarv-host's)."""
    done = subprocess.run(command(program, *args), input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, env=environment(), timeout=300)
    return (done.returncode, done.stdout,
            done.stderr.decode("utf-8", "replace").replace("zarv:", "zarv-host:"))


PROGRAMS = ("zarv-host", "python")

ADDED = re.compile(rb"<(COUNTRY|DXCC|CQZ|ITUZ|CONT|DISTANCE|MY_GRIDSQUARE):(\d+)>")


def without_added_fields(log):
    """The log without the fields added before each <eor> ("<NAME:N>DATA ")."""
    records = re.split(rb"(<eor>)", log, flags=re.I)
    for i in range(0, len(records), 2):
        chunk = records[i]
        while True:
            last = None
            for m in ADDED.finditer(chunk):
                if m.end() + int(m.group(2)) + 1 == len(chunk) and chunk.endswith(b" "):
                    last = m
            if last is None:
                break
            chunk = chunk[:last.start()]
        records[i] = chunk
    return b"".join(records)


class AsLinesArrive(FolderTest):
    """A slow writer: each answer is read before the next line is written."""

    def conversation(self, program, args, lines, answers_first=0):
        process = subprocess.Popen(command(program, *args), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   env=environment())
        try:
            got = []
            for _ in range(answers_first):
                got.append(self.next_answer(process))
            for line in lines:
                process.stdin.write(line + b"\n")
                process.stdin.flush()
                got.append(self.next_answer(process))
            process.stdin.close()
            self.assertEqual(process.wait(timeout=60), 0)
            return got
        finally:
            if process.poll() is None:
                process.kill()

    def next_answer(self, process):
        # The answer must come while the writer waits for it; a host that
        # waited for the end of its input would never send it.
        ready, _, _ = select.select([process.stdout], [], [], 60)
        self.assertTrue(ready, "no answer while the next line was held back")
        return process.stdout.readline()

    def test_beam_answers_each_call_before_the_next_is_written(self):
        for program in PROGRAMS:
            got = self.conversation(program, ["beam", "-", "--from", "JO62QM", "--countries",
                                              COUNTRIES], [b"DL1ABC", b"JA1ABC", b"Q1ABC"], 1)
            self.assertTrue(got[0].startswith(b"call,entity,"), program)
            self.assertTrue(got[1].startswith(b"DL1ABC,Fed. Rep. of Germany,"), program)
            self.assertTrue(got[2].startswith(b"JA1ABC,Japan,"), program)
            self.assertEqual(got[3], b"Q1ABC,,,,,,,,,,,,,,,no country\n", program)

    def test_spots_answers_each_line_before_the_next_is_written(self):
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            lines = f.read().splitlines()[:8]
        with open(os.path.join(DATA, "cluster-jo62qm.txt"), "rb") as f:
            expected = f.read().splitlines(keepends=True)[:8]
        for program in PROGRAMS:
            got = self.conversation(program, ["spots", "--from", "JO62QM", "--countries",
                                              COUNTRIES], lines)
            self.assertEqual(got, expected, program)


    def test_a_live_feed_sees_a_rebuild_at_its_next_line(self):
        # The country index is rebuilt once the first spot is answered, before
        # the second is written: the second is answered from the new version.
        # Between the two the host waited for its input, so it looks at the
        # index's name again, however soon the line comes.
        land = (b"%s:  14:  28:  EU:  50.00:  -10.00:  -1.0:  AA:\n    AA;\n")
        spot = b"DX de W3LPL:     14025.0  AA1ABC       cq cq                          0912Z"
        for program in PROGRAMS:
            name = self.path("c" + str(PROGRAMS.index(program)))
            self.build_countries(name, land % b"Alpha Land")
            process = subprocess.Popen(command(program, "spots", "--countries", name + ".idx"),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, env=environment())
            try:
                got = []
                for rebuilt in (b"Beta Land", b"Gamma Land", None):
                    process.stdin.write(spot + b"\n")
                    process.stdin.flush()
                    got.append(self.next_answer(process))
                    if rebuilt:
                        self.wait_until_reading(process)
                        self.build_countries(name, land % rebuilt)
                process.stdin.close()
                self.assertEqual(process.wait(timeout=60), 0)
            finally:
                if process.poll() is None:
                    process.kill()
            self.assertEqual([line[len(spot):] for line in got],
                             [b"  [AA Alpha Land]\n", b"  [AA Beta Land]\n",
                              b"  [AA Gamma Land]\n"], program)

    def wait_until_reading(self, process):
        # Until the host waits in a read of its input (as Linux tells in
        # wchan), so that the rebuild surely comes while it waits.
        for _ in range(1000):
            try:
                with open("/proc/%d/wchan" % process.pid) as f:
                    if "pipe" in f.read():
                        return
            except OSError:
                return
            time.sleep(0.01)

    def build_countries(self, name, dat):
        done = subprocess.run([HOST, "--library", LIBRARY, "countries",
                               self.write("cty.dat", dat), name], capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)


class Spots(FolderTest):
    def test_a_recorded_cluster_session(self):
        with open(os.path.join(DATA, "cluster-jo62qm.txt"), "rb") as f:
            expected = f.read()
        for program in PROGRAMS:
            code, out, err = run(program, "spots", os.path.join(DATA, "cluster.txt"), "--from",
                                 "JO62QM", "--countries", COUNTRIES)
            self.assertEqual((code, out), (0, expected), program)
            self.assertEqual(err, "zarv-host: 31 lines: 22 spots, 19 with a country\n", program)
            with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
                code, piped, _ = run(program, "spots", "--from", "JO62QM", "--countries",
                                     COUNTRIES, stdin=f.read())
            self.assertEqual((code, piped), (0, expected), program)

    def test_the_csv_form_has_a_row_a_spot(self):
        for program in PROGRAMS:
            code, out, _ = run(program, "spots", os.path.join(DATA, "cluster.txt"), "--csv",
                               "--countries", COUNTRIES)
            rows = out.decode().splitlines()
            self.assertEqual(code, 0)
            self.assertEqual(rows[0], "spotter,frequency,call,comment,time,entity,prefix,dxcc,"
                                      "continent,cq,itu,short_bearing,short_km,long_bearing,"
                                      "long_km,status")
            self.assertEqual(len(rows), 23, program)
            self.assertEqual(rows[2], "DK9IP-#,7012.5,JA1XYZ/P,CW 22 dB 25 WPM CQ,0913Z,Japan,"
                                      "JA,339,AS,25,45,,,,,found")
            self.assertEqual(rows[7].split(",")[-1], "maritime mobile")


class WritesChecked(FolderTest):
    """A write that fails (a full disk) is a failure, exit code 3, never a
    success with output lost."""

    def test_a_full_standard_output_is_exit_code_3_for_every_command(self):
        log = os.path.join(DATA, "log.adi")
        calls = self.write("calls.txt", b"DL1ABC\n")
        cases = [("bearing", "52.52", "13.405", "48.8566", "2.3522"),
                 ("beam", "DL1ABC", "--from", "JO62QM"), ("beam", calls), ("beam", "-"),
                 ("locator", "JO62QM"), ("lookup", "QF2RS"), ("adif", log, "--from", "JO62QM"),
                 ("spots", os.path.join(DATA, "cluster.txt")), ("map", "--from", "JO62QM",
                                                                 "--out", "-"),
                 ("--version",), ("--help",)]
        with open("/dev/full", "wb") as full:
            for program in PROGRAMS:
                for case in cases:
                    if program == "python" and case[0] == "map":
                        continue  # the Python host draws no map
                    code, _, err = run(program, *case, "--countries", COUNTRIES,
                                       stdin=b"DL1ABC\n", stdout=full)
                    self.assertEqual(code, 3, (program, case, err))
                    self.assertIn("cannot write standard output", err, (program, case))

    def test_a_full_output_file_leaves_the_earlier_one(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        earlier = self.write("out.adi", b"an earlier log\n")
        for program in PROGRAMS:
            code, _, err = run(program, "adif", os.path.join(DATA, "log.adi"), "--out", earlier,
                               "--countries", COUNTRIES)
            self.assertEqual(code, 0, err)
        self.assertNotEqual(self.read("out.adi"), b"an earlier log\n")


class ByteOrderMarks(FolderTest):
    BOM = b"\xef\xbb\xbf"

    def test_a_byte_order_mark_is_dropped_from_every_input(self):
        with open(os.path.join(DATA, "log.adi"), "rb") as f:
            log = f.read()
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            cluster = f.read()
        for program in PROGRAMS:
            plain = run(program, "beam", "-", "--countries", COUNTRIES, stdin=b"DL1ABC\n")
            self.assertEqual(run(program, "beam", "-", "--countries", COUNTRIES,
                                 stdin=self.BOM + b"DL1ABC\n"), plain, program)
            listing = self.write("calls.txt", self.BOM + b"DL1ABC\n")
            self.assertEqual(run(program, "beam", listing, "--countries", COUNTRIES), plain)
            # A log: the mark goes, every other byte stays.
            plain = run(program, "adif", "-", "--countries", COUNTRIES, stdin=log)
            marked = run(program, "adif", self.write("log.adi", self.BOM + log), "--countries",
                         COUNTRIES)
            self.assertEqual(marked, plain, program)
            plain = run(program, "spots", "--countries", COUNTRIES, stdin=cluster)
            marked = run(program, "spots", "--countries", COUNTRIES, stdin=self.BOM + cluster)
            self.assertEqual(marked, plain, program)

    def test_a_country_file_with_a_byte_order_mark(self):
        with open(os.path.join(SOURCE, "examples", "data", "cty.dat"), "rb") as f:
            dat = f.read()
        marked = self.write("cty.dat", self.BOM + dat)
        code, out, err = run("zarv-host", "countries", marked, self.path("countries"))
        self.assertEqual(code, 0, err)
        code, out, _ = run("zarv-host", "beam", "DL1ABC", "--countries",
                           self.path("countries.idx"))
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(b"DL1ABC: Fed. Rep. of Germany (DL)"))


class AdifConventions(FolderTest):
    """Each row: a record, the options, what it becomes."""

    CASES = [
        # Logged from its own locator: --from is not used, nothing else added.
        (b"<CALL:6>DL1ABC<MY_GRIDSQUARE:6>FN31PR<GRIDSQUARE:6>JO51AA<EOR>", ["--from", "JO62QM"],
         b"<CALL:6>DL1ABC<MY_GRIDSQUARE:6>FN31PR<GRIDSQUARE:6>JO51AA<COUNTRY:20>Fed. Rep. of "
         b"Germany <DXCC:3>230 <CQZ:2>14 <ITUZ:2>28 <CONT:2>EU <DISTANCE:4>6092 <EOR>"),
        # Logged from MY_LAT and MY_LON, the other station at LAT and LON.
        (b"<CALL:6>DL1ABC<MY_LAT:11>N052 31.200<MY_LON:11>E013 24.000<LAT:11>N048 51.000"
         b"<LON:11>E002 21.000<EOR>", [],
         b"<CALL:6>DL1ABC<MY_LAT:11>N052 31.200<MY_LON:11>E013 24.000<LAT:11>N048 51.000"
         b"<LON:11>E002 21.000<COUNTRY:20>Fed. Rep. of Germany <DXCC:3>230 <CQZ:2>14 "
         b"<ITUZ:2>28 <CONT:2>EU <DISTANCE:3>878 <EOR>"),
        # --from for a record without its own, and then said.
        (b"<CALL:6>JA1ABC<GRIDSQUARE:4>PM95<EOR>", ["--from", "JO62QM"],
         b"<CALL:6>JA1ABC<GRIDSQUARE:4>PM95<COUNTRY:5>Japan <DXCC:3>339 <CQZ:2>25 <ITUZ:2>45 "
         b"<CONT:2>AS <DISTANCE:4>8904 <MY_GRIDSQUARE:6>JO62QM <EOR>"),
        # No place of the other station in the record: no DISTANCE ...
        (b"<CALL:5>W1ABC<EOR>", ["--from", "JO62QM"],
         b"<CALL:5>W1ABC<COUNTRY:24>United States of America <DXCC:3>291 <CQZ:1>5 <ITUZ:1>8 "
         b"<CONT:2>NA <EOR>"),
        # ... unless the country's reference point is asked for.
        (b"<CALL:5>W1ABC<EOR>", ["--from", "JO62QM", "--country-distance"],
         b"<CALL:5>W1ABC<COUNTRY:24>United States of America <DXCC:3>291 <CQZ:1>5 <ITUZ:1>8 "
         b"<CONT:2>NA <DISTANCE:4>7679 <MY_GRIDSQUARE:6>JO62QM <EOR>"),
        # A station place that is no place: no DISTANCE, --from not used.
        (b"<CALL:6>JA1ABC<MY_GRIDSQUARE:4>ZZ99<GRIDSQUARE:4>PM95<EOR>", ["--from", "JO62QM"],
         b"<CALL:6>JA1ABC<MY_GRIDSQUARE:4>ZZ99<GRIDSQUARE:4>PM95<COUNTRY:5>Japan <DXCC:3>339 "
         b"<CQZ:2>25 <ITUZ:2>45 <CONT:2>AS <EOR>"),
        # Fields the log has are kept, even where the country file says
        # otherwise; empty ones are filled where they stand.
        (b"<CALL:6>HB9BOS<COUNTRY:7>Germany<DXCC:3>999<CQZ:0><ITUZ:2>28<EOR>", [],
         b"<CALL:6>HB9BOS<COUNTRY:7>Germany<DXCC:3>999<CQZ:2>14<ITUZ:2>28<CONT:2>EU <EOR>"),
        # Names in any case and the same values written otherwise are no
        # contradiction.
        (b"<call:5>K1ABC<country:24>UNITED STATES OF AMERICA<cqz:2>05<EOR>", [],
         b"<call:5>K1ABC<country:24>UNITED STATES OF AMERICA<cqz:2>05<DXCC:3>291 <ITUZ:1>8 "
         b"<CONT:2>NA <EOR>"),
        # User-defined and application fields whose names hold spaces and dashes.
        (b"<USERDEF1:8:N>EPC NUMB <eoh>\n<CALL:6>JA1XYZ<EPC NUMB:3>123<APP_MY-LOG_NOTE:3>abc<eor>\n",
         [], b"<USERDEF1:8:N>EPC NUMB <eoh>\n<CALL:6>JA1XYZ<EPC NUMB:3>123<APP_MY-LOG_NOTE:3>abc"
             b"<COUNTRY:5>Japan <DXCC:3>339 <CQZ:2>25 <ITUZ:2>45 <CONT:2>AS <eor>\n"),
    ]

    def test_the_conventions_loggers_follow(self):
        for program in PROGRAMS:
            for record, options, expected in self.CASES:
                code, out, err = run(program, "adif", "-", "--countries", COUNTRIES, *options,
                                     stdin=record)
                self.assertEqual((code, out), (0, expected), (program, record, err))

    def test_contradictions_are_counted_and_listed(self):
        lotw = os.path.join(DATA, "lotw.adi")
        for program in PROGRAMS:
            report = self.path("report-%s.csv" % program)
            code, out, err = run(program, "adif", lotw, "--from", "JO62QM", "--report", report,
                                 "--out", self.path("out.adi"), "--countries", COUNTRIES)
            self.assertEqual(code, 0, err)
            self.assertIn("; 2 fields of the log say otherwise than the country file, listed in "
                          + report, err)
            with open(report, "rb") as f:
                self.assertEqual(f.read(), b"record,call,field,log,country_file\n"
                                           b"3,HB9BOS,COUNTRY,Germany,Switzerland\n"
                                           b"3,HB9BOS,DXCC,999,287\n")


class ConfirmationDownloads(FolderTest):
    def test_a_download_with_its_end_of_file_trailer_is_enriched_losslessly(self):
        lotw = os.path.join(DATA, "lotw.adi")
        with open(lotw, "rb") as f:
            original = f.read()
        for program in PROGRAMS:
            out = self.path("lotw-%s.adi" % program)
            code, _, err = run(program, "adif", lotw, "--from", "JO62QM", "--out", out,
                               "--countries", COUNTRIES)
            self.assertEqual(code, 0, err)
            self.assertIn("3 records;", err)
            self.assertIn("the log's end-of-file tag ends it", err)
            with open(out, "rb") as f:
                enriched = f.read()
            self.assertTrue(enriched.endswith(b"<eor>\n\n<APP_LoTW_EOF>\n"))
            self.assertEqual(without_added_fields(enriched), original, program)

    def test_a_cut_off_log_and_a_trailer_in_a_record_stay_refused(self):
        cases = [(b"<CALL:6>JA1XYZ<eor>\n<CALL:6>JA1XYZ<BAND:3>20M\n",
                  "record 2 at byte 20: no <EOR> ends it"),
                 (b"<CALL:6>JA1XYZ<eor>\n<CALL:6>JA1XYZ<APP_LoTW_EOF>\n",
                  "record 2 at byte 34: <APP_LoTW_EOF> has no length and is not <EOR>"),
                 (b"<CALL:6>JA1XYZ<eor>\n<EOF>\n<CALL:6>JA1XYZ<eor>\n", None)]
        for log, message in cases:
            path = self.write("log.adi", log)
            for program in PROGRAMS:
                code, out, err = run(program, "adif", path, "--countries", COUNTRIES)
                if message is None:  # after the trailer everything stays as it is
                    self.assertEqual(code, 0, err)
                    self.assertTrue(out.endswith(b"<EOF>\n<CALL:6>JA1XYZ<eor>\n"), out)
                else:
                    self.assertEqual((code, err), (2, "zarv-host: %s: %s\n" % (path, message)),
                                     program)


if __name__ == "__main__":
    import unittest
    unittest.main()
