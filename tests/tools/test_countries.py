"""Beam headings to call signs through zarv-host: the country index made from
the country file, the rules that take a call to its country, Maidenhead
locators against Hamlib, and the azimuthal map. test_python_host.py holds the
Python package's answers to the same tables against zarv-host's."""
import math
import os
import random
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

from host_test_support import FolderTest, SOURCE, run

DATA = os.path.join(SOURCE, "data")
HAMLIB_LOCATOR = os.environ.get("ZARV_HAMLIB_LOCATOR", "")
CI = os.environ.get("CI") == "true"

GERMANY = ("Fed. Rep. of Germany (DL), EU, CQ 14, ITU 28",
           "230 Fed. Rep. of Germany (DL), UTC+1", "51.00,10.00 (JO51AA)")
USA = "United States of America (K), NA, CQ %d, ITU %d"
USA_REST = ("291 United States of America (K), UTC-5", "37.60,-91.87 (EM47BO)")
CANADA_REST = ("1 Canada (VE), UTC-5", "44.35,-78.75 (FN04PI)")
HAWAII = ("Hawaii (KH6), OC, CQ 31, ITU 61", "110 Hawaii (KH6), UTC-10",
          "21.12,-157.48 (BL11GC)")
# Calls and the first three lines of `beam`, worked out from the country file
# (data/cty.dat with the DXCC numbers of cty.csv): (call as typed,
# country line, dxcc line, position line, the rule it shows). The call shown
# is the one typed, trimmed and upper-cased.
CALLS = [
    # 1. a whole call as given wins, suffixes included, with its overrides
    ("KV4CQ/P", "US Virgin Islands (KP2), NA, CQ 8, ITU 11",
     "285 US Virgin Islands (KP2), UTC-4", "17.73,-64.80 (FK77OR)", "whole call KV4CQ/P"),
    ("KL7HQR/QRP", USA % (3, 6), *USA_REST, "whole call KL7HQR/QRP, not Alaska"),
    ("A47RS/JOTA", "Oman (A4), AS, CQ 21, ITU 39", "370 Oman (A4), UTC+4",
     "23.60,58.55 (LL93GO)", "whole call A47RS/JOTA"),
    ("9M6/N1UR", "Spratly Islands (1S), AS, CQ 26, ITU 50", "247 Spratly Islands (1S), UTC+8",
     "9.88,114.23 (OJ79CV)", "whole call 9M6/N1UR, not East Malaysia"),
    ("3D2HY/R", "Rotuma Island (3D2/r), OC, CQ 32, ITU 56",
     "460 Rotuma Island (3D2/r), UTC+12", "-12.48,177.08 (RH87MM)", "whole call 3D2HY/R"),
    ("LU5DRV/V", "Argentina (LU), SA, CQ 13, ITU 16", "100 Argentina (LU), UTC-3",
     "-32.50,-62.13 (FF87WM)", "whole call LU5DRV/V[16]"),
    ("AD1C", USA % (4, 7), *USA_REST, "=AD1C(4)[7]: only cty.dat has it"),
    ("EF6", "Spain (EA), EU, CQ 14, ITU 37", "281 Spain (EA), UTC+1", "40.32,-3.43 (IN80GH)",
     "the whole call =EF6 beats the prefix EF6"),
    ("GB3LER", "Shetland Islands (*GM/s), EU, CQ 14, ITU 27", "279 Scotland (GM), UTC+0",
     "60.50,-1.50 (IP90GM)", "listed under Scotland and Shetland: Shetland, in Scotland"),
    ("4U1A", "Vienna Intl Ctr (*4U1V), EU, CQ 15, ITU 28", "206 Austria (OE), UTC+1",
     "48.20,16.30 (JN88DE)", "listed under the VIC and Austria: the VIC, in Austria"),
    ("R25EMW", "European Russia (UA), EU, CQ 17, ITU 19", "54 European Russia (UA), UTC+4",
     "53.65,41.37 (LO03QP)", "the zones of the whole call =R25EMW(17)[19]"),
    ("K1ER", *HAWAII, "a whole call of Hawaii with a K prefix"),
    # 3. designators dropped from the end, rule 1 retried after each
    ("K1ER/P", *HAWAII, "/P dropped: the whole call K1ER"),
    ("W1ABC/R", USA % (5, 8), *USA_REST, "a rover, not European Russia"),
    ("DH1TW/B", *GERMANY, "a beacon"),
    ("DL1ABC/J", *GERMANY, "/J"),
    ("DH1TW/QRPP", *GERMANY, "/QRPP"),
    ("DH1TW/BCN", *GERMANY, "/BCN"),
    ("ET3AA/YOTA", "Ethiopia (ET), AF, CQ 37, ITU 48", "53 Ethiopia (ET), UTC+3",
     "9.00,39.00 (KJ99MA)", "letters that are no prefix: /YOTA"),
    ("DH1TW/NOT", *GERMANY, "/NOT, not the United States"),
    ("DH1TW/UNI", *GERMANY, "/UNI, not Kazakhstan"),
    ("DL1ABC/F", *GERMANY, "a single letter, even a prefix's"),
    ("dl1abc/qrp", *GERMANY, "upper-cased, /QRP dropped"),
    ("K1ABC/P/M", USA % (5, 8), *USA_REST, "/M and /P dropped"),
    ("W4XYZ/VA", USA % (5, 8), *USA_REST, "a state after a US call, not Canada's prefix VA"),
    ("K3XYZ/PA", USA % (5, 8), *USA_REST, "a state after a US call, not the Netherlands"),
    ("W5XYZ/TX", USA % (4, 7), *USA_REST, "a state, not France: the zones of W5(4)[7]"),
    ("AA5TL/OR", USA % (3, 6), *USA_REST, "a state, not Belgium: the whole call =AA5TL(3)[6]"),
    ("VE3ABC/ON", "Canada (VE), NA, CQ 4, ITU 4", *CANADA_REST,
     "a province after a Canadian call, not Belgium"),
    ("F6GPT/33", "France (F), EU, CQ 14, ITU 27", "227 France (F), UTC+1", "46.00,2.00 (JN16AA)",
     "two digits: a department's number"),
    ("G0GDA/70", "England (G), EU, CQ 14, ITU 27", "223 England (G), UTC+0",
     "52.77,-1.47 (IO92GS)", "two digits: an event's number"),
    ("K4C/75", USA % (5, 8), *USA_REST, "/75 dropped: the whole call =K4C(5)[8]"),
    # 4. A/B: the call area
    ("UA9ABC/1", "European Russia (UA), EU, CQ 16, ITU 29", "54 European Russia (UA), UTC+4",
     "53.65,41.37 (LO03QP)", "the call area digit: UA1ABC"),
    ("7N1PRD/0", "Japan (JA), AS, CQ 25, ITU 45", "339 Japan (JA), UTC+9",
     "36.40,138.38 (PM96EJ)", "the call area digit: 7N0PRD"),
    ("KH6ABC/4", USA % (5, 8), *USA_REST, "a US call stays in the US, not Midway"),
    ("KG9G/4", USA % (5, 8), *USA_REST, "not Guantanamo Bay"),
    ("WP4ABC/1", USA % (5, 8), *USA_REST, "not Puerto Rico"),
    ("KH6ABC/0", USA % (4, 7), *USA_REST, "the zones of call area 0, K0(4)[7]"),
    ("EA3CW/6", "Balearic Islands (EA6), EU, CQ 14, ITU 37", "21 Balearic Islands (EA6), UTC+1",
     "39.60,2.95 (JM19LO)", "EA is a prefix: the call area digit, EA6CW"),
    ("9M6ABC/2", "West Malaysia (9M2), AS, CQ 28, ITU 54", "299 West Malaysia (9M2), UTC+8",
     "3.95,102.23 (OJ13CW)", "9M is a prefix, of another entity: the call area digit, 9M2ABC"),
    # 4. the digit of a country's prefix: no prefix of the file is or begins
    # the text before it, and the call stays at home
    ("S5AB/0", "Slovenia (S5), EU, CQ 15, ITU 28", "499 Slovenia (S5), UTC+1",
     "46.00,14.00 (JN76AA)", "S is no prefix: not Western Sahara"),
    ("A4AB/6", "Oman (A4), AS, CQ 21, ITU 39", "370 Oman (A4), UTC+4", "23.60,58.55 (LL93GO)",
     "A is no prefix: not the United Arab Emirates"),
    ("E7AB/3", "Bosnia-Herzegovina (E7), EU, CQ 15, ITU 28",
     "501 Bosnia-Herzegovina (E7), UTC+1", "44.32,17.57 (JN84SH)", "E is no prefix: not Eritrea"),
    ("J4AB/8", "Greece (SV), EU, CQ 20, ITU 28", "236 Greece (SV), UTC+2", "39.78,21.78 (KM09VS)",
     "J is no prefix: not St. Vincent"),
    ("D4AB/2", "Cape Verde (D4), AF, CQ 35, ITU 46", "409 Cape Verde (D4), UTC-1",
     "16.00,-24.00 (HK86AA)", "D is no prefix: not Angola"),
    ("VO1CH/0", "Canada (VE), NA, CQ 5, ITU 9", *CANADA_REST,
     "VO0 is no prefix: the home call, with VO1's zones"),
    ("VO2ET/8", "Canada (VE), NA, CQ 2, ITU 9", *CANADA_REST,
     "VO8 is no prefix: the home call, with VO2's zones"),
    ("JD1BNN/3", "Ogasawara (JD/o), AS, CQ 27, ITU 45", "192 Ogasawara (JD/o), UTC+9",
     "27.05,142.20 (QL17CB)", "JD3 is no prefix: the home call"),
    ("3D2CR/5", "Conway Reef (3D2/c), OC, CQ 32, ITU 56", "489 Conway Reef (3D2/c), UTC+12",
     "-22.00,175.00 (RG78MA)", "the home call is a whole call: Conway Reef, not Fiji"),
    # 4. A/B: the part that is a place
    ("DL/HC2AO", *GERMANY, "a prefix of the file first"),
    ("HC2AO/DL", *GERMANY, "a prefix of the file last"),
    ("9H5A/C6A", "Bahamas (C6), NA, CQ 8, ITU 11", "60 Bahamas (C6), UTC-5",
     "24.25,-76.00 (FL24AG)", "the shorter part holding a digit"),
    ("C6A/9H5A", "Bahamas (C6), NA, CQ 8, ITU 11", "60 Bahamas (C6), UTC-5",
     "24.25,-76.00 (FL24AG)", "the shorter part holding a digit, first"),
    ("G0DTX/VP2M", "Montserrat (VP2M), NA, CQ 8, ITU 11", "96 Montserrat (VP2M), UTC-4",
     "16.75,-62.18 (FK86VS)", "VP2M"),
    ("VP8/G3ABC", "Falkland Islands (VP8), SA, CQ 13, ITU 16",
     "141 Falkland Islands (VP8), UTC-4", "-51.63,-58.72 (GD08PI)", "VP8"),
    ("F/DL1ABC", "France (F), EU, CQ 14, ITU 27", "227 France (F), UTC+1",
     "46.00,2.00 (JN16AA)", "a foreign prefix first"),
    ("W1ABC/KH6", *HAWAII, "KH6"),
    ("DL1ABC/PA", "Netherlands (PA), EU, CQ 14, ITU 27", "263 Netherlands (PA), UTC+1",
     "52.28,5.47 (JO22RG)", "a state's letters after a call of neither the US nor Canada"),
    ("IK/DL7JOM", "Italy (I), EU, CQ 15, ITU 28", "248 Italy (I), UTC+1",
     "42.82,12.58 (JN62GT)", "no part a place: the shorter"),
    # 5. the longest prefix, with its overrides
    ("DL1ABC", *GERMANY, "prefix DL"),
    ("W6XYZ", USA % (3, 6), *USA_REST, "the zones of prefix W6(3)[6]"),
    ("VE2ABC", "Canada (VE), NA, CQ 5, ITU 4", "1 Canada (VE), UTC-5", "44.35,-78.75 (FN04PI)",
     "prefix VE2[4]: ITU only"),
    ("EF6ABC", "Balearic Islands (EA6), EU, CQ 14, ITU 37", "21 Balearic Islands (EA6), UTC+1",
     "39.60,2.95 (JM19LO)", "the prefix EF6"),
    ("IT9ABC", "Sicily (*IT9), EU, CQ 15, ITU 28", "248 Italy (I), UTC+1",
     "37.50,14.00 (JM77AM)", "an entity that is no DXCC entity, in Italy"),
    ("UA9ABC", "Asiatic Russia (UA9), AS, CQ 17, ITU 30", "15 Asiatic Russia (UA9), UTC+7",
     "55.88,84.08 (NO25AV)", "the longer prefix UA9 over U"),
    ("KG4AB", "Guantanamo Bay (KG4), NA, CQ 8, ITU 11", "105 Guantanamo Bay (KG4), UTC-5",
     "20.00,-75.00 (FL20MA)", "KG4 and two letters: Guantanamo Bay"),
    ("KG4ADJ", USA % (5, 8), *USA_REST, "KG4 and three letters: the 4th call area"),
    ("KG4C", USA % (5, 8), *USA_REST, "KG4 and one letter: the 4th call area"),
    # as typed
    (" OM2DT", "Slovak Republic (OM), EU, CQ 15, ITU 28", "504 Slovak Republic (OM), UTC+1",
     "49.00,20.00 (KN09AA)", "blanks around the call"),
    ("\tdl1abc  ", *GERMANY, "a tab and spaces"),
]
# From DL1ABC's country: due south, and a sphere of another radius; the long
# path is the opposite bearing and the rest of the great circle.
PATHS = [
    (("--from", "80.0,10.0"), "180.0 degrees, 3225 km", "0.0 degrees, 36806 km"),
    (("--from", "JO62QM", "--radius", "1000"), "235.3 degrees, 45 km", "55.3 degrees, 6238 km"),
]
BAD_BEAMS = [["DL1!"], [""], ["/"], ["  "], ["R\u04143MAS"], ["DL1ABC-9"], ["DL1 ABC"],
             ["DL1ABC", "--from", "JO6"], ["DL1ABC", "--from", "ZZ99"],
             ["DL1ABC", "--from", "91,0"], ["DL1ABC", "--from", "JO62QM", "--radius", "0"]]
