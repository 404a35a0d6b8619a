"""A host for the zarv_dll library in Python, standard library only (ctypes).

The three classes ZarvDll, UoAngle and UoQrz wrap the library's fourteen
exports; bearing() and lookup() do what the reference host zarv-host does: a
0 to 360 bearing, and a binary search over an index in the reference layout
(docs/index-format.md of the zarv_dll sources), with the rules of the module
zarv.index.

The library is found by the environment variable ZARV_DLL_LIBRARY (a path),
then beside this package, then by the platform's loader name
(libzarv_dll.so.1, zarv_dll.dll).
"""
import collections
import ctypes
import math
import os
import sys

from . import countries as _countries
from . import locator as _locator
from .countries import Countries, Resolution  # noqa: F401 (the package's own names)
from .index import Index, UnusableIndex, find, quoted, read, upper_case  # noqa: F401
from .values import position as _position

__version__ = "1.0.0"

HERE = os.path.dirname(os.path.abspath(__file__))

if sys.platform == "win32":
    LIBRARY_NAME = "zarv_dll.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = "libzarv_dll.1.dylib"
else:
    LIBRARY_NAME = "libzarv_dll.so.1"

_c_double, _c_int32, _c_int16, _c_char_p, _c_void_p = (
    ctypes.c_double, ctypes.c_int32, ctypes.c_int16, ctypes.c_char_p, ctypes.c_void_p)

_SIGNATURES = {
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


class LibraryError(OSError):
    """The library cannot be found or loaded; the message says what was tried."""


def _open(path):
    # 32-bit Windows exports are __stdcall; everywhere else the C default.
    if sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4:
        return ctypes.WinDLL(path)
    return ctypes.CDLL(path)


def load(path=None):
    """Loads the library and declares every export's types.

    path: a file to load; without it ZARV_DLL_LIBRARY, then the library beside
    this package, then the loader's search for LIBRARY_NAME. Raises
    LibraryError naming what was tried and why it failed.
    """
    if path is None:
        path = os.environ.get("ZARV_DLL_LIBRARY") or None
    if path is not None:
        candidates = [path]
    else:
        beside = os.path.join(HERE, LIBRARY_NAME)
        candidates = ([beside] if os.path.exists(beside) else []) + [LIBRARY_NAME]
    failures = []
    for candidate in candidates:
        try:
            lib = _open(candidate)
            break
        except OSError as error:
            failures.append("%s: %s" % (candidate, error))
    else:
        hint = ("" if path is not None else
                "; set ZARV_DLL_LIBRARY to the library's path, or put %s beside the zarv"
                " package or where the system's loader looks" % LIBRARY_NAME)
        raise LibraryError("cannot load the zarv_dll library (%s)%s" % ("; ".join(failures), hint))
    try:
        for name, (result, parameters) in _SIGNATURES.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = parameters
    except AttributeError as error:
        raise LibraryError("%s is not the zarv_dll library: %s" % (candidate, error)) from None
    lib.zarv_path = candidate
    return lib


def _text(value, name):
    """Bytes for the library: a NUL would end the text there without a word
    (ctypes passes what comes before it), so it is refused."""
    data = value if isinstance(value, bytes) else os.fsencode(value)
    if b"\0" in data:
        raise ValueError("%s holds a NUL byte" % name)
    return data


def _int32(value, name):
    """The library's positions and lengths are 32-bit: ctypes would wrap a
    larger number round silently, so it is refused."""
    if not -2 ** 31 <= value < 2 ** 31:
        raise OverflowError("%s %d does not fit the library's 32 bits" % (name, value))
    return value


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
            self._handle, _text(filename, "filename"), *areas)
        return position, [a.value for a in areas]

    def key(self, filename, keylen, curpos):
        """(key bytes, position after them)."""
        block = ctypes.create_string_buffer(7)
        position = self._lib.uo_qrzcf_get_qrz_index_block(
            self._handle, _text(filename, "filename"), _int32(keylen, "keylen"), block,
            _int32(curpos, "curpos"))
        return block.value, position

    def compare(self, scall, scallheader):
        return self._lib.uo_qrzcf_get_qrz_strcmp(self._handle, _text(scall, "scall"),
                                                 _text(scallheader, "scallheader"))

    def value(self, filename, dataoffset):
        """The value's bytes, or None when the library could not read the file."""
        # Filled with a byte that is not NUL: the library always leaves a NUL
        # when it writes, so an area without one was not written.
        found = ctypes.create_string_buffer(b"\x01" * 21, 21)
        self._lib.uo_qrzcf_get_qrz_data(self._handle, _text(filename, "filename"),
                                        _int32(dataoffset, "dataoffset"), found)
        return found.value if b"\0" in found.raw else None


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
    """The value stored for call (str or bytes, as stored: upper case for an
    index zarv-host built), or None. Raises UnusableIndex (a ValueError) for an
    index that cannot be used: missing, not a regular file, damaged, or rebuilt
    during every try."""
    wanted = _text(call, "the call")
    with UoQrz(lib) as qrz:
        value, _ = find(qrz, index, wanted)
    return None if value is None else value.decode("latin-1")


