#!/usr/bin/env python3
"""Sets tables of export calls (export_table.c) beside a reference table,
line by line, and says how they differ.

    compare_export_tables.py REFERENCE NAME=TABLE [NAME=TABLE...]

Each line is "KIND CLASS INPUTS = RESULTS". The inputs must be the same text
in every table. How the results may differ depends on the class:

  exact  the same text: keys, header fields, values, comparisons, objects,
         and the geometry edges (due south, antipodes, identical points, zero
         divisors, not-a-number and infinite arguments)
  near   geometry within the tolerances README.md states for the 32-bit
  wide   targets: 1e-13 radians for a central angle, 1e-9 degrees for a
         bearing, 1e-15 for a sine (near: points on the globe; wide: angles
         up to a million degrees)
  huge   each result within its range (0 to pi, 0 to 180, -1 to 1), or not a
         number in both tables
  nan    not a number in both tables; its sign and payload are the platform's

Exits 1 when a table has a line that breaks its class's rule.

    compare_export_tables.py --check-itself REFERENCE

makes tables with one fault each from the reference (a value just past its
tolerance, a byte of a key, a not-a-number turned into a number, ...) and
exits 1 unless every one of them is caught.
"""
import math
import struct
import sys

PI = 3.141592653589793
# Per kind: each result's tolerance and range, in the order the line holds
# them. A pair: central angle, bearing, sin(o2 - o1), sin n2, sin n1, cos n1,
# bearing from those terms.
RADIANS = (1e-13, (0.0, PI))
DEGREES = (1e-9, (0.0, 180.0))
SINE = (1e-15, (-1.0, 1.0))
GEOMETRY = {
    "ewinkel": [RADIANS],
    "angle": [DEGREES],
    "terms": [DEGREES],
    "bearing": [DEGREES],
    "r": [SINE],
    "pair": [RADIANS, DEGREES, SINE, SINE, SINE, SINE, DEGREES],
}
UNITS = {"central angle": " rad", "bearing": " degrees", "bearing from terms": " degrees"}
NAMES = {
    "ewinkel": ["central angle"],
    "angle": ["bearing"],
    "terms": ["bearing from terms"],
    "bearing": ["bearing"],
    "r": ["east/west term"],
    "pair": ["central angle", "bearing", "east/west term", "sin n2", "sin n1", "cos n1",
             "bearing from terms"],
}


def double(text):
    return struct.unpack("<d", struct.pack("<Q", int(text, 16)))[0]


def read(path):
    with open(path, encoding="ascii") as file:
        lines = [line.rstrip("\r\n") for line in file]
    return [line for line in lines if line]


def compare(reference, table):
    """Returns (failures, report lines) for one table against the reference."""
    failures = []
    worst = {}
    identical = values = 0
    nan_sign = huge_differ = huge_values = 0
    kinds = {}
    if len(table) != len(reference):
        failures.append(f"{len(table)} lines, the reference has {len(reference)}")
    for number, (want, got) in enumerate(zip(reference, table), start=1):
        inputs, _, want_results = want.partition(" = ")
        got_inputs, _, got_results = got.partition(" = ")
        if inputs != got_inputs:
            failures.append(f"line {number}: other inputs: {got_inputs} (reference: {inputs})")
            break
        kind, cls = inputs.split()[:2]
        kinds[kind] = kinds.get(kind, 0) + 1
        if kind not in GEOMETRY or cls == "exact":
            if got_results != want_results:
                failures.append(f"line {number}: {inputs} = {got_results} "
                                f"(reference: {want_results})")
            continue
        want_values = [double(v) for v in want_results.split()]
        got_values = [double(v) for v in got_results.split()]
        rules = GEOMETRY[kind]
        if len(want_values) != len(rules) or len(got_values) != len(rules):
            failures.append(f"line {number}: {len(got_values)} results: {got}")
            continue
        for index, (w, g, (tolerance, (low, high))) in enumerate(
                zip(want_values, got_values, rules)):
            values += 1
            what = f"line {number}: {NAMES[kind][index]} of {inputs}"
            if struct.pack("<d", w) == struct.pack("<d", g):
                identical += 1
            if cls == "nan":
                if not (math.isnan(w) and math.isnan(g)):
                    failures.append(f"{what}: {g!r}, not not-a-number (reference {w!r})")
                elif math.copysign(1, w) != math.copysign(1, g):
                    nan_sign += 1
            elif cls == "huge":
                huge_values += 1
                if math.isnan(w) or math.isnan(g):
                    if not (math.isnan(w) and math.isnan(g)):
                        failures.append(f"{what}: {g!r} (reference {w!r})")
                    elif math.copysign(1, w) != math.copysign(1, g):
                        nan_sign += 1
                    continue
                if not low <= g <= high:
                    failures.append(f"{what}: {g!r} lies outside {low}..{high}")
                if g != w:
                    huge_differ += 1
            else:  # near, wide
                if math.isnan(w) or math.isnan(g):
                    if struct.pack("<d", w) != struct.pack("<d", g):
                        failures.append(f"{what}: {g!r} (reference {w!r})")
                    continue
                difference = abs(g - w)
                worst[NAMES[kind][index]] = max(worst.get(NAMES[kind][index], 0.0), difference)
                if difference > tolerance:
                    failures.append(f"{what}: {g!r}, {difference:.3g} from the reference "
                                    f"{w!r} (allowed {tolerance:g})")
    report = [f"{len(table)} lines ("
              + ", ".join(f"{kinds[k]} {k}" for k in sorted(kinds)) + ")",
              f"geometry: {identical} of {values} values bit-identical; largest differences: "
              + ", ".join(f"{name} {difference:.2g}{UNITS.get(name, '')}"
                          for name, difference in sorted(worst.items())),
              f"angles of 1e20 degrees and more: {huge_differ} of {huge_values} values differ, "
              f"all within their ranges; not-a-number signs that differ: {nan_sign}"]
    return failures, report


