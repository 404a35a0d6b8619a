#!/usr/bin/env python3
"""Checks the bindings of the station's C face against zarv_station.h and the
one list of its exports (station/c_face/exports.txt), since a compiler checks
none of them against the header and no VB runs here: the header declares
exactly the functions of the list; each binding declares every export, in
the header's order, with its parameter names, order and types and its
result; every struct with its fields (names, order, types, sizes and, for VB
and Python, the offsets they are laid out at); every callback and every
constant with its value.

    check_station_bindings.py zarv_station.h exports.txt FILE...

Each FILE is told by its extension: .bas (the VB6/VBA module: both branches,
#If VBA7 with PtrSafe and LongPtr handles, #Else with Long ones; CR LF line
ends), .cs (the C# binding's StationNative), .pas (the Pascal unit) or .py
(the Python package's ctypes declarations, zarv/_station.py: its SIGNATURES
table, in any order, its Structure classes and constants, read by importing
the file, which loads no library). A name the language reserves carries a
mark the checker knows (VB and Pascal: an underscore after it; C#: an @
before it); a constant whose name a language that ignores case cannot tell
from an export's is left out there.
"""
import copy
import ctypes
import importlib.util
import os
import re
import sys

# ---------------------------------------------------------------------------
# The header

def c_type(text):
    return " ".join(text.replace("*", " * ").split()).replace("* *", "**").replace(" *", " *")


