#!/usr/bin/env python3
"""A host for the zarv_dll library in Python, standard library only (ctypes).

    python3 zarv.py [--library PATH] bearing LAT1 LON1 LAT2 LON2
    python3 zarv.py [--library PATH] lookup CALL [--index NAME.idx]

The three classes wrap the library's fourteen exports; the functions below
them do what zarv-host does: a 0 to 360 bearing, and a binary search over an
index in the reference layout (docs/index-format.md).
"""
import argparse
import ctypes
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIBRARY = os.path.join(HERE, "..", "..", "build", "linux", "src", "libzarv_dll.so")
SAMPLE_INDEX = os.path.join(HERE, "..", "data", "sample.idx")

_c_double, _c_int32, _c_int16, _c_char_p, _c_void_p = (
    ctypes.c_double, ctypes.c_int32, ctypes.c_int16, ctypes.c_char_p, ctypes.c_void_p)


def load(path):
    """Loads the library and declares every export's types."""
    # 32-bit Windows exports are __stdcall; everywhere else the C default.
    if sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4:
        lib = ctypes.WinDLL(path)
    else:
        lib = ctypes.CDLL(path)
    signatures = {
        "zarv_dllcf_angle": (_c_double, [_c_void_p] + [_c_double] * 4),
        "zarv_dll_CPP_CONSTRUCTOR": (_c_void_p, []),
        "zarv_dll_CPP_DESTRUCTOR": (None, [_c_void_p]),
        "uo_anglecf_ewinkel": (_c_double, [_c_void_p] + [_c_double] * 4),
        "uo_anglecf_angle": (_c_double, [_c_void_p] + [_c_double] * 3),
        "uo_anglecf_r": (_c_double, [_c_void_p] + [_c_double] * 2),
        "uo_angle_CPP_CONSTRUCTOR": (_c_void_p, []),
        "uo_angle_CPP_DESTRUCTOR": (None, [_c_void_p]),
        "uo_qrzcf_get_qrz_header_index": (_c_int32, [_c_void_p] + [_c_char_p] * 6),
        "uo_qrzcf_get_qrz_index_block": (_c_int32, [_c_void_p, _c_char_p, _c_int32, _c_char_p,
                                                    _c_int32]),
        "uo_qrzcf_get_qrz_strcmp": (_c_int16, [_c_void_p, _c_char_p, _c_char_p]),
        "uo_qrzcf_get_qrz_data": (None, [_c_void_p, _c_char_p, _c_int32, _c_char_p]),
        "uo_qrz_CPP_CONSTRUCTOR": (_c_void_p, []),
        "uo_qrz_CPP_DESTRUCTOR": (None, [_c_void_p]),
    }
    for name, (result, parameters) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = parameters
    return lib