BAD_LOCATORS = [["JO62Q"], ["JZ62"], ["JO62QZ"], ["91,0"], ["x,1"],
                ["1,2", "--precision", "5"]]
NO_COUNTRY = [
    ("K1ABC/MM", "maritime mobile, no country"),
    ("k1abc/am", "aeronautical mobile, no country"),
    ("K1ABC/MM/P", "maritime mobile, no country"),
    ("QQ0QQ", "no country"),
    ("0", "no country"),
]


def expected_beam(call, country, dxcc, position):
    """The first three lines of `beam` for a call of CALLS."""
    return "%s: %s\ndxcc: %s\nposition: %s\n" % (call.strip().upper(), country, dxcc, position)


def whole_calls_of(dat_path):
    """Every whole call of a cty.dat, read here on its own, with the answer the
    file gives for it: {call: "Name (PRIMARY), CONT, CQ n, ITU n\nLAT,LON"}. A call listed twice answers with the listing under an entity
    that is no DXCC entity (Shetland, in Scotland)."""
    entities, listed = [], {}
    with open(dat_path, encoding="latin-1") as f:
        for line in f:
            if not line.strip():
                continue
            if not line[0].isspace():
                f_ = [x.strip() for x in line.split(":")]
                entities.append(dict(name=f_[0], cq=int(f_[1]), itu=int(f_[2]), cont=f_[3],
                                     lat=float(f_[4]), lon=-float(f_[5]), primary=f_[7],
                                     items=[]))
            else:
                entities[-1]["items"] += [x.strip() for x in line.strip().rstrip(";").split(",")
                                          if x.strip()]
    for e in entities:
        for item in e["items"]:
            m = re.fullmatch(r"=([A-Z0-9/]+)((?:\(\d+\)|\[\d+\]|<[^>]*>|\{..\}|~[^~]*~)*)", item)
            if m is None:
                continue
            marks = m.group(2)
            cq, itu = re.search(r"\((\d+)\)", marks), re.search(r"\[(\d+)\]", marks)
            place = re.search(r"<([^/]+)/([^>]+)>", marks)
            cont = re.search(r"\{(..)\}", marks)
            lat, lon = ((float(place.group(1)), -float(place.group(2))) if place
                        else (e["lat"], e["lon"]))
            answer = "%s (%s), %s, CQ %d, ITU %d\n%.2f,%.2f" % (
                e["name"], e["primary"], cont.group(1) if cont else e["cont"],
                int(cq.group(1)) if cq else e["cq"], int(itu.group(1)) if itu else e["itu"],
                lat + 0.0, lon + 0.0)
            if m.group(1) not in listed or e["primary"].startswith("*"):
                listed[m.group(1)] = answer
    return listed


