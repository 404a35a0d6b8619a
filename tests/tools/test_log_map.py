"""zarv-host map --log, the wall map of what the station has and needs:
every entity's dot coloured by what the log says of its DXCC entity
(confirmed, worked and never confirmed, not worked), the key counting the
dots of each; and the same map from Python's beam_map(log=...).

The fixture log tests/data/log-status.adi (its records are worked out in
tests/data/log_status.txt), with the default sources LoTW and card:
  confirmed  230 DL (record 1, card; 3, LoTW), 291 K (record 11, card)
  worked     281 EA (record 10: eQSL only), 339 JA (4, QSL_RCVD N),
             224 OH (12), 35 VK9X (5, by its DXCC field, no band)
  left out   81, East Germany, deleted: the country file has no such entity
so of the country file's 346 entities 2 are confirmed, 4 worked, 340 not;
with eQSL too, Spain is confirmed (3, 3, 340).
"""
import os
import re
import sys
import unittest
from xml.etree import ElementTree

from host_test_support import SOURCE, FolderTest, run

SVG = "{http://www.w3.org/2000/svg}"
FIXTURE = os.path.join(SOURCE, "tests", "data", "log-status.adi")
COUNTRIES = os.path.join(SOURCE, "data", "countries.idx")
LAND = os.path.join(SOURCE, "data", "land.txt")
RED, AMBER, GREEN = "#c02a2a", "#e69500", "#1a9641"
CONFIRMED = {"DL", "K"}
WORKED = {"DL", "K", "EA", "JA", "OH", "VK9X"}


def dots(svg_path):
    """(group id, prefix, classes, fill) of every entity's dot, on the world
    and in the windows; the fill is the dot's own or its group's."""
    root = ElementTree.parse(svg_path).getroot()
    found = []
    for group in root.iter(SVG + "g"):
        gid = group.get("id", "")
        if gid != "countries" and not re.fullmatch(r"window-\d+-countries", gid):
            continue
        for c in group.findall(SVG + "circle"):
            prefix = c.find(SVG + "title").text.split(" ")[0]
            found.append((gid, prefix, c.get("class").split(), c.get("fill", group.get("fill"))))
    return found


def key_texts(svg_path):
    root = ElementTree.parse(svg_path).getroot()
    key = next(g for g in root.iter(SVG + "g") if g.get("id") == "key")
    return ["".join(t.itertext()) for t in key.iter(SVG + "text")]


class LogMap(FolderTest):
    def draw(self, *args):
        out = self.path("map.svg")
        code, stdout, err = run("map", "--from", "JO62QM", "--countries", COUNTRIES, "--out", out,
                                *args)
        self.assertEqual(code, 0, err)
        return out, stdout

    def test_each_dot_has_the_colour_of_what_the_log_says_of_its_entity(self):
        for sources, confirmed in ((None, CONFIRMED), ("lotw,card,eqsl", CONFIRMED | {"EA"}),
                                   ("lotw", {"DL"})):
            with self.subTest(sources=sources):
                out, _ = self.draw("--log", FIXTURE,
                                   *(["--confirmed-by", sources] if sources else []))
                drawn = dots(out)
                self.assertGreater(len(drawn), 300)
                for gid, prefix, classes, fill in drawn:
                    want = ("confirmed", GREEN) if prefix in confirmed else (
                        ("worked", AMBER) if prefix in WORKED else ("not-worked", RED))
                    self.assertEqual((classes[1:], fill), ([want[0]], want[1]), (gid, prefix))
                # The near ones are in the window too, of the same colour.
                self.assertIn(("window-1-countries", "DL", ["near", "confirmed"], GREEN), drawn)

    def test_the_key_counts_the_dots_of_each_colour(self):
        for extra, counts in (((), (2, 4, 340)), (("--confirmed-by", "card,eqsl"), (3, 3, 340)),
                              (("--confirmed-by", "eqsl"), (1, 5, 340)),
                              (("--dxcc",), (2, 4, 334))):
            with self.subTest(extra=extra):
                out, stdout = self.draw("--log", FIXTURE, *extra)
                texts = key_texts(out)
                self.assertIn("confirmed (%d)" % counts[0], texts)
                self.assertIn("worked (%d)" % counts[1], texts)
                self.assertIn("not worked (%d)" % counts[2], texts)
                self.assertIn("colours: the log's 10 QSOs by DXCC entity", texts)
                self.assertFalse([t for t in texts if t.startswith("country (")])
                world = [d for d in dots(out) if d[0] == "countries"]
                self.assertEqual(len(world), sum(counts))
                self.assertIn("; from the log's 10 QSOs: %d confirmed, %d worked, %d not worked"
                              % counts, stdout)

    def test_an_entity_of_the_file_that_is_none_takes_its_dxcc_entitys_colour(self):
        # Shetland (*GM/s in the country file) counts for Scotland (GM).
        log = self.write("gm.adi", b"<CALL:6>GM3ABC<BAND:3>20M<MODE:2>CW<QSL_RCVD:1>Y<EOR>\n")
        out, _ = self.draw("--log", log)
        marks = {prefix: classes[1] for _, prefix, classes, _ in dots(out)}
        self.assertEqual((marks["GM"], marks["*GM/s"]), ("confirmed", "confirmed"))
        self.assertEqual(marks["G"], "not-worked")

    def test_an_empty_log_needs_everything(self):
        log = self.write("empty.adi", b"header<EOH>\n")
        out, stdout = self.draw("--log", log)
        self.assertEqual({d[3] for d in dots(out)}, {RED})
        self.assertIn("from the log's 0 QSOs: 0 confirmed, 0 worked, 346 not worked", stdout)

    def test_without_a_log_the_map_has_one_colour(self):
        out, stdout = self.draw()
        self.assertEqual({(len(d[2]), d[3]) for d in dots(out)}, {(1, RED)})
        self.assertIn("country (346)", key_texts(out))
        self.assertNotIn("log", stdout)

    def test_what_it_cannot_use(self):
        for args, code, says in (
                (("--confirmed-by", "lotw"), 2, "--confirmed-by goes with --log LOG.adi"),
                (("--log", FIXTURE, "--confirmed-by", "lotw,fax"), 2, "--confirmed-by takes lotw, card and eqsl"),
                (("--log", FIXTURE, "--confirmed-by", ""), 2, "--confirmed-by takes lotw, card and eqsl"),
                (("--log", "no-such-log.adi"), 2, "no-such-log.adi")):
            with self.subTest(args=args):
                out = self.path("never.svg")
                got, _, err = run("map", "--from", "JO62QM", "--countries", COUNTRIES, "--out",
                                  out, *args, cwd=self.folder)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
                self.assertFalse(os.path.exists(out))


