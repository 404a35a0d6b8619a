"""Beam headings to call signs through zarv-host: the country index made from
the country file, the rules that take a call to its country, Maidenhead
locators against Hamlib, and the azimuthal map. test_python_host.py runs the
same tables through the Python host."""
import math
import os
import random
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

from host_test_support import FolderTest, SOURCE, run

DATA = os.path.join(SOURCE, "examples", "data")
HAMLIB_LOCATOR = os.environ.get("ZARV_HAMLIB_LOCATOR", "")
CI = os.environ.get("CI") == "true"


# Calls with the first two lines of `beam`, worked out from the country file:
# (call as typed, country line, position line, the rule it shows).
CALLS = [
    ("DL1ABC", "Fed. Rep. of Germany (DL), EU, CQ 14, ITU 28", "51.00,10.00 (JO51AA)",
     "prefix DL"),
    ("dl1abc/qrp", "Fed. Rep. of Germany (DL), EU, CQ 14, ITU 28", "51.00,10.00 (JO51AA)",
     "upper-cased, /QRP dropped"),
    ("W6XYZ", "United States (K), NA, CQ 3, ITU 6", "37.60,-91.87 (EM47BO)",
     "the zones of prefix W6(3)[6]"),
    ("VE2ABC", "Canada (VE), NA, CQ 5, ITU 4", "44.35,-78.75 (FN04PI)",
     "prefix VE2[4]: ITU only"),
    ("EF6", "Spain (EA), EU, CQ 14, ITU 37", "40.32,-3.43 (IN80GH)",
     "the whole call =EF6 beats the prefix EF6"),
    ("EF6ABC", "Balearic Islands (EA6), EU, CQ 14, ITU 37", "39.60,2.95 (JM19LO)",
     "the prefix EF6"),
    ("K1ER", "Hawaii (KH6), OC, CQ 31, ITU 61", "21.12,-157.48 (BL11GC)",
     "a whole call of Hawaii with a K prefix"),
    ("K1ER/P", "United States (K), NA, CQ 5, ITU 8", "37.60,-91.87 (EM47BO)",
     "only the call itself is a whole call"),
    ("R25EMW", "European Russia (UA), EU, CQ 17, ITU 19", "53.65,41.37 (LO03QP)",
     "the zones of the whole call =R25EMW(17)[19]"),
    ("K1ABC/P/M", "United States (K), NA, CQ 5, ITU 8", "37.60,-91.87 (EM47BO)",
     "/M and /P dropped"),
    ("F/DL1ABC", "France (F), EU, CQ 14, ITU 27", "46.00,2.00 (JN16AA)", "the shorter part"),
    ("DL1ABC/F", "France (F), EU, CQ 14, ITU 27", "46.00,2.00 (JN16AA)", "the shorter part"),
    ("W1ABC/KH6", "Hawaii (KH6), OC, CQ 31, ITU 61", "21.12,-157.48 (BL11GC)",
     "the shorter part"),
    ("UA9ABC/1", "European Russia (UA), EU, CQ 16, ITU 29", "53.65,41.37 (LO03QP)",
     "the call area digit: UA1ABC"),
    ("UA9ABC", "Asiatic Russia (UA9), AS, CQ 17, ITU 30", "55.88,84.08 (NO25AV)",
     "the longer prefix UA9 over U"),
    ("4U1A", "Vienna Intl Ctr (*4U1V), EU, CQ 15, ITU 28", "48.20,16.30 (JN88DE)",
     "a whole call listed twice: the first kept"),
    ("3D2R", "Rotuma Island (3D2/r), OC, CQ 32, ITU 56", "-12.48,177.08 (RH87MM)",
     "a whole call, the only way to Rotuma"),
]
# From DL1ABC's country: due south, and a sphere of another radius; the long
# path is the opposite bearing and the rest of the great circle.
PATHS = [
    (("--from", "80.0,10.0"), "180.0 degrees, 3225 km", "0.0 degrees, 36806 km"),
    (("--from", "JO62QM", "--radius", "1000"), "235.3 degrees, 45 km", "55.3 degrees, 6238 km"),
]
BAD_BEAMS = [["DL1!"], [""], ["/"], ["DL1ABC", "--from", "JO6"], ["DL1ABC", "--from", "ZZ99"],
             ["DL1ABC", "--from", "91,0"], ["DL1ABC", "--from", "JO62QM", "--radius", "0"]]
BAD_LOCATORS = [["JO62Q"], ["JZ62"], ["JO62QZ"], ["91,0"], ["x,1"],
                ["1,2", "--precision", "5"]]
NO_COUNTRY = [
    ("K1ABC/MM", "maritime mobile, no country"),
    ("k1abc/am", "aeronautical mobile, no country"),
    ("QQ0QQ", "no country"),
    ("0", "no country"),
]


