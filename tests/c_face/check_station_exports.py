#!/usr/bin/env python3
"""The station's exports are exactly the functions its C header declares: the
same names in the header, the Windows definition file (with ordinals 1 to N,
none used twice) and the Linux export list, and, given a built library, in
its table of exports and nothing else.

    check_station_exports.py zarv_station.h zarv_station.def exports.map [LIBRARY NM|OBJDUMP]
"""
import re
import subprocess
import sys


def header_functions(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    names = re.findall(r"ZARV_STATION_CALL\s+\*?\s*(zarv_\w+)\s*\(", text)
    return [n for n in names if not n.endswith("_fn")]


def main(header, definition, version_script, library=None, tool="nm"):
    failures = []
    declared = header_functions(open(header).read())
    if len(set(declared)) != len(declared):
        failures.append("the header declares a function twice")
    entries = re.findall(r"^\s+(\w+)\s+@(\d+)\s*$", open(definition).read(), re.M)
    ordinals = sorted(int(o) for _, o in entries)
    if ordinals != list(range(1, len(entries) + 1)):
        failures.append("the definition file's ordinals are not 1 to %d once each" % len(entries))
    listed = re.findall(r"^\s+(zarv_\w+);", open(version_script).read(), re.M)
    for what, names in (("the definition file", [n for n, _ in entries]),
                        ("the Linux export list", listed)):
        if set(names) != set(declared):
            failures.append("%s differs from the header: missing %s, more %s" % (
                what, sorted(set(declared) - set(names)), sorted(set(names) - set(declared))))
    if library:
        if "objdump" in tool:
            table = subprocess.run([tool, "-p", library], capture_output=True, text=True,
                                   check=True).stdout
            exported = re.findall(r"^\s+\[\s*\d+\]\s+\+base\[\s*\d+\]\s+\w+\s+(\w+)$", table, re.M)
            if not exported:  # the older layout of the table
                exported = re.findall(r"^\s+\[\s*\d+\]\s+(zarv_\w+)$", table, re.M)
        else:
            table = subprocess.run([tool, "-D", "--defined-only", library], capture_output=True,
                                   text=True, check=True).stdout
            exported = [parts[2] for parts in (line.split() for line in table.splitlines())
                        if len(parts) == 3 and parts[1] != "A"]
        if set(exported) != set(declared):
            failures.append("the library exports otherwise than the header: missing %s, more %s"
                            % (sorted(set(declared) - set(exported)),
                               sorted(set(exported) - set(declared))))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("%d functions: header, definition file, export list%s agree" % (
            len(declared), " and library" if library else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