def bits(value):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


def changed(reference, kind, cls, change):
    """The reference with the results of the first KIND CLASS line changed."""
    table = list(reference)
    for number, line in enumerate(table):
        inputs, _, results = line.partition(" = ")
        if inputs.split()[:2] == [kind, cls]:
            table[number] = inputs + " = " + change(results.split())
            return table
    raise SystemExit(f"the reference has no {kind} {cls} line")


def first(change):
    return lambda values: " ".join([change(values[0])] + values[1:])


def faults(reference):
    """(what, table) pairs: tables the comparison must reject."""
    moved = lambda by: first(lambda v: bits(double(v) + by))
    return [
        ("a central angle 2e-13 radians off", changed(reference, "ewinkel", "near", moved(2e-13))),
        ("a bearing 2e-9 degrees off", changed(reference, "angle", "near", moved(2e-9))),
        ("a pair's bearing from terms 2e-9 degrees off",
         changed(reference, "pair", "near",
                 lambda v: " ".join(v[:-1] + [bits(double(v[-1]) + 2e-9)]))),
        ("an east/west term 2e-15 off", changed(reference, "r", "near", moved(2e-15))),
        ("a wide angle's sine 2e-15 off", changed(reference, "r", "wide", moved(2e-15))),
        ("an edge one unit in the last place off",
         changed(reference, "ewinkel", "exact",
                 first(lambda v: "%016x" % (int(v, 16) + 1)))),
        ("a not-a-number turned into 0", changed(reference, "r", "nan", first(lambda v: bits(0.0)))),
        ("a huge angle's central angle beyond pi",
         changed(reference, "ewinkel", "huge", first(lambda v: bits(3.2)))),
        ("a byte of a key", changed(reference, "block", "exact",
                                     lambda v: " ".join(v[:-1] + [v[-1][:-1] + "0"
                                                        if v[-1][-1] != "0" else v[-1][:-1] + "1"]))),
        ("a header position", changed(reference, "header", "exact",
                                      lambda v: " ".join([str(int(v[0]) + 1)] + v[1:]))),
        ("an object missing", changed(reference, "objects", "exact",
                                      lambda v: " ".join(["wrong"] + v[1:]))),
        ("a comparison", changed(reference, "strcmp", "exact",
                                 lambda v: str(-int(v[0]) if int(v[0]) else 1))),
        ("a line missing", reference[:len(reference) // 2] + reference[len(reference) // 2 + 1:]),
        ("the table cut short", reference[:-100]),
    ]


def check_itself(reference):
    status = 0
    if compare(reference, reference)[0]:
        print("FAIL: the reference differs from itself")
        status = 1
    cases = faults(reference)
    for what, table in cases:
        if not compare(reference, table)[0]:
            print(f"FAIL: the comparison does not catch {what}")
            status = 1
    if status == 0:
        print(f"the comparison catches each of {len(cases)} faults made in the reference table")
    return status


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--check-itself":
        return check_itself(read(arguments[1]))
    if len(arguments) < 2 or any("=" not in a for a in arguments[1:]):
        print("usage: compare_export_tables.py REFERENCE NAME=TABLE [NAME=TABLE...]",
              file=sys.stderr)
        return 2
    reference = read(arguments[0])
    calls = reference[-1] if reference else ""
    if not calls.startswith("calls exact = "):
        print(f"{arguments[0]}: no complete table", file=sys.stderr)
        return 1
    status = 0
    for argument in arguments[1:]:
        name, _, path = argument.partition("=")
        failures, report = compare(reference, read(path))
        print(f"{name} against the reference: " + "; ".join(report))
        for failure in failures[:20]:
            print(f"FAIL: {name}: {failure}")
        if len(failures) > 20:
            print(f"FAIL: {name}: {len(failures) - 20} more")
        if failures:
            status = 1
    print(f"export table: {calls.split('= ')[1]} calls in each library, every export by name and "
          f"by ordinal; {'passed' if status == 0 else 'FAILED'}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
