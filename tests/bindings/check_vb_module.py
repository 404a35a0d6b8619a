#!/usr/bin/env python3
"""Checks the VB6/VBA module against the C header, since no VB runs here:
both branches (#If VBA7 with PtrSafe and LongPtr handles, #Else with Long
handles) declare all fourteen exports, with the header's names, parameter
names and order, and the types VB needs for them.

    check_vb_module.py zarv_dll.bas zarv_dll_api.h
"""
import re
import sys

# C type in the header -> VB type; handles depend on the branch.
C_TO_VB = {"double": "Double", "int32_t": "Long", "int16_t": "Integer",
           "const char *": "String", "char *": "String"}
HANDLES = ("zarv_dll *", "uo_angle *", "uo_qrz *")


def header_exports(text):
    """[(name, result, [(parameter, type)])] in the header's order."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    exports = []
    for m in re.finditer(r"^ZARV_API\s+([\w ]+?\s*\**)\s*ZARV_CALL\s+(\w+)\s*\((.*?)\)\s*"
                         r"ZARV_NOEXCEPT;", text, re.S | re.M):
        result, name, params = m.group(1).strip(), m.group(2), " ".join(m.group(3).split())
        parameters = []
        if params != "void":
            for p in params.split(","):
                pm = re.fullmatch(r"\s*(.*?)\s*(\w+)\s*", p)
                parameters.append((pm.group(2), " ".join(pm.group(1).replace("*", " *").split())))
        exports.append((name, " ".join(result.replace("*", " *").split()), parameters))
    return exports


def vb_type(c_type, handle):
    return handle if c_type in HANDLES else C_TO_VB[c_type]


def module_branches(text):
    """{branch: [(kind, name, ptrsafe, [(byval, parameter, type)], result)]}."""
    text = re.sub(r" _\r?\n\s*", " ", text)  # continued lines
    branches, current = {"VBA7": [], "else": []}, None
    for line in text.splitlines():
        line = line.strip()
        if line == "#If VBA7 Then":
            current = "VBA7"
        elif line == "#Else" and current == "VBA7":
            current = "else"
        elif line == "#End If":
            current = None
        m = re.fullmatch(r'Public Declare (PtrSafe )?(Function|Sub) (\w+) Lib "zarv_dll\.dll" '
                         r'\((.*)\)(?: As (\w+))?', line)
        if m:
            if current is None:
                raise SystemExit("FAIL: %s is declared outside #If VBA7 / #Else" % m.group(3))
            parameters = []
            for p in filter(None, (p.strip() for p in m.group(4).split(","))):
                pm = re.fullmatch(r"(ByVal |ByRef )?(\w+) As (\w+)", p)
                parameters.append((pm.group(1) or "", pm.group(2), pm.group(3)))
            branches[current].append((m.group(2), m.group(3), bool(m.group(1)), parameters,
                                      m.group(5)))
    return branches


def main(bas, header):
    with open(header) as f:
        exports = header_exports(f.read())
    with open(bas, newline="") as f:
        text = f.read()
    failures = []
    if len(exports) != 14:
        failures.append("the header declares %d exports, not 14" % len(exports))
    if "\n" in text.replace("\r\n", ""):
        failures.append("lines end in LF, not CR LF as VB6 reads modules")
    for branch, (ptrsafe, handle) in (("VBA7", (True, "LongPtr")), ("else", (False, "Long"))):
        declared = module_branches(text)[branch]
        if [d[1] for d in declared] != [e[0] for e in exports]:
            failures.append("%s: declares %s, the header %s" % (
                branch, [d[1] for d in declared], [e[0] for e in exports]))
            continue
        for (kind, name, safe, parameters, result), (_, c_result, c_parameters) in zip(
                declared, exports):
            if safe != ptrsafe:
                failures.append("%s: %s %s PtrSafe" % (branch, name, "lacks" if ptrsafe else "has"))
            want = [("ByVal ", p, vb_type(t, handle)) for p, t in c_parameters]
            if parameters != want:
                failures.append("%s: %s takes %s, the header says %s" % (branch, name, parameters,
                                                                        want))
            want_result = None if c_result == "void" else vb_type(c_result, handle)
            if (kind == "Sub") != (want_result is None) or result != want_result:
                failures.append("%s: %s returns %s %s, the header says %s" % (
                    branch, name, kind, result, want_result))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("%s: the fourteen exports, in both branches, as %s declares them" % (bas, header))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
