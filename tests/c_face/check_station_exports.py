#!/usr/bin/env python3
"""The station's exports are exactly the functions of its one list,
station/c_face/exports.txt (ORDINAL NAME a line, the ordinals 1 to N once
each): the same names in the C header; in each definition file given (the
one the build made, or the one a release archive holds, whose 32-bit names
carry their @bytes) at the same ordinals; in each Linux version script
given; and, given a built library, in its table of exports and nothing else,
a Windows DLL's at the list's ordinals.

    check_station_exports.py exports.txt zarv_station.h [--def FILE]... [--map FILE]...
                             [--library LIBRARY --tool NM|OBJDUMP]
"""
import argparse
import re
import subprocess
import sys


def read_list(path, failures):
    """{name: ordinal} of the list."""
    listed, ordinals = {}, []
    for number, line in enumerate(open(path).read().splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        m = re.fullmatch(r"([1-9]\d*)\s+([A-Za-z_]\w*)\s*", line)
        if not m:
            failures.append("%s:%d: '%s' is not ORDINAL NAME" % (path, number, line))
            continue
        if m.group(2) in listed:
            failures.append("%s lists %s twice" % (path, m.group(2)))
        listed[m.group(2)] = int(m.group(1))
        ordinals.append(int(m.group(1)))
    if sorted(ordinals) != list(range(1, len(ordinals) + 1)):
        failures.append("the ordinals of %s are not 1 to %d once each" % (path, len(ordinals)))
    return listed


def header_functions(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    names = re.findall(r"ZARV_STATION_CALL\s+\*?\s*(zarv_\w+)\s*\(", text)
    return [n for n in names if not n.endswith("_fn")]


def exported(library, tool):
    """{name: ordinal or None} of a built library's table of exports."""
    if "objdump" in tool:
        table = subprocess.run([tool, "-p", library], capture_output=True, text=True,
                               check=True).stdout
        found = re.findall(r"^\s+\[\s*\d+\]\s+\+base\[\s*(\d+)\]\s+\w+\s+(\w+)$", table, re.M)
        if found:
            return {name: int(ordinal) for ordinal, name in found}
        # The older layout of the table, without the ordinals.
        return {name: None for name in re.findall(r"^\s+\[\s*\d+\]\s+(zarv_\w+)$", table, re.M)}
    table = subprocess.run([tool, "-D", "--defined-only", library], capture_output=True,
                           text=True, check=True).stdout
    return {parts[2]: None for parts in (line.split() for line in table.splitlines())
            if len(parts) == 3 and parts[1] != "A"}


def compare(what, got, listed, failures):
    """got: {name: ordinal or None}; None is not compared."""
    if set(got) != set(listed):
        failures.append("%s differs from the list: missing %s, more %s" % (
            what, sorted(set(listed) - set(got)), sorted(set(got) - set(listed))))
        return
    moved = sorted("%s @%d, listed @%d" % (n, o, listed[n]) for n, o in got.items()
                   if o is not None and o != listed[n])
    if moved:
        failures.append("%s has other ordinals than the list: %s" % (what, "; ".join(moved)))


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("exports")
    parser.add_argument("header")
    parser.add_argument("--def", dest="definitions", action="append", default=[])
    parser.add_argument("--map", dest="scripts", action="append", default=[])
    parser.add_argument("--library")
    parser.add_argument("--tool", default="nm")
    args = parser.parse_args(argv)
    failures = []
    listed = read_list(args.exports, failures)
    declared = header_functions(open(args.header).read())
    if len(set(declared)) != len(declared):
        failures.append("the header declares a function twice")
    compare("the header", {n: None for n in declared}, listed, failures)
    for path in args.definitions:
        text = open(path).read()
        entries = re.findall(r"^\s+(\w+?)(?:@\d+)?\s+@(\d+)\s*$", text, re.M)
        if len({n for n, _ in entries}) != len(entries):
            failures.append("%s names an export twice" % path)
        compare(path, {n: int(o) for n, o in entries}, listed, failures)
    for path in args.scripts:
        names = re.findall(r"^\s+(zarv_\w+);", open(path).read(), re.M)
        compare(path, {n: None for n in names}, listed, failures)
    if args.library:
        compare("the library's table of exports", exported(args.library, args.tool), listed,
                failures)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("%d functions: the list, the header%s agree" % (
            len(listed), "".join(", " + p for p in args.definitions + args.scripts) +
            (" and the library" if args.library else "")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