class CountryIndex(FolderTest):
    def test_rebuilds_the_committed_index_byte_for_byte(self):
        code, out, err = run("countries", os.path.join(DATA, "cty.csv"), self.path("countries"))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "wrote %s.idx: 346 countries (0 more rows for overrides), 7738 "
                         "prefixes, 11219 whole calls, 20024 keys; 7447 whole calls longer "
                         "than 6 bytes left out, 35 listed twice (the first kept)\n"
                         % self.path("countries"))
        for name in ("countries.idx", "countries.dat"):
            with open(os.path.join(DATA, name), "rb") as f:
                self.assertEqual(self.read(name), f.read(), name)

    def test_overrides_of_position_and_continent_make_rows_of_their_own(self):
        csv = self.write("cty.csv", b"AA,Alpha Land,1,EU,14,28,50.00,-10.00,-1.0,AA "
                         b"=AA1XY<10.50/20.25>{AF}(33)[44];\r\n"
                         b"BB,Beta Land,2,NA,5,8,-30.00,100.00,5.0,BB =BB1XYZ7 AA1;\n")
        code, out, _ = run("countries", csv, self.path("c"))
        self.assertEqual(code, 0)
        self.assertIn("2 countries (1 more rows for overrides), 3 prefixes, 1 whole calls", out)
        self.assertIn("1 whole calls longer than 6 bytes left out", out)
        index = self.path("c.idx")
        cases = [("AA1XY", "Alpha Land (AA), AF, CQ 33, ITU 44", "10.50,-20.25"),
                 ("AA1XYZ", "Beta Land (BB), NA, CQ 5, ITU 8", "-30.00,-100.00"),
                 ("AA2", "Alpha Land (AA), EU, CQ 14, ITU 28", "50.00,10.00")]
        for call, line, place in cases:
            code, out, _ = run("beam", call, "--countries", index)
            self.assertEqual(code, 0, call)
            self.assertEqual(out.splitlines()[:2][0], "%s: %s" % (call, line))
            self.assertTrue(out.splitlines()[1].startswith("position: " + place), out)

    def test_a_country_file_that_cannot_be_read(self):
        cases = [(b"AA,Alpha,1,EU,14,28,50,-10,-1.0\n", "line 1: not PRIMARY,Name"),
                 (b"AA,Alpha,1,EU,x,28,50,-10,-1.0,AA;\n", "CQ zone 'x'"),
                 (b"AA,Alpha,1,EU,14,28,95,-10,-1.0,AA;\n", "the position '95,-10'"),
                 (b"AA,Alpha,1,EU,14,28,50,-10,-1.0,A!A;\n", "'A!A' is not a prefix"),
                 (b"AA,Alpha,1,EU,14,28,50,-10,-1.0,AA(14;\n", "cut short"),
                 (b"AA,Alpha,1,EU,14,28,50,-10,-1.0,AAAAAAA;\n", "longer than 6 bytes")]
        for data, message in cases:
            csv = self.write("cty.csv", data)
            code, out, err = run("countries", csv, self.path("c"))
            self.assertEqual((code, out), (2, ""), data)
            self.assertIn(message, err, data)
            self.assertNotIn("c.idx", os.listdir(self.folder))


class Beam(unittest.TestCase):
    def test_every_rule_in_both_hosts(self):
        for call, country, position, rule in CALLS:
            expected = "%s: %s\nposition: %s\n" % (call.upper(), country, position)
            self.assertEqual(run("beam", call), (0, expected, ""), rule)
        for call, answer in NO_COUNTRY:
            self.assertEqual(run("beam", call), (1, "%s: %s\n" % (call.upper(), answer), ""))

    def test_a_call_of_n_characters_costs_at_most_n_searches(self):
        # A search of 20 024 keys reads at most 15; the country's row one more.
        for call, _, _, rule in CALLS:
            code, out, _ = run("beam", call, "--count")
            reads = int(out.splitlines()[-1].split(": ")[1])
            self.assertLessEqual(reads, 15 * len(call) + 1, rule)
            self.assertGreaterEqual(reads, 14, rule)

    def test_short_and_long_path(self):
        expected = ("DL1ABC: Fed. Rep. of Germany (DL), EU, CQ 14, ITU 28\n"
                    "position: 51.00,10.00 (JO51AA)\n"
                    "short path: 235.3 degrees, 287 km\n"
                    "long path: 55.3 degrees, 39743 km\n")
        for frm in ("JO62QM", "jo62qm", "52.520833,13.375"):
            self.assertEqual(run("beam", "DL1ABC", "--from", frm), (0, expected, ""), frm)
        for args, short, long in PATHS:
            code, out, _ = run("beam", "DL1ABC", *args)
            self.assertEqual(code, 0)
            self.assertEqual(out.splitlines()[2:], ["short path: " + short, "long path: " + long])

    def test_bad_calls_and_stations_get_one_line_and_exit_2(self):
        for args in BAD_BEAMS:
            code, out, err = run("beam", *args)
            self.assertEqual((code, out, err.count("\n")), (2, "", 1), args)


