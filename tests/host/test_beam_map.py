"""zarv-host map as an operator uses it: printed on one page, the land where
it is, every entity with a label (or, where the map is too crowded, a line
in the list of the rest), no label on another label or on a dot.

The maps are drawn once for four stations: Berlin, the north-east of the
United States, Tokyo and Buenos Aires (whose antipode lies off the coast of
China, so that the land of Asia runs round the rim). The land is checked on
the rendered picture: rsvg-convert draws the map with only its sea and land,
and the pixel at the place a city projects to must have the land's colour,
at a place in an ocean the sea's.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import unittest
import zlib
from xml.etree import ElementTree

from host_test_support import FolderTest, run

CI = os.environ.get("CI") == "true"
SVG = "{http://www.w3.org/2000/svg}"
STATIONS = {"JO62QM": (52.521, 13.375), "FN31": (41.5, -73.0), "PM95": (35.5, 139.0),
            "GF05": (-34.5, -59.0)}
LAND = (0xe8, 0xdf, 0xbf)
SEA = (0xdc, 0xeb, 0xf5)
# (latitude, longitude): cities on land, and places at sea.
# A pixel of the picture is some 40 km of the world: where the coast at
# 1:110m runs through a city (Sydney's harbour, the shore of the Rio de la
# Plata), the place is its western suburbs.
ON_LAND = {"Berlin": (52.52, 13.40), "Tokyo": (35.68, 139.69), "Sydney": (-33.75, 150.70),
           "Buenos Aires": (-34.60, -58.70), "Nairobi": (-1.29, 36.82),
           "Xi'an": (34.27, 108.95)}
AT_SEA = {"North Atlantic": (35.0, -40.0), "Pacific": (0.0, -140.0),
          "Indian Ocean": (-25.0, 75.0), "South Atlantic": (-30.0, -15.0),
          "Yellow Sea": (35.5, 123.5), "Tasman Sea": (-40.0, 160.0)}


def projected(station, place):
    """The angular distance (radians) and bearing (radians, clockwise from
    north) of place from station: the azimuthal equidistant projection."""
    lat0, lon0 = map(math.radians, station)
    lat, lon = map(math.radians, place)
    d = lon - lon0
    east = math.cos(lat) * math.sin(d)
    north = math.cos(lat0) * math.sin(lat) - math.sin(lat0) * math.cos(lat) * math.cos(d)
    along = math.sin(lat0) * math.sin(lat) + math.cos(lat0) * math.cos(lat) * math.cos(d)
    return math.atan2(math.hypot(east, north), along), math.atan2(east, north)


def png_rows(path):
    """The rows of an 8-bit RGB or RGBA PNG, as bytes, and the bytes a pixel."""
    with open(path, "rb") as f:
        data = f.read()
    at, chunks = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            chunks += body
    raw = zlib.decompress(chunks)
    size = 4 if colour == 6 else 3
    stride = width * size
    rows, before, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - size] if x >= size else 0
            b = before[x]
            c = before[x - size] if x >= size else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        before = line
    return rows, size


def text_box(x, y, size, text):
    """The box a label's text takes: an estimate from its font size, 0.7 em a
    character, 1 em for M and W, 0.35 em for narrow ones."""
    em = sum(1.0 if c in "MWmw" else 0.35 if c in " .Iijl" else 0.7 for c in text)
    return (x, y - 0.8 * size, x + em * size, y + 0.25 * size)


def boxes_meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def box_meets_circle(b, cx, cy, r):
    x, y = min(max(cx, b[0]), b[2]), min(max(cy, b[1]), b[3])
    return math.hypot(x - cx, y - cy) < r


def floats(element, *names):
    return [float(element.get(name)) for name in names]


class BeamMap(FolderTest):
    @classmethod
    def setUpClass(cls):
        cls.svgs = {}
        cls._maps = FolderTest("run")
        cls._maps.setUp()
        for station in STATIONS:
            out = cls._maps.path(station + ".svg")
            code, _, err = run("map", "--from", station, "--call", "DL1ABC", "--out", out)
            assert code == 0, err
            cls.svgs[station] = ElementTree.parse(out)

    @classmethod
    def tearDownClass(cls):
        cls._maps.tearDown()

    def converter(self):
        found = shutil.which("rsvg-convert")
        if found is None and not CI:
            self.skipTest("rsvg-convert (librsvg2-bin) is not installed")
        self.assertIsNotNone(found, "rsvg-convert is missing: install librsvg2-bin")
        return found

    def test_the_land_and_the_sea_are_where_they_are(self):
        converter = self.converter()
        dpi = 100
        wrong = []
        for station, where in STATIONS.items():
            tree = ElementTree.parse(self._maps.path(station + ".svg"))
            root = tree.getroot()
            edge = root.find(".//%scircle[@id='edge']" % SVG)
            cx, cy, rim = floats(edge, "cx", "cy", "r")
            # Only the sea and the land, without the coast's line.
            for child in list(root):
                land = child.find(SVG + "path[@id='land']")
                if land is not None:
                    child.set("stroke", "none")
                elif child.get("id") != "edge" and child.tag not in (SVG + "rect", SVG + "defs"):
                    root.remove(child)
            tree.write(self.path("land.svg"))
            subprocess.run([converter, "-d", str(dpi), "-p", str(dpi), self.path("land.svg"),
                            "-o", self.path("land.png")], check=True, timeout=60)
            rows, size = png_rows(self.path("land.png"))
            for places, colour in ((ON_LAND, LAND), (AT_SEA, SEA)):
                for name, place in places.items():
                    c, bearing = projected(where, place)
                    r = c / math.pi * rim
                    x = int((cx + r * math.sin(bearing)) * dpi / 25.4)
                    y = int((cy - r * math.cos(bearing)) * dpi / 25.4)
                    pixel = tuple(rows[y][x * size:x * size + 3])
                    if max(abs(p - q) for p, q in zip(pixel, colour)) > 6:
                        wrong.append("%s from %s: %s" % (name, station, pixel))
        self.assertEqual(wrong, [])

    def labels(self, root):
        """Every label of the map: (its group's id, its text, its box)."""
        found = []
        for group in root.iter(SVG + "g"):
            if group.get("class") == "labels":
                size = float(group.get("font-size"))
                for text in group.findall(SVG + "text"):
                    x, y = floats(text, "x", "y")
                    found.append((group.get("id"), text.text, text_box(x, y, size, text.text)))
        return found

    def test_every_entity_has_a_label_or_a_line_in_the_list(self):
        for station, tree in self.svgs.items():
            root = tree.getroot()
            plain = {}
            for dot in root.iter(SVG + "circle"):
                if dot.get("class") == "country":
                    prefix = dot.find(SVG + "title").text.split(" ")[0]
                    bare = prefix.lstrip("*").split("/")[0]
                    plain[bare] = plain.get(bare, 0) + 1
            self.assertEqual(sum(plain.values()), 346)
            texts = [text for _, text, _ in self.labels(root)]
            listed = root.find(".//%sg[@id='legend']" % SVG)
            if listed is not None:
                for line in listed.findall(SVG + "text")[1:]:
                    m = re.fullmatch(r"(.+) \d+\u00b0, \d+ km", line.text)
                    self.assertIsNotNone(m, line.text)
                    texts.append(m.group(1))
            # One label or line for each entity, each its own, with the prefix
            # as operators know it first and, where several share it, the
            # name after it.
            self.assertEqual(len(texts), len(set(texts)), station)
            firsts = {}
            for text in texts:
                self.assertNotRegex(text, r"[*/]")
                firsts[text.split(" ")[0]] = firsts.get(text.split(" ")[0], 0) + 1
            self.assertEqual(firsts, plain, station)
            self.assertTrue({"DL", "F", "G", "I", "EA", "JA", "GM Shetland", "JW Bear",
                             "3D2 Rotuma", "FO Austral"} <= set(texts), station)
            # Most on the map itself: the list is for the few left over.
            self.assertLess(len(texts) - len(self.labels(root)), 30, station)

    def test_no_label_covers_another_label_or_a_dot(self):
        for station, tree in self.svgs.items():
            root = tree.getroot()
            labels = self.labels(root)
            for i, (_, text, box) in enumerate(labels):
                for _, other, other_box in labels[i + 1:]:
                    self.assertFalse(boxes_meet(box, other_box), (station, text, other))
            # Each label against the dots of its part of the page: the world's
            # against the world's and the station, a window's against its own.
            dots = {"labels": [floats(c, "cx", "cy", "r") for c in root.iter(SVG + "circle")
                               if c.get("class") == "country" or c.get("id") == "station"]}
            for window in root.findall("%sg" % SVG):
                if window.find("%sg[@class='labels']" % SVG) is not None:
                    dots[window.get("id") + "-labels"] = [
                        floats(c, "cx", "cy", "r") for c in window.iter(SVG + "circle")
                        if c.get("class") == "near" or c.get("fill") == "#0a5cc2"]
            self.assertGreaterEqual(len(dots), 2, station)  # the world and a window at least
            for group, text, box in labels:
                for cx, cy, r in dots[group]:
                    self.assertFalse(box_meets_circle(box, cx, cy, r), (station, group, text))

    def test_one_page_of_a4_or_letter_with_the_call_the_release_and_the_date(self):
        converter = self.converter()
        for paper, size, points in (("a4", ("210mm", "297mm"), b"595"),
                                    ("letter", ("8.5in", "11in"), b"612")):
            out = self.path(paper + ".svg")
            done = subprocess.run(
                [os.environ["ZARV_HOST"], "--library", os.environ["ZARV_LIBRARY"], "map", "--from",
                 "FN31", "--paper", paper, "--dxcc", "--call", "w1aw", "--out", out],
                capture_output=True, timeout=300, env=dict(os.environ, SOURCE_DATE_EPOCH="1765843200"))
            self.assertEqual((done.returncode, done.stdout.decode()),
                             (0, "wrote %s: 340 countries from FN31\n" % out))
            root = ElementTree.parse(out).getroot()
            self.assertEqual((root.get("width"), root.get("height")), size)
            self.assertEqual(root.find(".//%stext[@id='heading']" % SVG).text,
                             "Beam headings from W1AW at FN31 (41.50,-73.00)")
            self.assertEqual(root.find(".//%stext[@id='release']" % SVG).text,
                             "Country file VER20230502, drawn 2025-12-16")
            titles = [c.find(SVG + "title").text for c in root.iter(SVG + "circle")
                      if c.get("class") == "country"]
            self.assertEqual(len(titles), 340)
            self.assertFalse([t for t in titles if t.startswith("*")])
            subprocess.run([converter, "-f", "pdf", out, "-o", self.path(paper + ".pdf")],
                           check=True, timeout=60)
            pdf = self.read(paper + ".pdf")
            self.assertEqual(len(re.findall(rb"/Type\s*/Page[^s]", pdf)), 1)
            self.assertRegex(pdf, rb"/MediaBox\s*\[\s*0 0 " + points)

    def test_options_it_cannot_use(self):
        for args, message in ((("--paper", "a3"), "--paper 'a3' is not a4 or letter"),
                              (("--call", "DL1 ABC"), "--call 'DL1 ABC' is not a call sign"),
                              # A sphere so large the rings would never end.
                              (("--radius", "1e11"), "the radius must be from 1 to 1000000 km")):
            code, out, err = run("map", "--from", "JO62QM", "--out", self.path("m.svg"), *args)
            self.assertEqual((code, out, err), (2, "", "zarv-host: " + message + "\n"))
        self.assertFalse(os.path.exists(self.path("m.svg")))

    def test_a_land_file_it_cannot_use(self):
        # zarv-host with its library and data in a folder of its own, the land
        # file damaged, then gone.
        data = os.path.join(os.environ["ZARV_SOURCE"], "examples", "data")
        for name, source in (("zarv-host", os.environ["ZARV_HOST"]),
                             ("libzarv_dll.so.1", os.environ["ZARV_LIBRARY"]),
                             ("libzarv_station.so.1", os.environ["ZARV_STATION_LIBRARY"]),
                             ("countries.idx", os.path.join(data, "countries.idx")),
                             ("countries.dat", os.path.join(data, "countries.dat"))):
            shutil.copy(source, self.path(name))
        self.write("land.txt", b"# land\nP\n10.00,50.00 11.00,50.00 11.00,51.00\n"
                               b"P\n10.00,50.00 11.00,95.00 11.00,51.00\n")

        def draw():
            done = subprocess.run([self.path("zarv-host"), "map", "--from", "JO62QM", "--out",
                                   self.path("m.svg")], capture_output=True, timeout=60)
            return done.returncode, done.stderr.decode()
        self.assertEqual(draw(), (2, "zarv-host: %s: line 5: '11.00,95.00' is not LON,LAT in "
                                     "degrees\n" % self.path("land.txt")))
        os.remove(self.path("land.txt"))
        code, err = draw()
        self.assertEqual(code, 3)
        self.assertIn("the land of the map (land.txt) is neither beside the program", err)
        self.assertFalse(os.path.exists(self.path("m.svg")))


if __name__ == "__main__":
    unittest.main()