def _data_file(lib, name):
    """A data file of the zarv_dll sources or installation: in ../share/zarv_dll/
    of the loaded library's folder (an installed tree), or in the sources this
    package lies in; None when neither has it."""
    candidates = []
    if lib is not None and os.path.isabs(getattr(lib, "zarv_path", "")):
        candidates.append(os.path.join(os.path.dirname(lib.zarv_path), "..", "share", "zarv_dll",
                                       name))
    candidates.append(os.path.join(HERE, "..", "..", "data", name))
    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None


def sample_index(lib=None):
    """The sample index, found as _data_file finds it; None when missing."""
    return _data_file(lib, "sample.idx")


def countries_index(lib=None):
    """The country index, found as _data_file finds it; None when missing."""
    return _data_file(lib, "countries.idx")


def country_file_release(lib=None, countries=None):
    """The release of the country file a country index was made from
    ('VER20230502'), '' when the file named none. countries: the index
    (default: the one of the installation or the sources). Raises
    UnusableIndex."""
    with Countries(countries, lib) as index:
        return index.release()


def locator(where, precision=6):
    """Maidenhead locators both ways: for a locator text, the (latitude,
    longitude) of the centre of its square; for (latitude, longitude) or a
    "LAT,LON" text, the locator of `precision` characters (4, 6 or 8).
    Raises ValueError for anything else."""
    if isinstance(where, str) and "," not in where:
        centre = _locator.centre(where)
        if centre is None:
            raise ValueError("'%s' is not a locator of 4, 6 or 8 characters"
                             % quoted(os.fsencode(where)))
        return centre
    place = _position(where) if isinstance(where, str) else tuple(where)
    if place is None or not -90 <= place[0] <= 90 or not all(map(math.isfinite, place)):
        raise ValueError("'%s' is not LAT,LON" % quoted(os.fsencode(str(where))))
    return _locator.from_position(place[0], place[1], precision)


def station(frm):
    """(locator, latitude, longitude) of a station given by a locator of 4, 6
    or 8 characters (the centre of its square), "LAT,LON" or (latitude,
    longitude). Raises ValueError."""
    try:
        if isinstance(frm, str) and "," not in frm:
            latitude, longitude = locator(frm)
            return frm.upper(), latitude, longitude
        latitude, longitude = _position(frm) if isinstance(frm, str) else tuple(frm)
        locator((latitude, longitude))  # the same checks
        return _locator.from_position(latitude, longitude, 6), latitude, longitude
    except (TypeError, ValueError):
        raise ValueError("'%s' is not a locator of 4, 6 or 8 characters, nor LAT,LON"
                         % quoted(os.fsencode(str(frm)))) from None


Path = collections.namedtuple("Path", "bearing distance")
Beam = collections.namedtuple(
    "Beam", "call status country locator short_path long_path key_reads")


def beam(call, frm=None, lib=None, countries=None, radius=6371.0):
    """The country of a call sign and the paths from a station to it.

    call: as typed (blanks around it are dropped, it is upper-cased). frm: the
    station, a locator, "LAT,LON" or (latitude, longitude), or None for no
    paths. lib: a loaded library (default: load()). countries: the country
    index (default: the one of the installation or the sources). Returns a
    Beam: status "found", "none", "maritime" or "aeronautical"; country a
    zarv.countries.Country (north and east positive, the UTC offset in hours
    east, the DXCC entity it counts for: dxcc, dxcc_name, dxcc_prefix) or
    None; locator the country's 6-character locator; short_path and long_path
    Path(bearing 0 to 360 degrees, distance km), or None without frm. Raises
    ValueError for a call or station that cannot be, UnusableIndex (a
    ValueError) for an index that cannot be used. For many calls, keep a
    zarv.Countries and call its beam()."""
    lib = lib if lib is not None else load()
    with Countries(countries, lib) as index:
        return _beam_of(index, call, frm, radius)


def _beam_of(index, call, frm, radius):
    start = station(frm) if frm is not None else None
    status, country = index.resolve(call)
    shown = _countries.call_sign(call).decode("latin-1")
    if country is None:
        return Beam(shown, status, None, None, None, None, index.key_reads)
    place = _locator.from_position(country.latitude, country.longitude, 6)
    short = long = None
    if start is not None:
        _, distance, heading, _ = bearing(index.lib, start[1], start[2], country.latitude,
                                          country.longitude, radius)
        short = Path(heading, distance)
        long = Path(math.fmod(heading + 180.0, 360.0), 2 * 3.141592653589793 * radius - distance)
    return Beam(shown, status, country, place, short, long, index.key_reads)