class _Object:
    """An object of the library's, destroyed with its destructor export."""
    _class = None

    def __init__(self, lib):
        self._lib = lib
        self._handle = getattr(lib, self._class + "_CPP_CONSTRUCTOR")()
        if not self._handle:
            raise MemoryError(self._class)

    def close(self):
        if self._handle:
            getattr(self._lib, self._class + "_CPP_DESTRUCTOR")(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()


class ZarvDll(_Object):
    _class = "zarv_dll"

    def angle(self, sinn2, sinn1, cosn1, ewinkel):
        """Bearing 0..180 degrees from P2's sine, P1's sine and cosine, the central angle."""
        return self._lib.zarv_dllcf_angle(self._handle, sinn2, sinn1, cosn1, ewinkel)


class UoAngle(_Object):
    _class = "uo_angle"

    def ewinkel(self, n1, n2, o1, o2):
        """Central angle in radians; latitudes n, longitudes o in degrees."""
        return self._lib.uo_anglecf_ewinkel(self._handle, n1, n2, o1, o2)

    def angle(self, n1, n2, ewinkel):
        """Bearing 0..180 degrees, without east or west."""
        return self._lib.uo_anglecf_angle(self._handle, n1, n2, ewinkel)

    def r(self, o1, o2):
        """sin(o2 - o1): negative when P2 lies west."""
        return self._lib.uo_anglecf_r(self._handle, o1, o2)


class UoQrz(_Object):
    _class = "uo_qrz"

    def header(self, filename):
        """(position after the header, [DataName, BytesPerKey, NumKeys, KeyLen, Version])."""
        areas = [ctypes.create_string_buffer(17)] + [ctypes.create_string_buffer(9)
                                                     for _ in range(4)]
        position = self._lib.uo_qrzcf_get_qrz_header_index(
            self._handle, os.fsencode(filename), *areas)
        return position, [a.value for a in areas]

    def key(self, filename, keylen, curpos):
        """(key bytes, position after them)."""
        block = ctypes.create_string_buffer(7)
        position = self._lib.uo_qrzcf_get_qrz_index_block(
            self._handle, os.fsencode(filename), keylen, block, curpos)
        return block.value, position

    def compare(self, scall, scallheader):
        return self._lib.uo_qrzcf_get_qrz_strcmp(self._handle, scall, scallheader)

    def value(self, filename, dataoffset):
        found = ctypes.create_string_buffer(21)
        self._lib.uo_qrzcf_get_qrz_data(self._handle, os.fsencode(filename), dataoffset, found)
        return found.value


def bearing(lib, n1, o1, n2, o2, radius=6371.0):
    """(central angle, distance, bearing 0..360, the same bearing from terms)."""
    with UoAngle(lib) as angle, ZarvDll(lib) as terms:
        e = angle.ewinkel(n1, n2, o1, o2)
        west = angle.r(o1, o2) < 0
        rad = lambda degrees: (degrees * 3.141592653589793) / 180.0
        turn = lambda b: 360.0 - b if west and b > 0 else b
        from_terms = terms.angle(math.sin(rad(n2)), math.sin(rad(n1)), math.cos(rad(n1)), e)
        return e, e * radius, turn(angle.angle(n1, n2, e)), turn(from_terms)


def lookup(lib, call, index):
    """The value stored for call, or None; raises ValueError for a damaged index."""
    with UoQrz(lib) as qrz:
        first, (dataname, bytesperkey, numkeys, keylen, version) = qrz.header(index)
        if first != 48 or version != b"1":
            raise ValueError("%s: not an index of version 1" % index)
        try:
            stride, count, width = int(bytesperkey), int(numkeys), int(keylen)
        except ValueError:
            raise ValueError("%s: the header's numbers are not numbers" % index) from None
        name = os.fsdecode(dataname)
        if not name or name in (".", "..") or any(c in name for c in "/\\:"):
            raise ValueError("%s: DataName is not a plain file name" % index)
        data = os.path.join(os.path.dirname(index), name)
        wanted = call.encode()
        low, high = 0, count - 1
        while low <= high:
            middle = (low + high) // 2
            position = first + middle * stride
            key, after = qrz.key(index, width, position)
            if after != position + width:
                raise ValueError("%s: key %d is damaged" % (index, middle))
            order = qrz.compare(wanted, key)
            if order == 0:
                return qrz.value(data, middle * 20).decode("latin-1")
            if order < 0:
                high = middle - 1
            else:
                low = middle + 1
        return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default=DEFAULT_LIBRARY)
    commands = parser.add_subparsers(dest="command", required=True)
    b = commands.add_parser("bearing")
    for name in ("lat1", "lon1", "lat2", "lon2"):
        b.add_argument(name, type=float)
    l = commands.add_parser("lookup")
    l.add_argument("call")
    l.add_argument("--index", default=SAMPLE_INDEX)
    args = parser.parse_args(argv)

    lib = load(args.library)
    if args.command == "bearing":
        for lat in (args.lat1, args.lat2):
            if not -90 <= lat <= 90:
                print("zarv.py: latitude %g is outside -90 to 90" % lat, file=sys.stderr)
                return 2
        e, distance, heading, from_terms = bearing(lib, args.lat1, args.lon1, args.lat2, args.lon2)
        print("central angle:      %.9f rad" % e)
        print("distance:           %.3f km (radius 6371 km)" % distance)
        print("bearing:            %.3f degrees" % heading)
        print("bearing from terms: %.3f degrees" % from_terms)
        return 0
    try:
        value = lookup(lib, args.call, args.index)
    except ValueError as error:
        print("zarv.py: %s" % error, file=sys.stderr)
        return 3
    print("%s: %s" % (args.call, "not found" if value is None else value))
    return 0 if value is not None else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
