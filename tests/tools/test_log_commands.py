"""The log's status through zarv-host: `awards` counts the fixture log
tests/data/log-status.adi (its records worked out in tests/data/log_status.txt),
`spots --log` and `beam - --log` mark each call's status, `--needed` keeps
only what is new, and a log that grows while spots runs counts at once."""
import csv
import io
import os
import select
import shutil
import subprocess

from host_test_support import HOST, LIBRARY, SOURCE, FolderTest, run

DATA = os.path.join(SOURCE, "tests", "data")
LOG = os.path.join(DATA, "log-status.adi")
CLUSTER = os.path.join(DATA, "cluster-log.txt")
COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")

# From tests/data/log_status.txt: entities 35 81 224 230 281 291 339, of them
# confirmed 81 (80M CW, V), 230 (20M SSB card, 40M FT8 LoTW), 291 (20M USB).
# 20M: 224 230 281 291 339, confirmed 230 291. CW: 35 (no band) 81 230 (20M).
# The Challenge leaves 81 (deleted) and 35 (no band) out: 40M 230, 20M five,
# 15M 230. Zones 5 14 15 25 29, confirmed 5 (K1ABC) and 14 (DL, Y2);
# continents AS EU NA OC, confirmed EU NA.
AWARDS = {
    ("DXCC", "all", "all"): (7, 3),
    ("DXCC", "20M", "all"): (5, 2),
    ("DXCC", "80M", "all"): (1, 1),
    ("DXCC", "40M", "all"): (1, 1),
    ("DXCC", "15M", "all"): (1, 0),
    ("DXCC", "160M", "all"): (0, 0),
    ("DXCC", "6M", "all"): (0, 0),
    ("DXCC", "all", "CW"): (3, 1),
    ("DXCC", "all", "PHONE"): (3, 2),
    ("DXCC", "all", "DIGITAL"): (2, 1),
    ("DXCC", "20M", "CW"): (1, 0),
    ("DXCC", "20M", "PHONE"): (3, 2),
    ("DXCC", "20M", "DIGITAL"): (1, 0),
    ("DXCC", "40M", "DIGITAL"): (1, 1),
    ("CHALLENGE", "all", "all"): (7, 3),
    ("WAZ", "all", "all"): (5, 2),
    ("WAC", "all", "all"): (4, 2),
}


def host(*args, stdin=None):
    done = subprocess.run([HOST, "--library", LIBRARY, "--countries", COUNTRIES, *args],
                          input=stdin, capture_output=True, timeout=300)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class Awards(FolderTest):
    def test_csv_counts_of_the_fixture_log(self):
        code, out, err = host("awards", LOG, "--csv")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[0], "award,band,mode,worked,confirmed")
        rows = {tuple(r[:3]): (int(r[3]), int(r[4])) for r in csv.reader(lines[1:])}
        for key, counts in AWARDS.items():
            self.assertEqual(rows.get(key), counts, key)
        # 160M to 6M always, each of three groups; 2M never worked, not shown.
        bands = [r[1] for r in csv.reader(lines[1:]) if r[0] == "DXCC" and r[2] == "all"]
        self.assertEqual(bands, ["all", "160M", "80M", "60M", "40M", "30M", "20M", "17M", "15M",
                                 "12M", "10M", "6M"])
        self.assertEqual(len(rows), 1 + 11 + 3 + 33 + 3)
        self.assertIn("14 records: 10 QSOs", err)

    def test_confirmed_by_chooses_the_sources(self):
        # With eqsl too, EA1ABC's 20M SSB (record 10) is confirmed; card only,
        # DL1ABC's LoTW 40M is not.
        _, out, _ = host("awards", LOG, "--csv", "--confirmed-by", "lotw,card,eqsl")
        self.assertIn("DXCC,all,all,7,4\n", out)
        _, out, _ = host("awards", LOG, "--csv", "--confirmed-by", "card")
        self.assertIn("DXCC,40M,all,1,0\n", out)
        code, _, err = host("awards", LOG, "--confirmed-by", "paper")
        self.assertEqual(code, 2)
        self.assertIn("'paper'", err)

    def test_text_and_the_entities_needed(self):
        code, out, _ = host("awards", LOG, "--from", "JO62QM")
        self.assertEqual(code, 0)
        self.assertIn("DXCC: 7 worked, 3 confirmed\n", out)
        self.assertRegex(out, r"\n20M +5 +2 +1/0 +3/2 +1/0\n")
        self.assertIn("DXCC Challenge (band-entities, 160M to 6M but 60M): 7 worked, 3 confirmed",
                      out)
        self.assertIn("WAZ: 5 of 40 zones worked, 2 confirmed; missing 1 2 3 4 6 ", out)
        self.assertIn("WAC: 4 of 6 continents worked, 2 confirmed; missing AF SA\n", out)
        self.assertRegex(out, "\n497 +9A +Croatia 169\u00b0\n")
        needed = out.split("not worked: ", 1)[1].splitlines()[1:]
        codes = {int(line.split()[0]) for line in needed}
        self.assertFalse(codes & {35, 224, 230, 281, 291, 339}, "worked, yet needed")
        self.assertNotIn(81, codes)  # deleted: never needed

    def test_needed_as_csv(self):
        code, out, _ = host("awards", LOG, "--csv", "--needed")
        self.assertEqual(code, 0)
        rows = list(csv.reader(io.StringIO(out)))
        self.assertEqual(rows[0], ["dxcc", "prefix", "name"])
        self.assertIn(["497", "9A", "Croatia"], rows)
        codes = [int(r[0]) for r in rows[1:]]
        self.assertEqual(codes, sorted(set(codes)))
        self.assertFalse(set(codes) & {35, 81, 224, 230, 281, 291, 339})

    def test_a_log_that_cannot_be_opened(self):
        code, _, err = host("awards", os.path.join(self.folder, "none.adi"))
        self.assertEqual(code, 2)
        self.assertTrue(err.startswith("zarv-host: "), err)


