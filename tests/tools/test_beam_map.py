"""zarv-host map as an operator uses it: printed on one page, the land where
it is, every entity with a label (or, where the map is too crowded, a line
in the list of the rest), no label on another label or on a dot; a bearing
scale on the rim to read a heading off the wall, numbered windows tied to
their circles on the map, every entity within 3000 km labelled, and the
short path to the places asked for.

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


def centred_box(text):
    """The box of a text element written with text-anchor="middle"."""
    x, y = floats(text, "x", "y")
    size = float(text.get("font-size"))
    left, top, right, bottom = text_box(x, y, size, text.text)
    return (left - (right - left) / 2, top, x + (right - left) / 2, bottom)


def bearing_of(cx, cy, x, y):
    """The bearing of a point of the page from a centre, degrees clockwise
    from up."""
    return math.degrees(math.atan2(x - cx, cy - y)) % 360


def degrees_apart(a, b):
    return abs((a - b + 180) % 360 - 180)


def listed(root):
    """The lines of the list of what has no label: (text, bearing, km)."""
    found = []
    legend = root.find(".//%sg[@id='legend']" % SVG)
    if legend is not None:
        for line in legend.findall(SVG + "text")[1:]:
            m = re.fullmatch(r"(.+) (\d+)\u00b0, (\d+) km", line.text)
            found.append((m.group(1), int(m.group(2)), int(m.group(3))))
    return found


def labelled(root):
    """The texts of every label of the map, on the world and in the windows."""
    return [text.text for group in root.iter(SVG + "g") if group.get("class") == "labels"
            for text in group.findall(SVG + "text")]


def draw(path, *args):
    code, _, err = run("map", "--out", path, *args)
    assert code == 0, err
    return ElementTree.parse(path).getroot()


class BeamMap(FolderTest):
    @classmethod
    def setUpClass(cls):
        cls.svgs = {}
        cls.a3 = {}  # the same maps on A3: their roots
        cls._maps = FolderTest("run")
        cls._maps.setUp()
        for station in STATIONS:
            out = cls._maps.path(station + ".svg")
            code, _, err = run("map", "--from", station, "--call", "DL1ABC", "--out", out)
            assert code == 0, err
            cls.svgs[station] = ElementTree.parse(out)
            cls.a3[station] = draw(cls._maps.path(station + "-a3.svg"), "--from", station,
                                   "--paper", "a3")

    def pages(self):
        """Every map drawn: (its name, its root)."""
        return ([(station, tree.getroot()) for station, tree in self.svgs.items()] +
                [(station + " A3", root) for station, root in self.a3.items()])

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
                                    ("letter", ("8.5in", "11in"), b"612"),
                                    ("a3", ("297mm", "420mm"), b"841"),
                                    ("tabloid", ("11in", "17in"), b"792")):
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

    def test_the_rim_carries_a_bearing_scale(self):
        # A tick every degree, longer every 5 and longer still every 10, out
        # from the rim; a number every 10 degrees at its bearing outside the
        # ticks; the 30 degree spokes still drawn across the world.
        for name, root in self.pages():
            cx, cy, rim = floats(root.find(".//%scircle[@id='edge']" % SVG), "cx", "cy", "r")
            ticks = {}
            for tick in root.find(".//%sg[@id='bearing-scale']" % SVG):
                self.assertEqual(tick.get("class"), "tick", name)
                x1, y1, x2, y2 = floats(tick, "x1", "y1", "x2", "y2")
                self.assertAlmostEqual(math.hypot(x1 - cx, y1 - cy), rim, delta=0.02)
                degrees = round(bearing_of(cx, cy, x2, y2)) % 360
                self.assertLess(degrees_apart(bearing_of(cx, cy, x1, y1), degrees), 0.05)
                ticks[degrees] = math.hypot(x2 - cx, y2 - cy) - rim
            self.assertEqual(sorted(ticks), list(range(360)), name)
            self.assertEqual(len(root.findall(".//%sline[@class='tick']" % SVG)), 360, name)
            for degrees, length in ticks.items():
                alike = 0 if degrees % 10 == 0 else 5 if degrees % 5 == 0 else 1
                self.assertAlmostEqual(length, ticks[alike], delta=0.02, msg=(name, degrees))
            self.assertTrue(ticks[0] > ticks[5] > ticks[1] > 0.5, name)
            numbers = [t for t in root.iter(SVG + "text") if t.get("class") == "bearing-number"]
            self.assertEqual(sorted(int(t.text) for t in numbers), list(range(0, 360, 10)), name)
            width, height = (float(v) for v in root.get("viewBox").split()[2:])
            for number in numbers:
                x, y = floats(number, "x", "y")
                self.assertLess(degrees_apart(bearing_of(cx, cy, x, y), int(number.text)), 1.5)
                box = centred_box(number)
                # Wholly outside the ticks, on the page.
                self.assertFalse(box_meets_circle(box, cx, cy, rim + ticks[0]), (name, number.text))
                self.assertTrue(0 < box[0] and box[2] < width and 0 < box[1] and box[3] < height)
            self.assertEqual(len(root.findall(".//%sg[@id='grid']/%sline" % (SVG, SVG))), 12)

    def test_each_window_and_its_circle_carry_one_number(self):
        for name, root in self.pages():
            cx, cy, rim = floats(root.find(".//%scircle[@id='edge']" % SVG), "cx", "cy", "r")
            marks = {c.get("id")[:-len("-mark")]: floats(c, "cx", "cy", "r")
                     for c in root.iter(SVG + "circle") if c.get("class") == "window"}
            windows = [g for g in root.findall(SVG + "g")
                       if re.fullmatch(r"window-\d", g.get("id") or "")]
            self.assertEqual(sorted(marks), sorted(g.get("id") for g in windows), name)
            self.assertGreaterEqual(len(windows), 1, name)
            numbers = [t.text for t in root.iter(SVG + "text") if t.get("class") == "window-number"]
            for window in windows:
                number = window.get("id").split("-")[1]
                self.assertEqual(numbers.count(number), 2, (name, number))
                # Once in the window's own caption ...
                inside = [t for t in window.iter(SVG + "text")
                          if t.get("class") == "window-number"]
                self.assertEqual([t.text for t in inside], [number], name)
                caption = window.find(".//%stext[@class='caption']" % SVG)
                self.assertRegex(caption.text, r"times the scale$")
                self.assertLess(abs(float(caption.get("y")) - float(inside[0].get("y"))), 1.5)
                # ... and once on the world, just outside its dashed circle.
                mx, my, mr = marks[window.get("id")]
                beside = [t for t in root.find(".//%sg[@id='windows']" % SVG).iter(SVG + "text")
                          if t.text == number]
                self.assertEqual(len(beside), 1, name)
                bx, by = floats(beside[0], "x", "y")
                self.assertLess(abs(math.hypot(bx - mx, by - my) - mr), 4, (name, number))
                self.assertLess(math.hypot(bx - cx, by - cy), rim, name)
            key = "".join(root.find(".//%sg[@id='key']" % SVG).itertext())
            self.assertIn("enlarged below, in the window of the same number", key)

    def test_ring_and_spoke_labels_cover_no_dot_and_no_label(self):
        for name, root in self.pages():
            cx, cy, rim = floats(root.find(".//%scircle[@id='edge']" % SVG), "cx", "cy", "r")
            # The world's rings, each with its label on it.
            rings = [float(c.get("r")) for c in root.find(".//%sg[@id='grid']" % SVG)
                     if c.tag == SVG + "circle"]
            parts = {"grid-labels": ("labels", [floats(c, "cx", "cy", "r")
                                                for c in root.iter(SVG + "circle")
                                                if c.get("class") == "country" or
                                                c.get("id") == "station"])}
            on_rings = []
            for text in root.find(".//%sg[@id='grid-labels']" % SVG):
                x, y = floats(text, "x", "y")
                on_rings.append(math.hypot(x - cx, y - 0.36 * float(text.get("font-size")) - cy))
            self.assertEqual(len(on_rings), len(rings), name)
            for r, ring in zip(sorted(on_rings), sorted(rings)):
                self.assertAlmostEqual(r, ring, delta=0.05)
            for window in root.findall(SVG + "g"):
                grid = window.find("%sg[@id='%s-grid-labels']" % (SVG, window.get("id")))
                if grid is not None:
                    parts[grid.get("id")] = (window.get("id") + "-labels", [
                        floats(c, "cx", "cy", "r") for c in window.iter(SVG + "circle")
                        if c.get("class") == "near" or c.get("fill") == "#0a5cc2"])
            labels = self.labels(root)
            for group, (label_group, dots) in parts.items():
                texts = root.find(".//%sg[@id='%s']" % (SVG, group)).findall(SVG + "text")
                self.assertTrue(texts, (name, group))
                for text in texts:
                    self.assertIn(text.get("class"), ("ring-label", "spoke-label"))
                    box = centred_box(text)
                    for x, y, r in dots:
                        self.assertFalse(box_meets_circle(box, x, y, r), (name, group, text.text))
                    for other_group, other, other_box in labels:
                        self.assertFalse(other_group == label_group and boxes_meet(box, other_box),
                                         (name, group, text.text, other))

    def test_every_entity_within_3000_km_has_its_label(self):
        # On the world or in a window: the list is for the far ones.
        for name, root in self.pages():
            self.assertEqual([line for line in listed(root) if line[2] <= 3000], [], name)
        # The neighbours that were only listed or left without a label.
        for station, near in (("JO62QM", {"4X", "5B", "SV9", "E4", "ZC4", "EK", "9H", "TA"}),
                              ("FN31", {"J7", "V4", "VP2M", "KP5", "PJ5", "YV0"})):
            for root in (self.svgs[station].getroot(), self.a3[station]):
                self.assertLessEqual(near, set(labelled(root)), station)
        # The first window holds the near ones the world has no room for.
        root = self.svgs["JO62QM"].getroot()
        window = root.find(".//%sg[@id='window-1']" % SVG)
        titles = [c.find(SVG + "title").text for c in window.iter(SVG + "circle")
                  if c.get("class") == "near"]
        self.assertTrue({"DL", "OK", "HB", "OE"} <= {t.split(" ")[0] for t in titles})

    def test_the_larger_pages_have_larger_labels_and_more_of_them(self):
        for station in STATIONS:
            a4, a3 = self.svgs[station].getroot(), self.a3[station]
            sizes = [float(g.get("font-size")) for g in a3.iter(SVG + "g")
                     if g.get("class") == "labels"]
            self.assertGreaterEqual(min(sizes), 2.5, station)
            self.assertEqual([float(g.get("font-size")) for g in a4.iter(SVG + "g")
                              if g.get("id") == "labels"], [1.8])
            main = [len(root.findall(".//%sg[@id='labels']/%stext" % (SVG, SVG)))
                    for root in (a4, a3)]
            self.assertGreater(main[1], main[0], station)
            self.assertLessEqual(len(listed(a3)), len(listed(a4)), station)
        tabloid = draw(self.path("tabloid.svg"), "--from", "FN31", "--paper", "tabloid")
        self.assertEqual((tabloid.get("width"), tabloid.get("height")), ("11in", "17in"))
        self.assertGreaterEqual(min(float(g.get("font-size")) for g in tabloid.iter(SVG + "g")
                                    if g.get("class") == "labels"), 2.5)

    def test_the_key_says_where_each_country_stands(self):
        for name, root in self.pages():
            key = "".join(root.find(".//%sg[@id='key']" % SVG).itertext())
            self.assertIn("each country at its reference point in the country file", key, name)

    def test_short_paths_to_the_places_asked_for(self):
        # A call (its country's reference point: the country's own dot), a
        # locator (its square's centre), LAT,LON, each a line out from the
        # station at its bearing and to its distance, labelled with both.
        root = draw(self.path("dx.svg"), "--from", "JO62QM", "--to", "ja1abc", "--to", "FN31",
                    "--to", "-33.92,18.42")
        cx, cy, rim = floats(root.find(".//%scircle[@id='edge']" % SVG), "cx", "cy", "r")
        dots = {c.find(SVG + "title").text.split(":")[0]: c for c in root.iter(SVG + "circle")
                if c.get("class") == "country"}
        japan = dots["JA Japan"]
        title = japan.find(SVG + "title").text
        m = re.search(r": ([\d.]+) degrees, (\d+) km", title)
        places = [("JA1ABC", float(m.group(1)), int(m.group(2)))]
        for text, where in (("FN31", (41.5, -73.0)), ("-33.92,18.42", (-33.92, 18.42))):
            c, bearing = projected(STATIONS["JO62QM"], where)
            places.append((text, math.degrees(bearing) % 360, c * 6371))
        lines = root.find(".//%sg[@id='paths']" % SVG).findall("%sline[@class='to-path']" % SVG)
        texts = [t.text for t in root.find(".//%sg[@id='to-labels']" % SVG)]
        self.assertEqual(len(lines), 3)
        for line, (name, bearing, km) in zip(lines, places):
            x1, y1, x2, y2 = floats(line, "x1", "y1", "x2", "y2")
            self.assertEqual((x1, y1), (cx, cy))
            self.assertAlmostEqual(bearing_of(cx, cy, x2, y2), bearing, delta=0.2)
            self.assertAlmostEqual(math.hypot(x2 - cx, y2 - cy), km / (math.pi * 6371) * rim,
                                   delta=0.1)
            label = [t for t in texts if t.startswith(name + " ")]
            self.assertEqual(len(label), 1, (name, texts))
            m = re.fullmatch(r"\S+ (\d+)\u00b0, (\d+) km", label[0])
            self.assertLessEqual(abs(int(m.group(1)) - bearing), 0.51, label)
            self.assertLessEqual(abs(int(m.group(2)) - km), 1, label)
        self.assertEqual(floats(japan, "cx", "cy"),
                         [round(v, 2) for v in floats(lines[0], "x2", "y2")])
        # The labels of the paths keep clear of the countries' dots and
        # labels, and the key tells what the line is.
        group = root.find(".//%sg[@id='to-labels']" % SVG)
        boxes = [text_box(*floats(t, "x", "y"), float(group.get("font-size")), t.text)
                 for t in group]
        for box in boxes:
            for dot in dots.values():
                self.assertFalse(box_meets_circle(box, *floats(dot, "cx", "cy", "r")))
            for _, other, other_box in self.labels(root):
                self.assertFalse(boxes_meet(box, other_box), other)
        self.assertIn("short path asked for", "".join(root.find(".//%sg[@id='key']" % SVG)
                                                      .itertext()))

    def test_a_hundred_places_each_get_their_path_and_labels_that_cover_nothing(self):
        # As many places as the map takes, over the whole world and ten of
        # them at one spot: every path is drawn, and the labels that find
        # room keep clear of each other and of the countries' dots.
        places = ["%s%s%d%d" % ("ACEGIKMOQ"[i % 9], "BDFHJLNPR"[i // 9 % 9], i % 10, i // 10)
                  for i in range(90)] + ["PM95"] * 10
        root = draw(self.path("many.svg"), "--from", "JO62QM",
                    *[word for place in places for word in ("--to", place)])
        lines = root.find(".//%sg[@id='paths']" % SVG).findall("%sline[@class='to-path']" % SVG)
        self.assertEqual(len(lines), 100)
        group = root.find(".//%sg[@id='to-labels']" % SVG)
        boxes = [(t.text, text_box(*floats(t, "x", "y"), float(group.get("font-size")), t.text))
                 for t in group]
        self.assertGreater(len(boxes), 25)
        others = [box for _, _, box in self.labels(root)]
        dots = [floats(c, "cx", "cy", "r") for c in root.iter(SVG + "circle")
                if c.get("class") == "country"]
        for i, (text, box) in enumerate(boxes):
            for other, other_box in boxes[i + 1:]:
                self.assertFalse(boxes_meet(box, other_box), (text, other))
            for other_box in others:
                self.assertFalse(boxes_meet(box, other_box), text)
            for dot in dots:
                self.assertFalse(box_meets_circle(box, *dot), text)

    def test_options_it_cannot_use(self):
        for args, message in ((("--paper", "a5"),
                               "--paper 'a5' is not a4, letter, a3 or tabloid"),
                              (("--call", "DL1 ABC"), "--call 'DL1 ABC' is not a call sign"),
                              # A call of no country, a position off the globe.
                              (("--to", "G", "--to", "QQ1ABC"), "'QQ1ABC' is not a call sign "
                               "of a country in the file, a locator or LAT,LON"),
                              (("--to", "95,10"), "'95,10' is not a call sign of a country in "
                               "the file, a locator or LAT,LON"),
                              # A sphere so large the rings would never end.
                              (("--radius", "1e11"), "the radius must be from 1 to 1000000 km"),
                              # More paths than their labels can be placed for.
                              (("--to", "FN31") * 101, "the map draws the short path to at most "
                               "100 places, not 101")):
            code, out, err = run("map", "--from", "JO62QM", "--out", self.path("m.svg"), *args)
            self.assertEqual((code, out, err), (2, "", "zarv-host: " + message + "\n"))
        self.assertFalse(os.path.exists(self.path("m.svg")))

    def test_a_land_file_it_cannot_use(self):
        # zarv-host with its library and data in a folder of its own, the land
        # file damaged, then gone.
        data = os.path.join(os.environ["ZARV_SOURCE"], "data")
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
