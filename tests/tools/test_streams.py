"""Lists, logs and cluster text as they come, through zarv-host: answers
(a log's records) while the input is still being written, every line end of
the kinds in use, lines too long to hold, every write checked, byte-order
marks dropped from lists and kept in logs, the ADIF conventions of loggers
and the end-of-file trailer of a confirmation service's download."""
import os
import re
import select
import subprocess
import threading
import time

from host_test_support import FolderTest, HOST, LIBRARY, SOURCE

DATA = os.path.join(SOURCE, "tests", "data")
COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")


def command(*args):
    """The command line of zarv-host."""
    return [HOST, "--library", LIBRARY, *args]


def run(*args, stdin=b"", stdout=subprocess.PIPE):
    """(exit code, stdout bytes, stderr text)."""
    done = subprocess.run(command(*args), input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=300)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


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

    def conversation(self, args, lines, answers_first=0, end=b"\n"):
        process = subprocess.Popen(command(*args), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            got = []
            for _ in range(answers_first):
                got.append(self.next_answer(process))
            for line in lines:
                process.stdin.write(line + end)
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
        got = self.conversation(["beam", "-", "--from", "JO62QM", "--countries",
                                 COUNTRIES], [b"DL1ABC", b"JA1ABC", b"Q1ABC"], 1)
        self.assertTrue(got[0].startswith(b"call,entity,"))
        self.assertTrue(got[1].startswith(b"DL1ABC,Fed. Rep. of Germany,"))
        self.assertTrue(got[2].startswith(b"JA1ABC,Japan,"))
        self.assertEqual(got[3], b"Q1ABC,,,,,,,,,,,,,,,no country\n")

    def test_spots_answers_each_line_before_the_next_is_written(self):
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            lines = f.read().splitlines()[:8]
        with open(os.path.join(DATA, "cluster-jo62qm.txt"), "rb") as f:
            expected = f.read().splitlines(keepends=True)[:8]
        got = self.conversation(["spots", "--from", "JO62QM", "--countries",
                                 COUNTRIES], lines)
        self.assertEqual(got, expected)

    def test_part_of_the_next_line_holds_no_answer_back(self):
        # More than a piece of 64 KiB: part of the next line is still on its
        # way when the first is answered.
        blanks = b" " * 100000
        got = self.conversation(["beam", "-", "--countries", COUNTRIES],
                                [b"DL1ABC\n" + blanks + b"JA1", b"ABC\n" + blanks + b"Q1A",
                                 b"BC\n"], 1, end=b"")
        self.assertTrue(got[1].startswith(b"DL1ABC,Fed. Rep. of Germany,"))
        self.assertTrue(got[2].startswith(b"JA1ABC,Japan,"))
        self.assertEqual(got[3], b"Q1ABC,,,,,,,,,,,,,,,no country\n")

    def test_a_source_that_ends_its_lines_with_cr_is_answered_line_by_line(self):
        # A CR ends its line at once; the LF of a CR LF that comes with the
        # next write belongs to that line end, not to a line of its own.
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            lines = f.read().splitlines()[:8]
        with open(os.path.join(DATA, "cluster-jo62qm.txt"), "rb") as f:
            expected = f.read().splitlines(keepends=True)[:8]
        split = lines[:1] + [b"\n" + line for line in lines[1:]]
        for written in (lines, split):
            got = self.conversation(["spots", "--from", "JO62QM", "--countries",
                                     COUNTRIES], written, end=b"\r")
            self.assertEqual(got, expected)
        got = self.conversation(["beam", "-", "--countries", COUNTRIES],
                                [b"DL1ABC", b"\nJA1ABC", b"Q1ABC"], 1, end=b"\r")
        self.assertTrue(got[1].startswith(b"DL1ABC,Fed. Rep. of Germany,"))
        self.assertTrue(got[2].startswith(b"JA1ABC,Japan,"))
        self.assertEqual(got[3], b"Q1ABC,,,,,,,,,,,,,,,no country\n")

    def test_adif_writes_each_record_before_the_next_is_written(self):
        records = [b"<CALL:6>DL1ABC<EOR>", b"\n<CALL:6>JA1ABC<EOR>"]
        expected = [b"<CALL:6>DL1ABC<COUNTRY:27>FEDERAL REPUBLIC OF GERMANY <DXCC:3>230 <CQZ:2>14 "
                    b"<ITUZ:2>28 <CONT:2>EU <EOR>",
                    b"\n<CALL:6>JA1ABC<COUNTRY:5>JAPAN <DXCC:3>339 <CQZ:2>25 <ITUZ:2>45 "
                    b"<CONT:2>AS <EOR>"]
        process = subprocess.Popen(command("adif", "-", "--countries", COUNTRIES),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        try:
            for record, answer in zip(records, expected):
                process.stdin.write(record)
                process.stdin.flush()
                got = b""
                while not got.endswith(b"<EOR>"):
                    ready, _, _ = select.select([process.stdout], [], [], 60)
                    self.assertTrue(ready, "no record while the log was held open")
                    piece = os.read(process.stdout.fileno(), 65536)
                    self.assertTrue(piece)
                    got += piece
                self.assertEqual(got, answer)
            process.stdin.write(b"\n")
            process.stdin.close()
            self.assertEqual(process.stdout.read(), b"\n")
            self.assertEqual(process.wait(timeout=60), 0)
        finally:
            if process.poll() is None:
                process.kill()

    def test_a_live_feed_sees_a_rebuild_at_its_next_line(self):
        # The country index is rebuilt once the first spot is answered, before
        # the second is written: the second is answered from the new version.
        # Between the two the host waited for its input, so it looks at the
        # index's name again, however soon the line comes.
        land = (b"%s:  14:  28:  EU:  50.00:  -10.00:  -1.0:  AA:\n    AA;\n")
        spot = b"DX de W3LPL:     14025.0  AA1ABC       cq cq                          0912Z"
        name = self.path("c")
        self.build_countries(name, land % b"Alpha Land")
        process = subprocess.Popen(command("spots", "--countries", name + ".idx",
                                           "--dupe-minutes", "0"),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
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
                          b"  [AA Gamma Land]\n"])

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


class LineEnds(FolderTest):
    """CR LF, LF CR, CR and LF each end one line; two line ends of a kind in a
    row, or an LF after a CR LF, end an empty line between them."""

    CASES = [(b"one\r\ntwo\r\n", [b"one", b"two"]),
             (b"one\n\rtwo\n\r", [b"one", b"two"]),
             (b"one\rtwo\r", [b"one", b"two"]),
             (b"one\ntwo", [b"one", b"two"]),
             (b"one\r\rtwo", [b"one", b"", b"two"]),
             (b"one\n\ntwo\n", [b"one", b"", b"two"]),
             (b"one\r\n\r\ntwo", [b"one", b"", b"two"]),
             (b"one\r\n\ntwo", [b"one", b"", b"two"]),
             (b"one\n\r\rtwo", [b"one", b"", b"two"]),
             (b"\r\n", [b""]),
             (b"", [])]

    def test_each_line_end_ends_one_line_and_every_line_goes_out_with_an_lf(self):
        for text, lines in self.CASES:
            expected = b"".join(line + b"\n" for line in lines)
            for source in ("-", self.write("cluster.txt", text)):
                code, out, err = run("spots", source, "--countries", COUNTRIES,
                                     stdin=text)
                self.assertEqual((code, out), (0, expected), (text, source))
                self.assertEqual(err, "zarv-host: %d %s: 0 spots, 0 with a country\n"
                                 % (len(lines), "line" if len(lines) == 1 else "lines"),
                                 (text))

    def test_a_list_with_cr_line_ends(self):
        for end in (b"\r", b"\r\n", b"\n\r"):
            code, out, err = run("beam", "-", "--countries", COUNTRIES,
                                 stdin=b"DL1ABC" + end + b"JA1XYZ" + end)
            rows = out.splitlines()
            self.assertEqual(code, 0, err)
            self.assertEqual(len(rows), 3, (end))
            self.assertTrue(rows[1].startswith(b"DL1ABC,Fed. Rep. of Germany,"))
            self.assertTrue(rows[2].startswith(b"JA1XYZ,Japan,"))


class LongLines(FolderTest):
    """A line longer than 1 MiB is not held: a list answers it as no call,
    a cluster's text passes it through, and the next line is answered."""

    LONGEST = 1 << 20

    def test_a_list_answers_a_long_line_as_no_call_and_goes_on(self):
        long = b"DL1ABC" * (3 * self.LONGEST // 6)
        code, out, err = run("beam", "-", "--countries", COUNTRIES,
                             stdin=long + b"\r\nJA1ABC\n")
        rows = out.splitlines()
        self.assertEqual(code, 0, err)
        self.assertEqual(rows[1], b"DL1ABCDL1ABCDL1ABCDL1ABCDL1ABCDL1ABCDL1A...,not a call "
                                  b"sign: a line longer than 1048576 bytes,,,,,,,,,,,,,,"
                                  b"not a call sign")
        self.assertTrue(rows[2].startswith(b"JA1ABC,Japan,"))
        self.assertEqual(len(rows), 3)
        self.assertEqual(err, "zarv-host: 2 calls: 1 with a country, 0 without, 1 not a call\n"
                              "zarv-host: note: 1 line was longer than 1048576 bytes: "
                              "answered as not a call sign\n")

    def test_the_longest_line_is_read_and_one_byte_more_is_not(self):
        for padding, status in ((self.LONGEST - 6, b"found"),
                                (self.LONGEST - 5, b"not a call sign")):
            code, out, _ = run("beam", "-", "--countries", COUNTRIES,
                               stdin=b" " * padding + b"DL1ABC\n")
            self.assertEqual(out.splitlines()[1].split(b",")[-1], status, (padding))

    def test_a_cluster_passes_a_long_line_through_and_goes_on(self):
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            cluster = f.read().splitlines(keepends=True)
        long = b"x" * (3 * self.LONGEST)
        text = cluster[0] + long + b"\r\n" + cluster[3]
        code, out, err = run("spots", "--countries", COUNTRIES, stdin=text)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, cluster[0] + long + b"\n" + cluster[3][:-1]
                         + b"  [DL Fed. Rep. of Germany]\n")
        self.assertEqual(err, "zarv-host: 3 lines: 1 spot, 1 with a country\n"
                              "zarv-host: note: 1 line was longer than 1048576 bytes: "
                              "passed through, not read for a spot\n")
        code, out, _ = run("spots", "--csv", "--countries", COUNTRIES, stdin=text)
        self.assertEqual(len(out.splitlines()), 2)


    def test_a_long_line_is_answered_before_it_ends(self):
        # The writer holds the line's end back until the answer has come (a
        # thread writes the line, since spots answers with all of it).
        long = b"x" * (2 * self.LONGEST)
        for args, first in ((["beam", "-"], b"x" * 40 + b"...,not a call sign"),
                            (["spots"], long)):
            process = subprocess.Popen(command(*args, "--countries", COUNTRIES),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
            writer = threading.Thread(target=process.stdin.write, args=(long,))
            try:
                writer.start()
                got = b""
                while first not in got:
                    ready, _, _ = select.select([process.stdout], [], [], 60)
                    self.assertTrue(ready, "%s: no answer while the line went on" % args[0])
                    got += os.read(process.stdout.fileno(), 1 << 20)
                writer.join()
                process.stdin.write(b"\nJA1ABC\n")
                process.stdin.close()
                got += process.stdout.read()
                self.assertEqual(process.wait(timeout=60), 0)
                self.assertTrue(got.endswith(b"\nJA1ABC\n") or b"\nJA1ABC,Japan," in got,
                                args[0])
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                writer.join()


class Spots(FolderTest):
    def test_a_recorded_cluster_session(self):
        with open(os.path.join(DATA, "cluster-jo62qm.txt"), "rb") as f:
            expected = f.read()
        code, out, err = run("spots", os.path.join(DATA, "cluster.txt"), "--from",
                             "JO62QM", "--countries", COUNTRIES, "--dupe-minutes", "0")
        self.assertEqual((code, out), (0, expected))
        self.assertEqual(err, "zarv-host: 31 lines: 22 spots, 18 with a country\n")
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            code, piped, _ = run("spots", "--from", "JO62QM", "--countries",
                                 COUNTRIES, "--dupe-minutes", "0", stdin=f.read())
        self.assertEqual((code, piped), (0, expected))
        # By default the last line, DL1ABC again on 20M within ten minutes,
        # is not shown again.
        code, out, _ = run("spots", os.path.join(DATA, "cluster.txt"), "--from",
                           "JO62QM", "--countries", COUNTRIES)
        self.assertEqual((code, out), (0, expected[:expected.rindex(b"DX de W3LPL")]))

    def test_the_csv_form_has_a_row_a_spot(self):
        code, out, _ = run("spots", os.path.join(DATA, "cluster.txt"), "--csv",
                           "--countries", COUNTRIES, "--dupe-minutes", "0")
        rows = out.decode().splitlines()
        self.assertEqual(code, 0)
        self.assertEqual(rows[0], "spotter,frequency,call,comment,time,entity,prefix,dxcc,"
                                  "continent,cq,itu,short_bearing,short_km,long_bearing,"
                                  "long_km,band,mode,status")
        self.assertEqual(len(rows), 23)
        self.assertEqual(rows[2], "DK9IP-#,7012.5,JA1XYZ/P,CW 22 dB 25 WPM CQ,0913Z,Japan,"
                                  "JA,339,AS,25,45,,,,,40m,CW,found")
        self.assertEqual(rows[7].split(",")[-1], "maritime mobile")


class NodeSession(FolderTest):
    """A node's session as recorded (tests/data/cluster-node.txt): a greeting,
    the call prompt, spot lines ending in beeps, TEST and CQ where a call
    goes, a spot line without its time, a prompt, sh/dx's listing lines and
    a DL1ABC spotted again on 20M within ten minutes and after."""
    NODE = os.path.join(DATA, "cluster-node.txt")

    def spots(self, *args):
        code, out, err = run("spots", self.NODE, "--countries", COUNTRIES, *args)
        self.assertEqual(code, 0, err)
        return out

    def test_beeps_dropped_listing_lines_annotated_non_calls_and_no_times_left(self):
        with open(os.path.join(DATA, "cluster-node-jo62qm.txt"), "rb") as f:
            expected = f.read()
        self.assertEqual(self.spots("--from", "JO62QM"), expected)
        self.assertNotIn(b"\a", expected)
        self.assertIn(b"1159Z  [DL Fed. Rep. of Germany 235\xc2\xb0 287 km]\n", expected)
        self.assertIn(b"TEST         test test                      1201Z  [not a call sign]",
                      expected)
        self.assertIn(b"DX de EA3CW:     7012.0  JA1XYZ       no time here\n", expected)
        self.assertIn(b"<EB1DJ>  [9L Sierra Leone 216\xc2\xb0 5455 km]\n", expected)

    def test_csv_rows_with_band_and_mode_before_status(self):
        rows = self.spots("--csv").decode().splitlines()
        self.assertEqual(rows[0].split(",")[-3:], ["band", "mode", "status"])
        self.assertEqual(rows[1], "W3LPL-#,14025.0,DL1ABC,cq cq,1159Z,Fed. Rep. of Germany,DL,"
                                  "230,EU,14,28,,,,,20m,CW,found")
        self.assertEqual([r.split(",")[2] + " " + ",".join(r.split(",")[-3:]) for r in rows[2:]],
                         ["UA9ABC/1 80m,CW,found", "TEST 20m,CW,not a call sign",
                          "CQ 40m,SSB,not a call sign", "9L5M 20m,SSB,found",
                          "VK9XX 15m,FT8,found", "S5AB/0 40m,CW,found",
                          "DL1ABC 20m,CW,found"])

    def test_filters_and_repeats(self):
        def calls(*args):
            return [r.split(",")[2] for r in self.spots("--csv", *args).decode().splitlines()[1:]]
        self.assertEqual(calls("--dupe-minutes", "0")[-2:], ["S5AB/0", "DL1ABC"])
        self.assertEqual(calls("--dupe-minutes", "0").count("DL1ABC"), 3)
        self.assertEqual(calls("--dupe-minutes", "20").count("DL1ABC"), 1)
        self.assertEqual(calls("--band", "40m,15M"), ["CQ", "VK9XX", "S5AB/0"])
        self.assertEqual(calls("--mode", "ft8,ssb"), ["CQ", "9L5M", "VK9XX"])
        self.assertEqual(calls("--mode", "digital"), ["VK9XX"])
        # W3LPL's DL1ABC left out, EA3CW's at 1205Z is the first shown, and
        # its 1216Z comes eleven minutes after that.
        self.assertEqual(calls("--spotter-continent", "EU"),
                         ["UA9ABC/1", "CQ", "DL1ABC", "9L5M", "VK9XX", "S5AB/0", "DL1ABC"])
        # A spot left out is not written; every other line still passes.
        text = self.spots("--band", "80m").decode().splitlines()
        self.assertEqual(len(text), 14 - 8)
        self.assertTrue(text[3].startswith("DX de OH6BG:"), text)
        for args, message in ((("--band", "20x"), "'20X' is no band"),
                              (("--mode", "morse"), "'MORSE' is no mode"),
                              (("--spotter-continent", "EUR"), "'EUR' is no continent"),
                              (("--dupe-minutes", "-1"), "--dupe-minutes takes whole minutes"),
                              (("--dupe-minutes", "1.5"), "--dupe-minutes takes whole minutes")):
            code, out, err = run("spots", self.NODE, "--countries", COUNTRIES, *args)
            self.assertEqual((code, out), (2, b""), args)
            self.assertIn(message, err)

    def test_a_prompt_is_shown_before_its_line_ends(self):
        # The node waits at "login: " for the call; nothing after it comes
        # until the prompt has been read from zarv-host's output.
        process = subprocess.Popen(command("spots", "--countries", COUNTRIES),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        try:
            process.stdin.write(b"DB0XX node\r\nlogin: ")
            process.stdin.flush()
            got = b""
            while not got.endswith(b"login: "):
                ready, _, _ = select.select([process.stdout], [], [], 60)
                self.assertTrue(ready, "the prompt was held back: %r" % got)
                piece = os.read(process.stdout.fileno(), 4096)
                self.assertTrue(piece, got)
                got += piece
            self.assertEqual(got, b"DB0XX node\nlogin: ")
            process.stdin.write(b"DL0ZZZ\r\nDX de W3LPL:  14025.0  DL1ABC  cq  1234Z\r\n"
                                b"dxspider >")
            process.stdin.close()
            self.assertEqual(process.stdout.read(),
                             b"DL0ZZZ\nDX de W3LPL:  14025.0  DL1ABC  cq  1234Z  "
                             b"[DL Fed. Rep. of Germany]\ndxspider >\n")
            self.assertEqual(process.wait(timeout=60), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_the_shell_repro_sees_the_prompt_before_the_pause_ends(self):
        # The writer notes when its pause ends, the reader when it has read
        # the prompt: the prompt came first.
        ended = self.path("pause-ended")
        script = ("( printf 'DB0XX node\\r\\nlogin: '; sleep 1; date +%s%N > \"$0\"; "
                  "printf 'Hello\\r\\n' ) | \"$@\" | "
                  "{ IFS= read -r first; IFS= read -r -n 7 prompt; seen=$(date +%s%N); "
                  "echo \"$first|$prompt|$seen\"; cat; }")
        done = subprocess.run(["bash", "-c", script, ended,
                               *command("spots", "--countries", COUNTRIES)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        first, rest = done.stdout.decode().split("\n", 1)
        line, prompt, seen = first.split("|")
        self.assertEqual((line, prompt, rest), ("DB0XX node", "login: ", "Hello\n"))
        with open(ended) as f:
            self.assertLess(int(seen), int(f.read()))

    def test_adif_takes_no_word_without_a_digit_for_a_call(self):
        log = b"<CALL:2>CQ<BAND:3>20M<EOR>\n<CALL:4>TEST<EOR>\n"
        code, out, err = run("adif", "-", "--countries", COUNTRIES, stdin=log)
        self.assertEqual((code, out), (0, log))
        self.assertIn("2 without a call sign, 0 with no country", err)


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
            for case in cases:
                code, _, err = run(*case, "--countries", COUNTRIES,
                                   stdin=b"DL1ABC\n", stdout=full)
                self.assertEqual(code, 3, (case, err))
                self.assertIn("cannot write standard output", err, case)

    def test_a_full_output_file_leaves_the_earlier_one(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        earlier = self.write("out.adi", b"an earlier log\n")
        code, _, err = run("adif", os.path.join(DATA, "log.adi"), "--out", earlier,
                           "--countries", COUNTRIES)
        self.assertEqual(code, 0, err)
        self.assertNotEqual(self.read("out.adi"), b"an earlier log\n")


class ByteOrderMarks(FolderTest):
    BOM = b"\xef\xbb\xbf"

    def test_a_byte_order_mark_is_dropped_from_every_list_and_kept_in_a_log(self):
        with open(os.path.join(DATA, "log.adi"), "rb") as f:
            log = f.read()
        with open(os.path.join(DATA, "cluster.txt"), "rb") as f:
            cluster = f.read()
        plain = run("beam", "-", "--countries", COUNTRIES, stdin=b"DL1ABC\n")
        self.assertEqual(run("beam", "-", "--countries", COUNTRIES,
                             stdin=self.BOM + b"DL1ABC\n"), plain)
        listing = self.write("calls.txt", self.BOM + b"DL1ABC\n")
        self.assertEqual(run("beam", listing, "--countries", COUNTRIES), plain)
        # A log: read as without it, and every byte stays, the mark too.
        code, out, err = run("adif", "-", "--countries", COUNTRIES, stdin=log)
        marked = run("adif", self.write("log.adi", self.BOM + log), "--countries",
                     COUNTRIES)
        self.assertEqual(marked, (code, self.BOM + out, err))
        plain = run("spots", "--countries", COUNTRIES, stdin=cluster)
        marked = run("spots", "--countries", COUNTRIES, stdin=self.BOM + cluster)
        self.assertEqual(marked, plain)

    def test_a_log_keeps_its_marks_through_every_pass(self):
        with open(os.path.join(DATA, "lotw.adi"), "rb") as f:
            log = f.read()
        for marks in (self.BOM, self.BOM + self.BOM):
            code, once, err = run("adif", self.write("log.adi", marks + log),
                                  "--countries", COUNTRIES)
            self.assertEqual(code, 0, err)
            self.assertEqual(once[:len(marks) + 1], marks + log[:1])
            self.assertEqual(without_added_fields(once), marks + log)
            code, again, _ = run("adif", self.write("once.adi", once),
                                 "--countries", COUNTRIES)
            self.assertEqual((code, again), (0, once))

    def test_byte_offsets_count_the_mark(self):
        log = self.write("log.adi", self.BOM + b"<CALL:6>JA1XYZ<eor>\n<CALL:6>JA1XYZ<BAND:3>20M\n")
        code, _, err = run("adif", log, "--countries", COUNTRIES)
        self.assertEqual((code, err), (2, "zarv-host: %s: record 2 at byte 23: no <EOR> "
                                          "ends it\n" % log))

    def test_a_country_file_with_a_byte_order_mark(self):
        with open(os.path.join(SOURCE, "data", "cty.dat"), "rb") as f:
            dat = f.read()
        marked = self.write("cty.dat", self.BOM + dat)
        code, out, err = run("countries", marked, self.path("countries"))
        self.assertEqual(code, 0, err)
        code, out, _ = run("beam", "DL1ABC", "--countries", self.path("countries.idx"))
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(b"DL1ABC: Fed. Rep. of Germany (DL)"))


class AdifConventions(FolderTest):
    """Each row: a record, the options, what it becomes."""

    CASES = [
        # Logged from its own locator: --from is not used, nothing else added.
        (b"<CALL:6>DL1ABC<MY_GRIDSQUARE:6>FN31PR<GRIDSQUARE:6>JO51AA<EOR>", ["--from", "JO62QM"],
         b"<CALL:6>DL1ABC<MY_GRIDSQUARE:6>FN31PR<GRIDSQUARE:6>JO51AA<COUNTRY:27>FEDERAL "
         b"REPUBLIC OF GERMANY <DXCC:3>230 <CQZ:2>14 <ITUZ:2>28 <CONT:2>EU <DISTANCE:4>6092 <EOR>"),
        # Logged from MY_LAT and MY_LON, the other station at LAT and LON.
        (b"<CALL:6>DL1ABC<MY_LAT:11>N052 31.200<MY_LON:11>E013 24.000<LAT:11>N048 51.000"
         b"<LON:11>E002 21.000<EOR>", [],
         b"<CALL:6>DL1ABC<MY_LAT:11>N052 31.200<MY_LON:11>E013 24.000<LAT:11>N048 51.000"
         b"<LON:11>E002 21.000<COUNTRY:27>FEDERAL REPUBLIC OF GERMANY <DXCC:3>230 <CQZ:2>14 "
         b"<ITUZ:2>28 <CONT:2>EU <DISTANCE:3>878 <EOR>"),
        # --from for a record without its own, and then said.
        (b"<CALL:6>JA1ABC<GRIDSQUARE:4>PM95<EOR>", ["--from", "JO62QM"],
         b"<CALL:6>JA1ABC<GRIDSQUARE:4>PM95<COUNTRY:5>JAPAN <DXCC:3>339 <CQZ:2>25 <ITUZ:2>45 "
         b"<CONT:2>AS <DISTANCE:4>8904 <MY_GRIDSQUARE:6>JO62QM <EOR>"),
        # No place of the other station in the record: no DISTANCE ...
        (b"<CALL:5>W1ABC<EOR>", ["--from", "JO62QM"],
         b"<CALL:5>W1ABC<COUNTRY:24>UNITED STATES OF AMERICA <DXCC:3>291 <CQZ:1>5 <ITUZ:1>8 "
         b"<CONT:2>NA <EOR>"),
        # ... unless the country's reference point is asked for.
        (b"<CALL:5>W1ABC<EOR>", ["--from", "JO62QM", "--country-distance"],
         b"<CALL:5>W1ABC<COUNTRY:24>UNITED STATES OF AMERICA <DXCC:3>291 <CQZ:1>5 <ITUZ:1>8 "
         b"<CONT:2>NA <DISTANCE:4>7679 <MY_GRIDSQUARE:6>JO62QM <EOR>"),
        # A station place that is no place: no DISTANCE, --from not used.
        (b"<CALL:6>JA1ABC<MY_GRIDSQUARE:4>ZZ99<GRIDSQUARE:4>PM95<EOR>", ["--from", "JO62QM"],
         b"<CALL:6>JA1ABC<MY_GRIDSQUARE:4>ZZ99<GRIDSQUARE:4>PM95<COUNTRY:5>JAPAN <DXCC:3>339 "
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
        # COUNTRY is ADIF's name of the entity; --country-names file writes the
        # country file's.
        (b"<CALL:6>DL1ABC<EOR>", ["--country-names", "file"],
         b"<CALL:6>DL1ABC<COUNTRY:20>Fed. Rep. of Germany <DXCC:3>230 <CQZ:2>14 <ITUZ:2>28 "
         b"<CONT:2>EU <EOR>"),
        (b"<CALL:6>JA1ABC<EOR>", ["--country-names", "adif"],
         b"<CALL:6>JA1ABC<COUNTRY:5>JAPAN <DXCC:3>339 <CQZ:2>25 <ITUZ:2>45 <CONT:2>AS <EOR>"),
        # User-defined and application fields whose names hold spaces and dashes.
        (b"<USERDEF1:8:N>EPC NUMB <eoh>\n<CALL:6>JA1XYZ<EPC NUMB:3>123<APP_MY-LOG_NOTE:3>abc<eor>\n",
         [], b"<USERDEF1:8:N>EPC NUMB <eoh>\n<CALL:6>JA1XYZ<EPC NUMB:3>123<APP_MY-LOG_NOTE:3>abc"
             b"<COUNTRY:5>JAPAN <DXCC:3>339 <CQZ:2>25 <ITUZ:2>45 <CONT:2>AS <eor>\n"),
    ]

    def test_the_conventions_loggers_follow(self):
        for record, options, expected in self.CASES:
            code, out, err = run("adif", "-", "--countries", COUNTRIES, *options,
                                 stdin=record)
            self.assertEqual((code, out), (0, expected), (record, err))

    def test_country_is_compared_by_entity(self):
        # Either name of the entity, ADIF's or the country file's, in any
        # case and whichever --country-names writes, is no contradiction;
        # another entity's name is, and the report says the name written.
        cases = [
            (b"FEDERAL REPUBLIC OF GERMANY", [], None),
            (b"Fed. Rep. of Germany", [], None),
            (b"federal republic of germany", ["--country-names", "file"], None),
            (b"FED. REP. OF GERMANY", ["--country-names", "file"], None),
            (b"Germany", [], b"FEDERAL REPUBLIC OF GERMANY"),
            (b"ITALY", ["--country-names", "file"], b"Fed. Rep. of Germany"),
        ]
        report = self.path("report.csv")
        for name, options, written in cases:
            record = b"<CALL:6>DL1ABC<COUNTRY:%d>%s<DXCC:3>230<EOR>" % (len(name), name)
            code, out, err = run("adif", "-", "--countries", COUNTRIES, "--report", report,
                                 *options, stdin=record)
            self.assertEqual(code, 0, err)
            self.assertTrue(out.startswith(record[:-5]), (name, out))
            with open(report, "rb") as f:
                listed = f.read().splitlines()[1:]
            self.assertEqual(listed, [] if written is None else
                             [b"1,DL1ABC,COUNTRY," + name + b"," + written], (name, options))
            self.assertEqual("otherwise than the country file" in err, written is not None,
                             (name, err))

    def test_contradictions_are_counted_and_listed(self):
        lotw = os.path.join(DATA, "lotw.adi")
        report = self.path("report.csv")
        code, out, err = run("adif", lotw, "--from", "JO62QM", "--report", report,
                             "--out", self.path("out.adi"), "--countries", COUNTRIES)
        self.assertEqual(code, 0, err)
        self.assertIn("; 2 fields of the log say otherwise than the country file, listed in "
                      + report, err)
        with open(report, "rb") as f:
            self.assertEqual(f.read(), b"record,call,field,log,country_file\n"
                                       b"3,HB9BOS,COUNTRY,Germany,SWITZERLAND\n"
                                       b"3,HB9BOS,DXCC,999,287\n")


class ConfirmationDownloads(FolderTest):
    def test_a_download_with_its_end_of_file_trailer_is_enriched_losslessly(self):
        lotw = os.path.join(DATA, "lotw.adi")
        with open(lotw, "rb") as f:
            original = f.read()
        out = self.path("lotw-with-countries.adi")
        code, _, err = run("adif", lotw, "--from", "JO62QM", "--out", out,
                           "--countries", COUNTRIES)
        self.assertEqual(code, 0, err)
        self.assertIn("3 records;", err)
        self.assertIn("the log's end-of-file tag ends it", err)
        with open(out, "rb") as f:
            enriched = f.read()
        self.assertTrue(enriched.endswith(b"<eor>\n\n<APP_LoTW_EOF>\n"))
        self.assertEqual(without_added_fields(enriched), original)

    def test_a_cut_off_log_and_a_trailer_in_a_record_stay_refused(self):
        cases = [(b"<CALL:6>JA1XYZ<eor>\n<CALL:6>JA1XYZ<BAND:3>20M\n",
                  "record 2 at byte 20: no <EOR> ends it"),
                 (b"<CALL:6>JA1XYZ<eor>\n<CALL:6>JA1XYZ<APP_LoTW_EOF>\n",
                  "record 2 at byte 34: <APP_LoTW_EOF> has no length and is not <EOR>"),
                 (b"<CALL:6>JA1XYZ<eor>\n<EOF>\n<CALL:6>JA1XYZ<eor>\n", None)]
        for log, message in cases:
            path = self.write("log.adi", log)
            code, out, err = run("adif", path, "--countries", COUNTRIES)
            if message is None:  # after the trailer everything stays as it is
                self.assertEqual(code, 0, err)
                self.assertTrue(out.endswith(b"<EOF>\n<CALL:6>JA1XYZ<eor>\n"), out)
            else:
                self.assertEqual((code, err), (2, "zarv-host: %s: %s\n" % (path, message)))


if __name__ == "__main__":
    import unittest
    unittest.main()