class PythonLogMap(FolderTest):
    """Python's beam_map draws with a Log what zarv-host draws with --log,
    byte for byte, and without one what it draws without."""

    def test_the_same_map_as_zarv_host(self):
        sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
        import zarv
        env_date = "2023-11-14"  # SOURCE_DATE_EPOCH 1700000000
        with zarv.Countries(COUNTRIES, mode="snapshot") as countries:
            for confirmed_by, host_args in ((("lotw", "card"), ["--log", FIXTURE]),
                                            (("eqsl",), ["--log", FIXTURE, "--confirmed-by",
                                                         "eqsl"]),
                                            (None, [])):
                with self.subTest(confirmed_by=confirmed_by):
                    log = (zarv.Log(FIXTURE, countries, confirmed_by=confirmed_by)
                           if confirmed_by else None)
                    s = countries.beam_map(self.path("py.svg"), "JO62QM", log=log, land=LAND,
                                           date=env_date)
                    os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
                    try:
                        code, _, err = run("map", "--from", "JO62QM", "--countries", COUNTRIES,
                                           "--out", self.path("host.svg"), *host_args)
                    finally:
                        del os.environ["SOURCE_DATE_EPOCH"]
                    self.assertEqual(code, 0, err)
                    self.assertEqual(self.read("py.svg"), self.read("host.svg"))
                    self.assertEqual(s.countries, 346)
                    if log is None:
                        self.assertIsNone(s.log)
                    else:
                        self.assertEqual(sum(s.log[:3]), 346)
                        self.assertEqual(s.log.qsos, 10)
                        log.close()
            # A followed log is read on before the map is drawn: a QSO logged
            # now colours the next map.
            log_path = self.write("growing.adi", b"<EOH>\n<CALL:6>DL1ABC<BAND:3>20M<MODE:2>CW"
                                                  b"<EOR>\n")
            with zarv.Log(log_path, countries, follow=True) as log:
                first = countries.beam_map(self.path("1.svg"), "JO62QM", log=log, land=LAND)
                with open(log_path, "ab") as f:
                    f.write(b"<CALL:4>9A1A<BAND:3>40M<MODE:3>SSB<QSL_RCVD:1>Y<EOR>\n")
                second = countries.beam_map(self.path("2.svg"), "JO62QM", log=log, land=LAND)
            self.assertEqual((first.log, second.log), (zarv.MapLogSummary(0, 1, 345, 1),
                                                       zarv.MapLogSummary(1, 1, 344, 2)))
            marks = {d[1]: d[2][1] for d in dots(self.path("2.svg"))}
            self.assertEqual((marks["DL"], marks["9A"]), ("worked", "confirmed"))
            with self.assertRaises(zarv.BadInput):
                countries.beam_map(self.path("x.svg"), "JO62QM", log="log.adi", land=LAND)


if __name__ == "__main__":
    unittest.main()
