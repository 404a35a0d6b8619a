"""The Python face of a log's status (zarv.Log) gives the answers of the
shared table tests/data/log_status.txt, as the C face does
(tests/c_face/log_test.cpp), and follows a log that grows."""
import os
import sys
import unittest

from host_test_support import LIBRARY, SOURCE, FolderTest

sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
import zarv  # noqa: E402

COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")
FIXTURE = os.path.join(SOURCE, "tests", "data", "log-status.adi")
TABLE = os.path.join(SOURCE, "tests", "data", "log_status.txt")


def shared_table():
    with open(TABLE) as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line, [None if field == "-" else field for field in line.split("|")]


class PythonLog(FolderTest):
    def setUp(self):
        super().setUp()
        self.countries = zarv.Countries(COUNTRIES, lib=LIBRARY, mode="snapshot")
        self.addCleanup(self.countries.close)

    def test_every_status_of_the_shared_table(self):
        lines = 0
        for line, (sources, candidate, band, mode, status, dupe, dxcc, deleted) in shared_table():
            with zarv.Log(FIXTURE, self.countries, confirmed_by=sources.split(",")) as log:
                a = log.status(candidate, band, mode)
            got = ("no-entity|0|0|0" if a is None else
                   "%s|%d|%d|%d" % (a.status, a.dupe, a.dxcc, a.deleted))
            self.assertEqual(got, "|".join((status, dupe, dxcc, deleted)), line)
            lines += 1
        self.assertGreaterEqual(lines, 30)

    def test_the_answer_names_what_it_took(self):
        with zarv.Log(FIXTURE, self.countries) as log:
            self.assertEqual(log.status("dl1abc", "14.2", "usb"),
                             zarv.LogStatus("confirmed", True, 230, "FEDERAL REPUBLIC OF GERMANY",
                                            False, "20M", "PHONE"))
            self.assertEqual(log.status(35).band, None)
            summary, rows = log.table()
        self.assertEqual((summary.records, summary.qsos, summary.from_dxcc, summary.from_call),
                         (14, 10, 2, 8))
        self.assertEqual({k: v[:2] for k, v in summary.left_out.items()},
                         {"no_call": (1, 7), "unknown_band": (1, 8), "broken": (1, 9),
                          "no_entity": (1, 13)})
        self.assertIn("record 9 at byte", summary.broken_reason)
        dl = next(r for r in rows if r.kind == "entity" and r.code == 230)
        self.assertEqual(dl.worked, {"15M": {"PHONE"}, "20M": {"PHONE", "CW"}, "40M": {"DIGITAL"}})
        self.assertEqual(dl.confirmed, {"20M": {"PHONE"}, "40M": {"DIGITAL"}})
        oh = next(r for r in rows if r.code == 224 and r.kind == "entity")
        self.assertEqual(oh.worked, {"20M": {None}})
        self.assertEqual([r.name for r in rows if r.kind == "continent"], ["AS", "EU", "NA", "OC"])

    def test_errors_are_python_s(self):
        with self.assertRaises(zarv.FileNotFound):
            zarv.Log(os.path.join(self.folder, "missing.adi"))
        with self.assertRaises(zarv.BadInput):
            zarv.Log(FIXTURE, confirmed_by=("fax",))
        with self.assertRaises(zarv.BadInput):
            zarv.Log("-", follow=True)
        with zarv.Log(FIXTURE, self.countries) as log:
            with self.assertRaises(zarv.NotACallSign):
                log.status("DL-1")
            with self.assertRaises(zarv.BadInput):
                log.status("DL1ABC", "11m")
            with self.assertRaises(zarv.BadInput):
                log.status(999)
        with self.assertRaises(ValueError):
            log.status("DL1ABC")  # closed

    def test_awards_as_zarv_host_counts_them(self):
        # The counts of tests/tools/test_log_commands.py, through Python.
        with zarv.Log(FIXTURE, self.countries) as log:
            rows = log.awards(csv=True).splitlines()
            needed = log.awards(csv=True, needed=True).splitlines()
            text = log.awards(frm="JO62QM")
        self.assertEqual(rows[:2], ["award,band,mode,worked,confirmed", "DXCC,all,all,7,3"])
        self.assertEqual(rows[-3:], ["CHALLENGE,all,all,7,3", "WAZ,all,all,5,2",
                                     "WAC,all,all,4,2"])
        self.assertEqual(needed[0], "dxcc,prefix,name")
        self.assertIn("497,9A,Croatia", needed)
        self.assertNotIn("81", [row.split(",")[0] for row in needed])  # deleted
        self.assertIn("9A      Croatia 169\u00b0\n", text)
        with zarv.Log(FIXTURE, self.countries) as log:
            with self.assertRaises(zarv.BadInput):
                log.awards(frm="nowhere")

    def test_a_followed_log_sees_a_qso_logged_now(self):
        with open(FIXTURE, "rb") as f:
            path = self.write("log.adi", f.read())
        log = zarv.Log(path, self.countries, follow=True)
        self.assertEqual(log.status("9A1A", "20m", "cw").status, "new-one")
        with open(path, "a") as f:
            f.write("<CALL:4>9A1A <BAND:3>20M <MODE:2>CW <EOR>\n")
        a = log.status("9A1A", "20m", "cw")
        self.assertEqual((a.status, a.dupe), ("worked", True))
        self.assertEqual(log.table()[0].reads, 1)
        # The countries handle closed by its owner stays usable by the log.
        self.countries.close()
        self.assertEqual(log.status("9A1B", "20m", "ssb").status, "new-mode")
        log.close()


if __name__ == "__main__":
    unittest.main()