class Locators(FolderTest):
    def test_both_ways_and_bad_ones(self):
        self.assertEqual(run("locator", "52.52,13.405", "JO62QM", "jo62", "JO62QM38"),
                         (0, "52.52,13.405: JO62QM\nJO62QM: 52.520833,13.375000\n"
                             "JO62: 52.500000,13.000000\nJO62QM38: 52.535417,13.362500\n", ""))
        self.assertEqual(run("locator", "51,10", "-90,-180", "89.99999,179.99999", "0,180")[1],
                         "51,10: JO51AA\n-90,-180: AA00AA\n89.99999,179.99999: RR99XX\n"
                         "0,180: AJ00AA\n")
        for args in BAD_LOCATORS:
            code, out, err = run("locator", *args)
            self.assertEqual((code, out, err.count("\n")), (2, "", 1), args)

    @unittest.skipIf(not HAMLIB_LOCATOR and not CI, "built without Hamlib (libhamlib-dev)")
    def test_the_same_as_hamlib_on_random_positions(self):
        self.assertTrue(os.path.exists(HAMLIB_LOCATOR), "no Hamlib helper: install libhamlib-dev")
        rng = random.Random(20261214)
        # Four decimals: never within a millionth of a degree of a border, so
        # that no rounding of the last bit can put a position on the other side.
        points = [(rng.randint(-899999, 899999) / 1e4, rng.randint(-1799999, 1799999) / 1e4)
                  for _ in range(1000)]
        hamlib = subprocess.run([HAMLIB_LOCATOR], input="".join("%.4f %.4f\n" % p for p in points),
                                capture_output=True, text=True, timeout=60, check=True)
        rows = [line.split() for line in hamlib.stdout.splitlines()]
        self.assertEqual(len(rows), len(points))
        texts = ["%.4f,%.4f" % p for p in points]
        for precision, column in (("4", 0), ("6", 3), ("8", 6)):
            code, out, _ = run("locator", *texts, "--precision", precision)
            self.assertEqual(code, 0)
            ours = [line.split(": ")[1] for line in out.splitlines()]
            self.assertEqual(ours, [row[column] for row in rows], precision)
            locators = [row[column] for row in rows]
            code, out, _ = run("locator", *locators)
            centres = [line.split(": ")[1] for line in out.splitlines()]
            self.assertEqual(centres, ["%s,%s" % (row[column + 1], row[column + 2])
                                       for row in rows], precision)


class Map(FolderTest):
    def test_the_map_agrees_with_its_titles_and_renders(self):
        code, out, err = run("map", "--from", "JO62QM", "--out", self.path("map.svg"))
        self.assertEqual((code, out, err),
                         (0, "wrote %s: 346 countries from JO62QM\n" % self.path("map.svg"), ""))
        svg = "{http://www.w3.org/2000/svg}"
        root = ElementTree.parse(self.path("map.svg")).getroot()
        self.assertEqual((root.tag, root.get("version")), (svg + "svg", "1.1"))
        edge = root.find(".//%scircle[@id='edge']" % svg)
        cx, cy, rim = (float(edge.get(k)) for k in ("cx", "cy", "r"))
        heading = root.find(".//%stext[@id='heading']" % svg).text
        self.assertIn("JO62QM (52.52,13.38)", heading)
        countries = root.findall(".//%scircle[@class='country']" % svg)
        self.assertEqual(len(countries), 346)
        titles = {}
        for dot in countries:
            title = dot.find(svg + "title").text
            m = re.fullmatch(r"(\S+) (.+): (\d+\.\d) degrees, (\d+) km", title)
            self.assertIsNotNone(m, title)
            titles[m.group(1)] = title
            bearing, distance = math.radians(float(m.group(3))), float(m.group(4))
            radius = distance / (math.pi * 6371) * rim
            self.assertAlmostEqual(float(dot.get("cx")), cx + radius * math.sin(bearing), delta=0.5)
            self.assertAlmostEqual(float(dot.get("cy")), cy - radius * math.cos(bearing), delta=0.5)
            self.assertLessEqual(math.hypot(float(dot.get("cx")) - cx, float(dot.get("cy")) - cy),
                                 rim + 0.01)
        self.assertEqual(titles["DL"], "DL Fed. Rep. of Germany: 235.3 degrees, 287 km")
        self.assertTrue(titles["3B6"].startswith("3B6 Agalega & St. Brandon: "))
        labels = root.findall(".//%sg[@id='labels']/%stext" % (svg, svg))
        self.assertGreater(len(labels), 150)
        self.assertEqual(len(root.findall(".//%sg[@id='grid']/%sline" % (svg, svg))), 12)

        converter = shutil.which("rsvg-convert")
        if converter is None and not CI:
            self.skipTest("rsvg-convert (librsvg2-bin) is not installed")
        self.assertIsNotNone(converter, "rsvg-convert is missing: install librsvg2-bin")
        subprocess.run([converter, self.path("map.svg"), "-o", self.path("map.png")], check=True,
                       timeout=60)
        png = self.read("map.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")),
                         (1000, 1080))

    def test_the_map_needs_a_station(self):
        code, out, err = run("map")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("map needs --from", err)


if __name__ == "__main__":
    unittest.main()