def parse_header(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    defines = {}
    for m in re.finditer(r'^#define\s+(ZARV_\w+)\s+(\(-?\d+\)|-?\d+|"[^"]*")\s*$', text, re.M):
        value = m.group(2)
        defines[m.group(1)] = value[1:-1] if value.startswith('"') else int(value.strip("()"))
    opaque = set(re.findall(r"typedef struct (\w+) \1;", text))
    structs = {}
    for m in re.finditer(r"typedef struct (\w+) \{(.*?)\} (\w+);", text, re.S):
        fields = []
        for declaration in filter(None, (d.strip() for d in m.group(2).split(";"))):
            # A pointer to one of the C face's handles is a field of type "handle".
            f = re.fullmatch(r"(int|double|char|zarv_\w+ \*)\s*(\w+)(?:\[(\w+)\])?",
                             " ".join(declaration.split()))
            if not f:
                raise SystemExit("FAIL: cannot read the field '%s' of %s" % (declaration, m.group(3)))
            count = f.group(3)
            count = None if count is None else int(defines.get(count, count))
            ftype = "handle" if f.group(1).endswith("*") else f.group(1)
            fields.append((f.group(2), ftype, count))
        structs[m.group(3)] = fields
    callbacks = {}
    for m in re.finditer(r"typedef void\s*\(ZARV_STATION_CALL \*(\w+)\)\((.*?)\);", text, re.S):
        callbacks[m.group(1)] = parameters(m.group(2))
    exports = []
    for m in re.finditer(r"^ZARV_STATION_API\s+([\w *]+?)\s*ZARV_STATION_CALL\s+(\w+)\s*\((.*?)\)"
                         r"\s*ZARV_STATION_NOEXCEPT;", text, re.S | re.M):
        exports.append((m.group(2), c_type(m.group(1)), parameters(m.group(3))))
    return {"defines": defines, "opaque": opaque, "structs": structs, "callbacks": callbacks,
            "exports": exports}


def parameters(text):
    text = " ".join(text.split())
    if text == "void":
        return []
    found = []
    for p in text.split(","):
        m = re.fullmatch(r"\s*(.*?)\s*(\w+)\s*", p)
        found.append((m.group(2), c_type(m.group(1))))
    return found


def kind(header, ctype):
    """What a C type is at the boundary."""
    if ctype in ("const char *", "char *", "int", "double", "int *", "double *", "void *",
                 "void"):
        return ctype
    if ctype in header["callbacks"]:
        return "callback"
    base = ctype.replace("const ", "").replace(" *", "")
    if base in header["opaque"]:
        return "handle"
    if base in header["structs"]:
        return "const struct *" if ctype.startswith("const ") else "struct *"
    raise SystemExit("FAIL: no rule for the C type '%s'" % ctype)


def struct_name(ctype):
    return ctype.replace("const ", "").replace(" *", "")


def c_layout(fields, double_align, pointer=ctypes.sizeof(ctypes.c_void_p)):
    """[(name, offset, size)], total size: C's rules, a double aligned on double_align, a
    pointer of `pointer` bytes."""
    offset, widest, placed = 0, 1, []
    for name, ftype, count in fields:
        size, align = {"int": (4, 4), "double": (8, double_align), "char": (1, 1),
                       "handle": (pointer, pointer)}[ftype]
        size *= count or 1
        offset = (offset + align - 1) // align * align
        placed.append((name, offset, size))
        offset += size
        widest = max(widest, align)
    return placed, (offset + widest - 1) // widest * widest


# ---------------------------------------------------------------------------
# VB6 and VBA

VB_RESERVED = {w.lower() for w in """
    AddressOf And Any Array As Attribute Base Binary Boolean ByRef Byte ByVal Call Case CBool
    CByte CCur CDate CDbl CDec CInt CLng CLngLng CLngPtr Close Compare Const CSng CStr Currency
    CVar CVErr Date Debug Declare DefBool DefByte DefCur DefDate DefDbl DefInt DefLng DefLngLng
    DefLngPtr DefObj DefSng DefStr DefVar Dim Do DoEvents Double Each Else ElseIf Empty End
    EndIf Enum Eqv Erase Error Event Exit Explicit False Fix For Friend Function Get Global GoSub
    GoTo If Imp Implements In Input InputB Int Integer Is LBound Len LenB Let Lib Like Line Lock
    Long LongLong LongPtr Loop LSet Me Mod Name New Next Not Nothing Null On Open Option Optional
    Or ParamArray Preserve Print Private PSet Public Put RaiseEvent ReDim Rem Resume Return RSet
    Scale Seek Select Set Sgn Shared Single Spc Static Step Stop String Sub Tab Then To True Type
    TypeOf UBound Unlock Until Variant Wend While With WithEvents Write Xor""".split()}


def vb_name(name):
    return name + "_" if name.lower() in VB_RESERVED else name


def vb_parameter(header, function, name, ctype, handle):
    k = kind(header, ctype)
    if k in ("const char *", "char *"):
        return ("ByVal", vb_name(name), "String")
    if k in ("int", "double"):
        return ("ByVal", vb_name(name), "Long" if k == "int" else "Double")
    if k in ("int *", "double *"):
        return ("ByRef", vb_name(name), "Long" if k == "int *" else "Double")
    if k in ("void *", "handle", "callback"):
        return ("ByVal", vb_name(name), handle)
    if k == "const struct *":
        # An input the header lets be null: VarPtr(x) or 0.
        return ("ByVal", vb_name(name), handle)
    return ("ByRef", vb_name(name), struct_name(ctype))


def vb_result(header, ctype, handle):
    k = kind(header, ctype)
    return {"void": None, "int": "Long", "double": "Double"}.get(k, handle)


def vb_statements(text):
    """The module's logical lines, continuations joined, with the branch each is in."""
    text = re.sub(r" _\r?\n\s*", " ", text)
    branch = None
    for line in text.splitlines():
        line = line.strip()
        if line == "#If VBA7 Then":
            branch = "VBA7"
        elif line == "#Else" and branch == "VBA7":
            branch = "else"
        elif line == "#End If":
            branch = None
        yield branch, line


def check_vb(header, path, failures):
    with open(path, newline="") as f:
        text = f.read()
    if "\n" in text.replace("\r\n", ""):
        failures.append("lines end in LF, not CR LF as VB6 reads modules")
    if not text.startswith('Attribute VB_Name = "zarv_station"'):
        failures.append("the module is not named zarv_station")
    declared = {"VBA7": [], "else": []}
    # A Type with a handle is declared in each branch (LongPtr, Long); the
    # others once, outside them.
    constants, types, names = {}, {}, []
    branch_types = {"VBA7": {}, "else": {}}
    current_type = None
    for branch, line in vb_statements(text):
        m = re.fullmatch(r'Public Declare (PtrSafe )?(Function|Sub) (\w+) Lib "([^"]+)" \((.*)\)'
                         r'(?: As (\w+))?', line)
        if m:
            if m.group(4) != "zarv_station.dll":
                failures.append("%s is declared from %s" % (m.group(3), m.group(4)))
            if branch is None:
                failures.append("%s is declared outside #If VBA7 / #Else" % m.group(3))
                continue
            params = []
            for p in filter(None, (p.strip() for p in m.group(5).split(","))):
                pm = re.fullmatch(r"(ByVal|ByRef) (\w+) As (\w+)", p)
                params.append(pm.groups() if pm else ("?", p, "?"))
            declared[branch].append((m.group(2), m.group(3), bool(m.group(1)), params,
                                     m.group(6)))
            if branch == "VBA7":
                names.append(m.group(3))
            continue
        m = re.fullmatch(r"Public Const (\w+) As (Long|String) = (-?\d+|\"[^\"]*\")", line)
        if m:
            value = m.group(3)
            constants[m.group(1)] = value[1:-1] if value.startswith('"') else int(value)
            names.append(m.group(1))
            continue
        m = re.fullmatch(r"Public Type (\w+)", line)
        if m:
            current_type = (types if branch is None else branch_types[branch]).setdefault(
                m.group(1), [])
            if branch != "else":
                names.append(m.group(1))
            continue
        if line == "End Type":
            current_type = None
        elif current_type is not None and line and not line.startswith("'"):
            fm = re.fullmatch(r"(\w+)(?:\(0 To (\d+)\))? As (Long|LongPtr|Double|String \* (\d+))",
                              line)
            if not fm:
                failures.append("cannot read the Type field '%s'" % line)
                continue
            name, last, vtype, length = fm.groups()
            if vtype == "LongPtr" and branch != "VBA7":
                failures.append("%s As LongPtr outside #If VBA7: VB6 has no LongPtr" % name)
            if vtype.startswith("String"):
                current_type.append((name, "char", int(length)))
            else:
                count = None if last is None else int(last) + 1
                current_type.append((name, {"Long": "int", "LongPtr": "handle",
                                            "Double": "double"}[vtype], count))
        m = re.fullmatch(r"Public Function (\w+)\(.*", line)
        if m and branch != "else":
            names.append(m.group(1))
    twice = sorted({n for n in names if [x.lower() for x in names].count(n.lower()) > 1})
    if twice:
        failures.append("names VB cannot tell apart (it ignores case): %s" % twice)

    exports = header["exports"]
    for branch, (ptrsafe, handle) in (("VBA7", (True, "LongPtr")), ("else", (False, "Long"))):
        got = declared[branch]
        if [d[1] for d in got] != [e[0] for e in exports]:
            failures.append("%s: declares %s, the header %s" % (
                branch, [d[1] for d in got], [e[0] for e in exports]))
            continue
        for (how, name, safe, params, result), (_, c_result, c_params) in zip(got, exports):
            if safe != ptrsafe:
                failures.append("%s: %s %s PtrSafe" % (branch, name, "lacks" if ptrsafe else "has"))
            want = [vb_parameter(header, name, p, t, handle) for p, t in c_params]
            if [tuple(p) for p in params] != want:
                failures.append("%s: %s takes %s, the header says %s" % (branch, name, params, want))
            want_result = vb_result(header, c_result, handle)
            if (how == "Sub") != (want_result is None) or result != want_result:
                failures.append("%s: %s returns %s %s, the header says %s" % (
                    branch, name, how, result, want_result))
    check_constants(header, constants, failures, ignores_case=True)
    for name, c_fields in header["structs"].items():
        has_handle = any(t == "handle" for _, t, _ in c_fields)
        if not has_handle and name in types:
            as_declared = {"VB6": types[name], "64-bit VBA": types[name]}
        elif has_handle and all(name in branch_types[b] for b in branch_types):
            # In the #Else branch (VB6, 32-bit) a handle is a Long.
            c_handles = {vb_name(n) for n, t, _ in c_fields if t == "handle"}
            as_declared = {"64-bit VBA": branch_types["VBA7"][name], "VB6": [
                (n, "handle" if n in c_handles and t == "int" else t, c)
                for n, t, c in branch_types["else"][name]]}
        else:
            failures.append("no Type %s%s" % (name, " in each branch" if has_handle else ""))
            continue
        want = [(vb_name(n), t, c) for n, t, c in c_fields]
        for what, fields in as_declared.items():
            named = [f for f in fields if not f[0].startswith("padding_")]
            if named != want:
                failures.append("Type %s (%s) has %s, the header %s" % (name, what, named, want))
                continue
            for f in fields:
                if f[0].startswith("padding_") and f[1:] != ("int", None):
                    failures.append("Type %s: %s is not a Long" % (name, f[0]))
            double_align, pointer = (4, 4) if what == "VB6" else (8, 8)
            c_places, c_size = c_layout(c_fields, 8, pointer)
            c_offsets = [(vb_name(n), o, s) for n, o, s in c_places]
            placed, size = c_layout(fields, double_align, pointer)
            offsets = [p for p in placed if not p[0].startswith("padding_")]
            if offsets != c_offsets or size != c_size:
                failures.append("Type %s as %s lays out %s (%d bytes), C %s (%d bytes)" % (
                    name, what, offsets, size, c_offsets, c_size))
    for extra in sorted((set(types) | set(branch_types["VBA7"]) | set(branch_types["else"]))
                        - set(header["structs"])):
        failures.append("Type %s is no struct of the header" % extra)
    return "%d exports in both branches, %d Types, %d constants" % (
        len(exports), len(set(types) | set(branch_types["VBA7"])), len(constants))


def check_constants(header, constants, failures, ignores_case):
    exports = {e[0].lower() for e in header["exports"]}
    want = {n: v for n, v in header["defines"].items()
            if not (ignores_case and n.lower() in exports)}
    if constants != want:
        missing = sorted(set(want) - set(constants))
        extra = sorted(set(constants) - set(want))
        wrong = sorted(n for n in set(want) & set(constants) if want[n] != constants[n])
        failures.append("constants: missing %s, not in the header %s, other values %s" % (
            missing, extra, wrong))


# ---------------------------------------------------------------------------
# C#

CS_KEYWORDS = set("""abstract as base bool break byte case catch char checked class const continue
    decimal default delegate do double else enum event explicit extern false finally fixed float
    for foreach goto if implicit in int interface internal is lock long namespace new null object
    operator out override params private protected public readonly ref return sbyte sealed short
    sizeof stackalloc static string struct switch this throw true try typeof uint ulong unchecked
    unsafe ushort using virtual void volatile while""".split())
CS_HANDLES = {"zarv_library": "LibraryHandle", "zarv_countries": "CountriesHandle",
              "zarv_index": "IndexHandle", "zarv_log": "LogHandle",
              "zarv_rotator": "RotatorHandle"}


def cs_name(name):
    return "@" + name if name in CS_KEYWORDS else name


def cs_parameter(header, function, name, ctype):
    """The C# declarations the C parameter may take (each 'type name')."""
    k, n = kind(header, ctype), cs_name(name)
    if k == "const char *":
        return ["byte[] " + n]
    if k == "char *":
        return ["[Out] byte[] " + n]
    if k in ("int", "double"):
        return ["%s %s" % (k, n)]
    if k in ("int *", "double *"):
        return ["out %s %s" % (k[:-2], n)]
    if k == "void *":
        return ["IntPtr " + n]
    if k == "callback":
        return ["%s %s" % (ctype, n)]
    if k == "handle":
        handle = CS_HANDLES[struct_name(ctype)]
        # a close function takes the raw handle its SafeHandle releases
        return ["IntPtr " + n] if function.endswith("_close") else ["%s %s" % (handle, n)]
    struct = struct_name(ctype)
    if k == "const struct *":
        return ["[In] %s[] %s" % (struct, n), "ref %s %s" % (struct, n)]
    return ["out %s %s" % (struct, n), "[Out] %s[] %s" % (struct, n)]


def cs_result(header, ctype):
    k = kind(header, ctype)
    if k in ("void", "int", "double"):
        return k
    if k == "handle":
        return CS_HANDLES[struct_name(ctype)]
    return "IntPtr"


def check_cs(header, path, failures):
    with open(path) as f:
        text = f.read()
    m = re.search(r"public static class StationNative\s*\{(.*?)\n    \}\n", text, re.S)
    if not m:
        failures.append("no class StationNative")
        return ""
    body = re.sub(r"//[^\n]*", "", m.group(1))
    flat = " ".join(body.split())
    declared = []
    for d in re.finditer(r"\[DllImport\((\w+), CallingConvention = (\w+)\)\] public static extern "
                         r"([\w\[\]]+) (\w+)\((.*?)\);", flat):
        if (d.group(1), d.group(2)) != ("Library", "Convention"):
            failures.append("%s is not imported from Library with Convention" % d.group(4))
        params = [" ".join(p.split()) for p in d.group(5).split(",")] if d.group(5).strip() else []
        declared.append((d.group(4), d.group(3), params))
    if not re.search(r'public const string Library = "zarv_station";', flat):
        failures.append("Library is not \"zarv_station\"")
    if not re.search(r"const CallingConvention Convention = CallingConvention\.Winapi;", flat):
        failures.append("the convention is not Winapi")
    exports = header["exports"]
    if [d[0] for d in declared] != [e[0] for e in exports]:
        failures.append("declares %s, the header %s" % ([d[0] for d in declared],
                                                        [e[0] for e in exports]))
    else:
        for (name, result, params), (_, c_result, c_params) in zip(declared, exports):
            if result != cs_result(header, c_result):
                failures.append("%s returns %s, not %s" % (name, result,
                                                           cs_result(header, c_result)))
            if len(params) != len(c_params) or any(
                    p not in cs_parameter(header, name, cn, ct)
                    for p, (cn, ct) in zip(params, c_params)):
                failures.append("%s takes %s, the header says %s" % (
                    name, params, [cs_parameter(header, name, cn, ct)[0] for cn, ct in c_params]))
    constants = {}
    for c in re.finditer(r'public const (int|string) (ZARV_\w+) = (-?\d+|"[^"]*");', flat):
        value = c.group(3)
        constants[c.group(2)] = value[1:-1] if value.startswith('"') else int(value)
    check_constants(header, constants, failures, ignores_case=False)
    structs = {}
    for s in re.finditer(r"\[StructLayout\(LayoutKind\.Sequential\)\] public struct (\w+) \{(.*?)\}",
                         flat):
        fields = []
        for f in filter(None, (f.strip() for f in s.group(2).split(";"))):
            fm = re.fullmatch(r"(?:\[MarshalAs\(UnmanagedType\.ByValArray, SizeConst = (\d+)\)\] )?"
                              r"public (int|double|byte|IntPtr)(\[\])? (\w+)", f)
            if not fm:
                failures.append("cannot read the field '%s' of %s" % (f, s.group(1)))
                continue
            size, ftype, array, name = fm.groups()
            if bool(size) != bool(array):
                failures.append("%s.%s: an array without its size, or a size without an array" % (
                    s.group(1), name))
            fields.append((name, {"int": "int", "double": "double", "byte": "char",
                                  "IntPtr": "handle"}[ftype],
                           int(size) if size else None))
        structs[s.group(1)] = fields
    check_structs(header, structs, failures, lambda n: n)
    for name, c_params in header["callbacks"].items():
        cb = re.search(r"\[UnmanagedFunctionPointer\(Convention\)\] public delegate void %s\((.*?)\);"
                       % name, flat)
        want = ["IntPtr " + cs_name(p) for p, _ in c_params]
        if not cb or [" ".join(p.split()) for p in cb.group(1).split(",")] != want:
            failures.append("the callback %s is not (%s) with Convention" % (name, ", ".join(want)))
    return "%d exports, %d structs, %d constants" % (len(declared), len(structs), len(constants))


def check_structs(header, structs, failures, type_name, field_name=lambda n: n):
    for name, c_fields in header["structs"].items():
        got = structs.get(type_name(name))
        want = [(field_name(n), t, c) for n, t, c in c_fields]
        if got is None:
            failures.append("no struct %s" % type_name(name))
        elif got != want:
            failures.append("%s has %s, the header %s" % (type_name(name), got, want))
    extra = set(structs) - {type_name(n) for n in header["structs"]}
    if extra:
        failures.append("structs that are none of the header: %s" % sorted(extra))


# ---------------------------------------------------------------------------
# Pascal

PASCAL_RESERVED = set("""and array as asm begin case class const constructor destructor dispinterface
    div do downto else end except exports file finalization finally for function goto if
    implementation in inherited initialization inline interface is label library mod nil not
    object of operator or out packed procedure program property raise record repeat
    resourcestring set shl shr string then threadvar to try type unit until uses var while with
    xor""".split())
CONVENTION = "{$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};"


def pascal_name(name):
    return name + "_" if name.lower() in PASCAL_RESERVED else name


def pascal_type_name(c_name):
    """zarv_countries_build_summary -> TZarvCountriesBuildSummary (P... for a pointer)."""
    words = c_name.split("_")
    if words[-1] == "fn":
        words = words[:-1] + ["Fn"]
    return "".join(w[:1].upper() + w[1:] for w in words)


def pascal_type(header, ctype):
    k = kind(header, ctype)
    simple = {"const char *": "PAnsiChar", "char *": "PAnsiChar", "int": "Int32",
              "double": "Double", "int *": "PZarvInt32", "double *": "PDouble",
              "void *": "Pointer", "handle": "TZarvHandle"}
    if k in simple:
        return simple[k]
    if k == "callback":
        return "T" + pascal_type_name(ctype)
    return "P" + pascal_type_name(struct_name(ctype))


def pascal_parameters(text):
    """[(name, type)] of 'a, b: T; c: U'."""
    found = []
    for group in filter(None, (g.strip() for g in text.split(";"))):
        names, ptype = group.split(":")
        found.extend((n.strip(), ptype.strip()) for n in names.split(","))
    return found


def check_pascal(header, path, failures):
    with open(path) as f:
        text = f.read()
    text = re.sub(r"\{ .*?\}", " ", text, flags=re.S)  # comments (not directives)
    flat = " ".join(text.split())
    declared = []
    for d in re.finditer(r"(function|procedure) (zarv_\w+)(?:\((.*?)\))?(?:: (\w+))?; "
                         r"(\{\$IFDEF ZARV_STDCALL\}stdcall\{\$ELSE\}cdecl\{\$ENDIF\}; )?"
                         r"external (\w+);", flat):
        kind_, name, params, result, convention, library = d.groups()
        if library != "ZarvStationLibrary":
            continue  # zarv_dll's own exports
        if not convention:
            failures.append("%s lacks %s" % (name, CONVENTION))
        declared.append((name, kind_, result, pascal_parameters(params or "")))
    exports = header["exports"]
    if [d[0] for d in declared] != [e[0] for e in exports]:
        failures.append("declares %s, the header %s" % ([d[0] for d in declared],
                                                        [e[0] for e in exports]))
    else:
        for (name, kind_, result, params), (_, c_result, c_params) in zip(declared, exports):
            want = [(pascal_name(p), pascal_type(header, t)) for p, t in c_params]
            if params != want:
                failures.append("%s takes %s, the header says %s" % (name, params, want))
            want_result = None if c_result == "void" else pascal_type(header, c_result)
            if (kind_ == "procedure") != (want_result is None) or result != want_result:
                failures.append("%s returns %s %s, the header says %s" % (name, kind_, result,
                                                                          want_result))
    if "{$PACKRECORDS C}" not in flat:
        failures.append("the records are not laid out as C lays out structs ({$PACKRECORDS C})")
    constants = {}
    section = re.search(r"ZarvStationLibrary = .*?(?=\btype\b)", flat, re.S)
    for c in re.finditer(r"\b(ZARV_\w+) = (-?\d+|'[^']*');", section.group(0) if section else ""):
        value = c.group(2)
        constants[c.group(1)] = value[1:-1] if value.startswith("'") else int(value)
    check_constants(header, constants, failures, ignores_case=True)
    records = {}
    for r in re.finditer(r"(T\w+) = record (.*?) end;", flat):
        fields = []
        for f in filter(None, (f.strip() for f in r.group(2).split(";"))):
            fm = re.fullmatch(r"(\w+): (Int32|Double|TZarvHandle|array\[0\.\.(\S+?)(?: - 1)?\] of "
                              r"(AnsiChar|Int32))", f)
            if not fm:
                fields = None
                break
            name, ptype, last, element = fm.groups()
            if element is None:
                fields.append((name, {"Int32": "int", "Double": "double",
                                      "TZarvHandle": "handle"}[ptype], None))
            else:
                count = int(header["defines"].get(last, last)) + (0 if " - 1]" in ptype else 1)
                fields.append((name, "char" if element == "AnsiChar" else "int", count))
        if fields is not None:
            records[r.group(1)] = fields
    check_structs(header, {n: v for n, v in records.items()
                           if n[1:] in {pascal_type_name(s) for s in header["structs"]}},
                  failures, lambda n: "T" + pascal_type_name(n), pascal_name)
    for name, c_params in header["callbacks"].items():
        cb = re.search(r"T%s = procedure\((.*?)\); %s" % (pascal_type_name(name), re.escape(CONVENTION)),
                       flat)
        want = [(pascal_name(p), pascal_type(header, t)) for p, t in c_params]
        if not cb or pascal_parameters(cb.group(1)) != want:
            failures.append("the callback T%s is not %s with %s" % (pascal_type_name(name), want,
                                                                    CONVENTION))
    return "%d exports, %d records, %d constants" % (len(declared), len(records), len(constants))


# ---------------------------------------------------------------------------
# Python (ctypes)

def python_class_name(c_name):
    """zarv_countries_build_summary -> CountriesBuildSummary."""
    return pascal_type_name(c_name)[len("Zarv"):]


def ctypes_name(t):
    return "None" if t is None else getattr(t, "__name__", repr(t))


def ctypes_field(t):
    """(C type, count) of a Structure field's ctypes type, or None."""
    plain = {ctypes.c_int32: "int", ctypes.c_double: "double", ctypes.c_char: "char",
             ctypes.c_void_p: "handle"}
    if t in plain:
        return plain[t], None
    if isinstance(t, type) and issubclass(t, ctypes.Array) and t._type_ in plain:
        return plain[t._type_], t._length_
    return None


def python_type(header, module, ctype):
    """A test of a ctypes type: whether it stands for the C type ctype."""
    k = kind(header, ctype)
    simple = {"const char *": ctypes.c_char_p, "char *": ctypes.c_char_p,
              "int": ctypes.c_int32, "double": ctypes.c_double,
              "int *": ctypes.POINTER(ctypes.c_int32), "double *": ctypes.POINTER(ctypes.c_double),
              "void *": ctypes.c_void_p, "handle": ctypes.c_void_p, "void": None}
    if k in simple:
        return lambda t: t is simple[k]
    if k == "callback":
        want = [python_type(header, module, t) for _, t in header["callbacks"][ctype]]
        stdcall = getattr(ctypes, "_FUNCFLAG_STDCALL", 0)
        return lambda t: (isinstance(t, type) and issubclass(t, ctypes._CFuncPtr) and
                          t._restype_ is None and len(t._argtypes_) == len(want) and
                          all(w(a) for w, a in zip(want, t._argtypes_)) and
                          bool(t._flags_ & stdcall) == bool(module.STDCALL))
    struct = getattr(module, python_class_name(struct_name(ctype)), None)
    return lambda t: struct is not None and t is ctypes.POINTER(struct)


def first_difference(got, want):
    """Where a struct's fields [(name, type, count)] first differ from the header's."""
    shown = lambda f: "%s %s%s" % (f[1], f[0], "" if f[2] is None else "[%d]" % f[2])
    for n, (g, w) in enumerate(zip(got, want), 1):
        if g != w:
            return "field %d is %s, the header's %s" % (n, shown(g), shown(w))
    return "%d fields, the header's %d" % (len(got), len(want))


def check_python(header, path, failures):
    spec = importlib.util.spec_from_file_location("zarv_station_declarations", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    signatures = check_python_functions(header, module, failures)
    structs = check_python_structs(header, module, failures)
    constants = check_python_constants(header, module, failures)
    return "%d exports, %d Structures, %d constants" % (len(signatures), len(structs), constants)


def check_python_functions(header, module, failures):
    """SIGNATURES: each export's (result, [parameters]) in ctypes types."""
    signatures = getattr(module, "SIGNATURES", {})
    exports = {name: (result, params) for name, result, params in header["exports"]}
    if set(signatures) != set(exports):
        failures.append("SIGNATURES declares otherwise than the header: missing %s, more %s" % (
            sorted(set(exports) - set(signatures)), sorted(set(signatures) - set(exports))))
    for name in sorted(set(signatures) & set(exports)):
        result, params = signatures[name]
        c_result, c_params = exports[name]
        if not python_type(header, module, c_result)(result):
            failures.append("%s returns %s, the header says %s" % (name, ctypes_name(result),
                                                                  c_result))
        if len(params) != len(c_params):
            failures.append("%s takes %d arguments, the header %d" % (name, len(params),
                                                                       len(c_params)))
            continue
        for n, (t, (c_name, c_type)) in enumerate(zip(params, c_params), 1):
            if not python_type(header, module, c_type)(t):
                failures.append("%s: argument %d (%s) is %s, the header says %s" % (
                    name, n, c_name, ctypes_name(t), c_type))
    return signatures


def check_python_structs(header, module, failures):
    """Every Structure: the header's fields in its order and types, where C
    lays them out (a _pack_ would move them), and no other Structure."""
    structs = {n: c for n, c in vars(module).items() if isinstance(c, type) and
               issubclass(c, ctypes.Structure) and c is not ctypes.Structure}
    double_align = ctypes.alignment(ctypes.c_double)
    for name, c_fields in header["structs"].items():
        cls = structs.get(python_class_name(name))
        if cls is None:
            failures.append("no Structure %s for %s" % (python_class_name(name), name))
            continue
        fields = [(n, ctypes_field(t)) for n, t in cls._fields_]
        got = [(n, f[0], f[1]) if f else (n, "?", None) for n, f in fields]
        if got != c_fields:
            failures.append("%s: %s" % (cls.__name__, first_difference(got, c_fields)))
            continue
        placed, size = c_layout(c_fields, double_align)
        at = [(n, getattr(cls, n).offset, getattr(cls, n).size) for n, _, _ in c_fields]
        if at != placed or ctypes.sizeof(cls) != size:
            failures.append("%s lays out %s (%d bytes), C %s (%d bytes)" % (
                cls.__name__, at, ctypes.sizeof(cls), placed, size))
    extra = set(structs) - {python_class_name(n) for n in header["structs"]}
    if extra:
        failures.append("Structures that are none of the header: %s" % sorted(extra))
    return structs


def check_python_constants(header, module, failures):
    """The constants the module has, by the header's names less ZARV_, at the
    header's values; the number of them."""
    # ADIF_FIELDS is the tuple of the fields' names in the order of their
    # indexes, its length ZARV_ADIF_FIELDS; PAPERS names each ZARV_PAPER_.
    flags = ("ZARV_ADIF_OVERWRITE", "ZARV_ADIF_COUNTRY_DISTANCE", "ZARV_ADIF_COUNTRY_FILE_NAMES",
             "ZARV_ADIF_FIELDS")
    adif = {n: v for n, v in header["defines"].items()
            if n.startswith("ZARV_ADIF_") and n not in flags}
    in_order = tuple(n[len("ZARV_ADIF_"):] for n in sorted(adif, key=adif.get))
    if (tuple(getattr(module, "ADIF_FIELDS", ())) != in_order or
            len(in_order) != header["defines"]["ZARV_ADIF_FIELDS"]):
        failures.append("ADIF_FIELDS is %s, the header's fields in order %s" % (
            getattr(module, "ADIF_FIELDS", None), in_order))
    constants = 0
    for name, value in header["defines"].items():
        short = name[len("ZARV_"):]
        if hasattr(module, short) and name != "ZARV_ADIF_FIELDS":
            constants += 1
            if getattr(module, short) != value:
                failures.append("%s is %r, the header's %s %r" % (short, getattr(module, short),
                                                                  name, value))
    papers = {n[len("ZARV_PAPER_"):].lower(): v for n, v in header["defines"].items()
              if n.startswith("ZARV_PAPER_")}
    if getattr(module, "PAPERS", None) != papers:
        failures.append("PAPERS is %s, the header's %s" % (getattr(module, "PAPERS", None),
                                                          papers))
    return constants


def read_exports(path):
    """The names of the list of exports (ORDINAL NAME a line)."""
    with open(path) as f:
        return [line.split()[1] for line in f
                if line.strip() and not line.lstrip().startswith("#")]


def main(header_path, exports_path, *paths):
    with open(header_path) as f:
        header = parse_header(f.read())
    if len(header["exports"]) < 40 or not header["structs"] or not header["callbacks"]:
        print("FAIL: %s: read %d exports, %d structs, %d callbacks" % (
            header_path, len(header["exports"]), len(header["structs"]), len(header["callbacks"])))
        return 1
    listed, declared = set(read_exports(exports_path)), {e[0] for e in header["exports"]}
    if listed != declared:
        print("FAIL: %s declares otherwise than %s lists: missing %s, more %s" % (
            header_path, exports_path, sorted(listed - declared), sorted(declared - listed)))
        return 1
    checks = {".bas": check_vb, ".cs": check_cs, ".pas": check_pascal, ".py": check_python}
    failed = False
    for path in paths:
        failures = []
        kind = os.path.splitext(path)[1]
        what = checks[kind](copy.deepcopy(header), path, failures)
        for failure in failures:
            print("FAIL: %s: %s" % (path, failure))
        if failures:
            failed = True
        else:
            print("%s: %s, as %s declares them" % (path, what, header_path))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