# The statuses the fixture cluster's spots get: the band from the frequency,
# the mode from the comment or the band plan (14025 CW, 14200 phone, 7074 FT8).
SPOTS = [
    ("DL1ABC", "WORKED DUPE", "worked"),       # 20M CW: dl2xyz, not confirmed
    ("DL1ABC", "CONFIRMED DUPE", "confirmed"),  # 20M phone: record 1, a card
    ("JA1XYZ", "NEW MODE", "new-mode"),        # 20M CW: Japan only in FT4
    ("JA1ABC", "WORKED DUPE", "worked"),       # FT4 in the comment
    ("9A1A", "NEW ONE", "new-one"),
    ("DL1ABC/MM", None, ""),                   # no entity: no status
    ("DL2ABC", "CONFIRMED", "confirmed"),      # 7074: 40M FT8, LoTW
]


class SpotsWithALog(FolderTest):
    def test_each_spot_ends_with_its_status(self):
        code, out, _ = host("spots", CLUSTER, "--log", LOG, "--from", "JO62QM", "--dupe-minutes", "0")
        self.assertEqual(code, 0)
        lines = out.splitlines()
        self.assertEqual(len(lines), len(SPOTS))
        for line, (call, words, _) in zip(lines, SPOTS):
            self.assertIn(" %s " % call, line)
            if words:
                self.assertTrue(line.endswith(" km %s]" % words), line)
            else:
                self.assertTrue(line.endswith("[maritime mobile]"), line)

    def test_csv_has_log_status_before_status(self):
        code, out, _ = host("spots", CLUSTER, "--log", LOG, "--csv", "--dupe-minutes", "0")
        self.assertEqual(code, 0)
        rows = list(csv.DictReader(io.StringIO(out)))
        header = out.splitlines()[0].split(",")
        self.assertEqual(header[-2:], ["log_status", "status"])
        self.assertEqual([(r["call"], r["log_status"]) for r in rows],
                         [(call, status) for call, _, status in SPOTS])

    def test_needed_passes_only_new_ones(self):
        text = "Hello, cluster here\n" + open(CLUSTER).read()
        code, out, _ = host("spots", "-", "--log", LOG, "--needed", stdin=text.encode())
        self.assertEqual(code, 0)
        lines = out.splitlines()
        self.assertEqual(lines[0], "Hello, cluster here")  # not a spot: passes
        self.assertEqual([line.split()[4] for line in lines[1:]], ["JA1XYZ", "9A1A"])
        code, out, _ = host("spots", CLUSTER, "--log", LOG, "--needed", "--csv")
        self.assertEqual([r["log_status"] for r in csv.DictReader(io.StringIO(out))],
                         ["new-mode", "new-one"])

    def test_needed_goes_with_a_log(self):
        code, _, err = host("spots", CLUSTER, "--needed")
        self.assertEqual(code, 2)
        self.assertIn("--needed goes with --log", err)
        # Both from standard input cannot be.
        code, _, err = host("spots", "--log", "-", stdin=open(LOG, "rb").read())
        self.assertEqual(code, 2)
        self.assertIn("cannot both be standard input", err)

    def test_a_qso_logged_now_counts_at_the_next_spot(self):
        log = os.path.join(self.folder, "growing.adi")
        shutil.copy(LOG, log)
        process = subprocess.Popen(
            [HOST, "--library", LIBRARY, "--countries", COUNTRIES, "spots", "--log", log, "--dupe-minutes", "0"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        spot = b"DX de W3LPL:     14025.0  9A1A         599                            0914Z\n"

        def answer():
            process.stdin.write(spot)
            process.stdin.flush()
            ready, _, _ = select.select([process.stdout], [], [], 60)
            self.assertTrue(ready, "no answer while the next spot was held back")
            return process.stdout.readline().decode()

        try:
            self.assertTrue(answer().endswith("NEW ONE]\n"))
            with open(log, "ab") as f:
                f.write(b"<CALL:4>9A1A<BAND:3>20M<MODE:2>CW<EOR>\n")
            self.assertTrue(answer().endswith("WORKED DUPE]\n"))
            process.stdin.close()
            self.assertEqual(process.wait(timeout=60), 0)
        finally:
            if process.poll() is None:
                process.kill()


class BeamListWithALog(FolderTest):
    def test_each_call_gets_its_status(self):
        calls = b"DL1ABC\nJA1ZZZ\n9A1A\nY21ZZ\nDL1ABC/MM\nnot-a-call!\n"
        code, out, _ = host("beam", "-", "--log", LOG, stdin=calls)
        self.assertEqual(code, 0)
        header = out.splitlines()[0].split(",")
        self.assertEqual(header[-2:], ["log_status", "status"])
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual([(r["call"], r["log_status"], r["status"]) for r in rows],
                         [("DL1ABC", "confirmed", "found"), ("JA1ZZZ", "worked", "found"),
                          # Y2 is Germany's today; East Germany (81) only by DXCC.
                          ("9A1A", "new-one", "found"), ("Y21ZZ", "confirmed", "found"),
                          ("DL1ABC/MM", "", "maritime mobile"),
                          ("not-a-call!", "", "not a call sign")])
        for row in rows:
            self.assertEqual(len(row), len(header))