class CountryIndex(FolderTest):
    def test_rebuilds_the_committed_index_byte_for_byte_from_both_files(self):
        code, out, err = run("countries", os.path.join(DATA, "cty.dat"), "--dxcc",
                             os.path.join(DATA, "cty.csv"), self.path("countries"))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "wrote %s.idx from a cty.dat and a cty.csv: 346 countries (0 more "
                         "rows for overrides), 7738 prefixes, 19651 whole calls (7426 longer "
                         "than 6 bytes), 29108 keys; 0 whole calls longer than 16 bytes left "
                         "out, 56 listed twice; DXCC numbers for 346 countries; release "
                         "VER20230502\n" % self.path("countries"))
        for name in ("countries.idx", "countries.dat"):
            with open(os.path.join(DATA, name), "rb") as f:
                self.assertEqual(self.read(name), f.read(), name)

    def test_either_format_alone(self):
        # The csv has DXCC numbers but lacks cty.dat's zone exceptions; the dat
        # alone has no DXCC numbers, and finds an entity's DXCC entity by its
        # prefix.
        cases = [(["cty.csv"], "from a cty.csv: 346 countries", "AD1C",
                  "United States (K), NA, CQ 5, ITU 8", "291 United States (K), UTC-5"),
                 (["cty.dat"], "from a cty.dat: 346 countries", "AD1C", USA % (4, 7),
                  "- United States of America (K), UTC-5"),
                 (["cty.dat"], "DXCC numbers for 0 countries", "IT9ABC",
                  "Sicily (*IT9), EU, CQ 15, ITU 28", "- Italy (I), UTC+1"),
                 (["cty.dat"], "release VER20230502", "4U1A",
                  "Vienna Intl Ctr (*4U1V), EU, CQ 15, ITU 28", "- unknown, UTC+1")]
        for files, summary, call, country, dxcc in cases:
            code, out, err = run("countries", *[os.path.join(DATA, f) for f in files],
                                 self.path("c"))
            self.assertEqual((code, err), (0, ""), files)
            self.assertIn(summary, out)
            code, out, _ = run("beam", call, "--countries", self.path("c.idx"))
            self.assertEqual(out.splitlines()[:2], ["%s: %s" % (call, country), "dxcc: " + dxcc])

    def test_overrides_make_rows_of_their_own_in_either_format(self):
        dat = self.write("cty.dat", b"Alpha Land:  14:  28:  EU:   50.00:   -10.00:    -1.0:  AA:\r\n"
                         b"    AA,=AA1XY<10.50/20.25>{AF}(33)[44]~-5.5~;\r\n"
                         b"Beta Land:  05:  08:  NA:  -30.00:   100.00:     5.0:  *BB:\n"
                         b"    BB,\n    =BB1XYZ7,AA1;\n")
        csv = self.write("cty.csv", b"AA,Alpha Land,1,EU,14,28,50.00,-10.00,-1.0,AA "
                         b"=AA1XY<10.50/20.25>{AF}(33)[44]~-5.5~;\r\n"
                         b"*BB,Beta Land,1,NA,5,8,-30.00,100.00,5.0,BB =BB1XYZ7 AA1;\n")
        cases = [("AA1XY", "Alpha Land (AA), AF, CQ 33, ITU 44", "- Alpha Land (AA), UTC+5.5",
                  "1 Alpha Land (AA), UTC+5.5", "10.50,-20.25"),
                 ("BB1XYZ7", "Beta Land (*BB), NA, CQ 5, ITU 8", "- unknown, UTC-5",
                  "1 Alpha Land (AA), UTC-5", "-30.00,-100.00"),
                 ("AA1XYZ", "Beta Land (*BB), NA, CQ 5, ITU 8", "- unknown, UTC-5",
                  "1 Alpha Land (AA), UTC-5", "-30.00,-100.00"),
                 ("AA2", "Alpha Land (AA), EU, CQ 14, ITU 28", "- Alpha Land (AA), UTC+1",
                  "1 Alpha Land (AA), UTC+1", "50.00,10.00")]
        for source, column in ((dat, 2), (csv, 3)):
            code, out, _ = run("countries", source, self.path("c"))
            self.assertEqual(code, 0, source)
            self.assertIn("2 countries (1 more row for overrides), 3 prefixes, 2 whole calls "
                          "(1 longer than 6 bytes)", out)
            for case in cases:
                code, out, _ = run("beam", case[0], "--countries", self.path("c.idx"))
                self.assertEqual(code, 0, case)
                lines = out.splitlines()
                self.assertEqual(lines[:2], ["%s: %s" % case[:2], "dxcc: " + case[column]])
                self.assertTrue(lines[2].startswith("position: " + case[4]), lines)

    def test_whole_calls_of_any_length_and_never_another(self):
        # 94 long calls share their first 4 bytes, the most one key's number
        # can tell apart; a call of 16 bytes is held, one of 17 left out.
        calls = ["=ZZ1ABC/%s" % "".join(chr(65 + (n // 26) % 26) + chr(65 + n % 26))
                 for n in range(93)]
        items = ",".join(calls + ["=ZZ1ABCDEFGHIJKLM(1)", "=ZZ1ABCDEFGHIJKLMN(2)", "=ZZ1ABC(3)"])
        dat = self.write("cty.dat", ("Zed:  14:  28:  EU:  50.00:  -10.00:  -1.0:  ZZ:\n"
                                      "    ZZ(9),%s;\n" % items).encode())
        code, out, err = run("countries", dat, self.path("z"))
        self.assertEqual((code, err), (0, ""))
        self.assertIn("95 whole calls (94 longer than 6 bytes)", out)
        self.assertIn("1 whole call longer than 16 bytes left out", out)
        answers = [("ZZ1ABC/AA", 14), ("ZZ1ABC/DO", 14), ("ZZ1ABC", 3),
                   ("ZZ1ABCDEFGHIJKLM", 1),
                   # not in the file: the prefix's zones, never another call's
                   ("ZZ1ABC/DP", 3), ("ZZ1ABC/A", 3), ("ZZ1ABC/AAA", 3), ("ZZ1ABCDEFGHIJKL", 9),
                   ("ZZ1ABCDEFGHIJKLMN", 9), ("ZZ1ABCD", 9), ("ZZ1AB/AA", 9)]
        for call, cq in answers:
            code, out, _ = run("beam", call, "--countries", self.path("z.idx"))
            self.assertEqual((code, out.split(", ")[2]), (0, "CQ %d" % cq), call)
        calls += ["=ZZ1ABC/ZY", "=ZZ1ABC/ZZ"]
        dat = self.write("cty.dat", ("Zed:  14:  28:  EU:  50.00:  -10.00:  -1.0:  ZZ:\n"
                                      "    ZZ,%s;\n" % ",".join(calls)).encode())
        code, out, err = run("countries", dat, self.path("z"))
        self.assertEqual((code, out), (2, ""))
        self.assertIn(dat + ": line 2: '=ZZ1ABC/ZZ' makes 95 whole calls begin with ZZ1A; the "
                      "index holds at most 94", err)

    def test_a_country_file_that_cannot_be_read(self):
        entity = b"AA,Alpha,1,EU,14,28,50,-10,-1.0,AA;\n"
        cases = [(b"AA,Alpha,1,EU,14,28,50,-10,-1.0\n", "line 1: not PRIMARY,Name"),
                 (b"AA,Alpha,1,EU,x,28,50,-10,-1.0,AA;\n", "CQ zone 'x'"),
                 (b"AA,Alpha,1,EU,14,28,95,-10,-1.0,AA;\n", "the position '95,-10'"),
                 (b"AA,Alpha,1,EU,14,28,50,-10,-1.0,A!A;\n", "'A!A' is not a prefix"),
                 (b"AA,Alpha,1,EU,14,28,50,-10,-1.0,AA(14;\n", "cut short"),
                 (b"AA,Alpha,1,EU,14,28,50,-10,-1.0,AAAAAAA;\n", "longer than 6 bytes"),
                 (entity + b"BB,Beta,2,EUROPE,14,28,50,-10,-1.0,BB;\n",
                  "line 2: the continent 'EUROPE'"),
                 (entity + b"BB,Beta,2000,EU,14,28,50,-10,-1.0,BB;\n", "line 2: the DXCC number"),
                 (entity + b"BB,Beta,2,EU,14,28,50,-10,-1000.5,BB;\n", "line 2: the UTC offset"),
                 (entity + b"B\rB,Beta,2,EU,14,28,50,-10,-1.0,BB;\n",
                  "line 2: the primary prefix 'B\\x0DB'"),
                 (entity * 1001, "line 1001: more than 1000 entities"),
                 (b"Alpha:  14:  28:  EU:  50:  -10:  -1.0\n    AA;\n", "line 1: not an entity's"),
                 (b"Alpha:  14:  28:  EU:  50:  -10:  -1.0:  AA:\n    AA,\n    AB\n",
                  "line 3: the file ends before the ';'"),
                 (b"Alpha:  14:  28:  EU:  50:  -10:  -1.0:  AA:\n    AA; BB\n",
                  "line 2: text after the ';'"),
                 # Fields that each fit, but not together in the row's 19 bytes
                 # "PRIMARY,CONTINENT,DXCC,UTC": an entity, and an override
                 # that makes a row of its own.
                 (entity + b"*ABCDEFG,Isle,1,OC,32,62,-10,150,-10.50,AB;\n",
                  "line 2: the primary prefix, continent, DXCC number and UTC offset together, "
                  "'*ABCDEFG,OC,1,-10.50', take 20 bytes; the index holds 19 for them"),
                 (b"Isle:  32:  62:  OC:  -10:  150:  -10.50:  *ABCDEFG:\n    AB;\n",
                  "line 1: the primary prefix, continent, DXCC number and UTC offset together"),
                 (b"Alpha:  14:  28:  EU:  50:  -10:  -1.0:  ABCDEFGH:\n    AA,\n    AB~-10.50~;\n",
                  "line 3: 'AB~-10.50~' makes a row where the primary prefix, continent, DXCC "
                  "number and UTC offset together, 'ABCDEFGH,EU,-,-10.50', take 20 bytes")]
        for data, message in cases:
            source = self.write("cty.csv", data)
            code, out, err = run("countries", source, self.path("c"))
            self.assertEqual((code, out), (2, ""), data[:60])
            self.assertIn(source + ": " if "line" in message else "", err)
            self.assertIn(message, err, data[:60])
            self.assertEqual(err.count("\n"), 1, err)
            self.assertNotIn("c.idx", os.listdir(self.folder))
        dat = self.write("cty.dat", b"Alpha:  14:  28:  EU:  50:  -10:  -1.0:  AA:\n    AA;\n")
        # A 3-digit DXCC number from --dxcc is what makes this entity's row too wide.
        wide = self.write("wide.dat", b"Isle:  32:  62:  OC:  -10:  150:  -10.5:  *ABCDEFG:\n"
                                      b"    AB;\n")
        numbers = self.write("numbers.csv", b"*ABCDEFG,Isle,123,OC,32,62,-10,150,-10.5,AB;\n")
        csv = self.write("own.csv", b"\nAA,Alpha,1,EU,14,28,50,-10,-1.0,AA;\n")
        for given, dxcc, message in (
                (dat, dat, dat + ": line 1: --dxcc takes a cty.csv, this is a cty.dat"),
                (csv, numbers, csv + ": line 2: the DXCC numbers of --dxcc go with a cty.dat"),
                (wide, numbers, wide + ": line 1: the primary prefix, continent, DXCC number "
                                       "and UTC offset together, '*ABCDEFG,OC,123,-10.5'"),
                (dat, self.path("none.csv"), "cannot open the DXCC numbers' file")):
            code, out, err = run("countries", given, "--dxcc", dxcc, self.path("c"))
            self.assertEqual((code, out), (2, ""), dxcc)
            self.assertIn(message, err)
        self.assertNotIn("c.lock", os.listdir(self.folder))

    def test_an_index_that_is_no_country_index_says_so(self):
        # A country index as zarv-host wrote them before: four keys a row from
        # key 0 on.
        rows = self.write("older.csv", b"#000A,Fed. Rep. of Germa\n#000B,ny\n"
                          b"#000C,51.00,10.00\n#000D,DL,EU,230,-1.0\nDL,------- 0001428\n")
        self.assertEqual(run("build", rows, self.path("older"))[0], 0)
        older = self.path("older.idx")
        cases = [(os.path.join(DATA, "sample.idx"), "sample.idx is not a country index"),
                 (older, "older.idx is a country index of an older layout: make it again")]
        for index, message in cases:
            for call in ("DL1ABC", "QQ0QQ", "K1ABC/MM"):
                code, out, err = run("beam", call, "--countries", index)
                self.assertEqual((code, out, err.count("\n")), (3, "", 1), (index, call))
                self.assertIn(message, err)


class Beam(unittest.TestCase):
    def test_every_rule_in_both_hosts(self):
        for call, country, dxcc, position, rule in CALLS:
            code, out, err = run("beam", call)
            self.assertEqual((code, out, err), (0, expected_beam(call, country, dxcc, position),
                                                ""), rule)
        for call, answer in NO_COUNTRY:
            self.assertEqual(run("beam", call), (1, "%s: %s\n" % (call.upper(), answer), ""))

    def test_the_country_file_s_release(self):
        code, out, _ = run("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"\Azarv-host 1\.0\.0\ncountry file: release VER20230502, "
                              r".*countries\.idx\n\Z")
        code, out, _ = run("beam", "--version", "--countries",
                           os.path.join(DATA, "sample.idx"))
        self.assertEqual(code, 0)
        self.assertIn("country file: none: ", out)

    def test_a_call_of_n_characters_costs_at_most_n_searches(self):
        # A search of 29 108 keys reads at most 15 keys, and each search for a
        # whole call, a designator, a part or a shorter prefix leaves at least
        # one character behind; the country's rows cost two more.
        for call, _, _, _, rule in CALLS:
            code, out, _ = run("beam", call, "--count")
            reads = int(out.splitlines()[-1].split(": ")[1])
            self.assertLessEqual(reads, 15 * len(call.strip()) + 2, rule)
            self.assertGreaterEqual(reads, 10, rule)

    def test_short_and_long_path(self):
        expected = expected_beam("DL1ABC", *GERMANY) + ("short path: 235.3 degrees, 287 km\n"
                                                        "long path: 55.3 degrees, 39743 km\n")
        for frm in ("JO62QM", "jo62qm", "52.520833,13.375"):
            self.assertEqual(run("beam", "DL1ABC", "--from", frm), (0, expected, ""), frm)
        for args, short, long in PATHS:
            code, out, _ = run("beam", "DL1ABC", *args)
            self.assertEqual(code, 0)
            self.assertEqual(out.splitlines()[3:], ["short path: " + short, "long path: " + long])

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
            self.assertAlmostEqual(float(dot.get("cx")), cx + radius * math.sin(bearing), delta=0.15)
            self.assertAlmostEqual(float(dot.get("cy")), cy - radius * math.cos(bearing), delta=0.15)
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
        subprocess.run([converter, "-d", "150", "-p", "150", self.path("map.svg"), "-o",
                        self.path("map.png")], check=True, timeout=60)
        png = self.read("map.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        # A4 at 150 dots an inch.
        self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")),
                         (1241, 1754))

    def test_the_map_needs_a_station(self):
        code, out, err = run("map")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("map needs --from", err)


if __name__ == "__main__":
    unittest.main()
