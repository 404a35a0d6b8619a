"""The station in Python: call signs to countries, beam headings, lists of
calls, ADIF logs and the beam map, through the zarv_station library's C face
(zarv_station.h) with ctypes, standard library only. The library decides
every answer; this package converts types, owns handles and raises Python's
exceptions.

    import zarv
    b = zarv.beam("DL1ABC", "JO62QM")
    print(b.country.name, b.short_path.bearing, b.short_path.distance)

    with zarv.Countries(mode="snapshot") as countries:   # for many calls
        for call in calls:
            status, country = countries.resolve(call)

The libraries: zarv_station is ZARV_STATION_LIBRARY (a path), else the one
beside this package, else the name the platform's loader searches for.
zarv_dll, which the station loads, is the `lib` given (a library load() gave,
or a path), else ZARV_DLL_LIBRARY, else the station's own (beside itself).
The country index, the sample index and the land of the map are found where
the station looks for them (beside itself, or in ../share/zarv_dll/).

The classes ZarvDll, UoAngle and UoQrz wrap zarv_dll's fourteen exports
themselves, for hosts that want them: load() loads zarv_dll for them
(ZARV_DLL_LIBRARY, else beside this package, else the loader's name).
"""
import collections
import contextlib
import ctypes
import errno
import io
import os
import shutil
import stat
import sys
import tempfile

from . import _station
from ._station import (BadInput, FileNotFound, LibraryError, NotACallSign, RunFailed,
                       UnreadableFile, UnusableIndex)

for _error in (BadInput, FileNotFound, LibraryError, NotACallSign, RunFailed, UnreadableFile,
               UnusableIndex):
    _error.__module__ = __name__

__version__ = "1.0.0"

HERE = os.path.dirname(os.path.abspath(__file__))

if sys.platform == "win32":
    LIBRARY_NAME = "zarv_dll.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = "libzarv_dll.1.dylib"
else:
    LIBRARY_NAME = "libzarv_dll.so.1"

EARTH_RADIUS_KM = 6371.0
# The longest line of a list or a cluster's text read for what it says: a
# longer one is no call sign and no spot.
LONGEST_LINE = _station.LONGEST_LINE

# ---------------------------------------------------------------------------
# zarv_dll's fourteen exports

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


def load(path=None):
    """Loads zarv_dll and declares every export's types.

    path: a file to load; without it ZARV_DLL_LIBRARY, then the library beside
    this package, then the loader's search for LIBRARY_NAME. Raises
    LibraryError naming what was tried and why it failed. What it returns
    may be given as `lib` to everything here that reaches zarv_dll.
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
            lib = _station._open(candidate)
            break
        except OSError as error:
            failures.append(_station.load_failure(candidate, error))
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


class _Object(_station.Handle):
    """An object of the library's, destroyed with its destructor export."""
    _class = None

    def __init__(self, lib):
        self._lib = lib
        handle = getattr(lib, self._class + "_CPP_CONSTRUCTOR")()
        if not handle:
            raise MemoryError(self._class)
        self._own(handle, getattr(lib, self._class + "_CPP_DESTRUCTOR"))


class ZarvDll(_Object):
    _class = "zarv_dll"

    def angle(self, sinn2, sinn1, cosn1, ewinkel):
        """Bearing 0..180 degrees from P2's sine, P1's sine and cosine, the central angle."""
        return self._apply(self._lib.zarv_dllcf_angle, sinn2, sinn1, cosn1, ewinkel)


class UoAngle(_Object):
    _class = "uo_angle"

    def ewinkel(self, n1, n2, o1, o2):
        """Central angle in radians; latitudes n, longitudes o in degrees."""
        return self._apply(self._lib.uo_anglecf_ewinkel, n1, n2, o1, o2)

    def angle(self, n1, n2, ewinkel):
        """Bearing 0..180 degrees, without east or west."""
        return self._apply(self._lib.uo_anglecf_angle, n1, n2, ewinkel)

    def r(self, o1, o2):
        """sin(o2 - o1): negative when P2 lies west."""
        return self._apply(self._lib.uo_anglecf_r, o1, o2)


class UoQrz(_Object):
    _class = "uo_qrz"

    def header(self, filename):
        """(position after the header, [DataName, BytesPerKey, NumKeys, KeyLen, Version])."""
        areas = [ctypes.create_string_buffer(17)] + [ctypes.create_string_buffer(9)
                                                     for _ in range(4)]
        position = self._apply(self._lib.uo_qrzcf_get_qrz_header_index,
                               _text(filename, "filename"), *areas)
        return position, [a.value for a in areas]

    def key(self, filename, keylen, curpos):
        """(key bytes, position after them)."""
        block = ctypes.create_string_buffer(7)
        position = self._apply(self._lib.uo_qrzcf_get_qrz_index_block,
                               _text(filename, "filename"), _int32(keylen, "keylen"), block,
                               _int32(curpos, "curpos"))
        return block.value, position

    def compare(self, scall, scallheader):
        return self._apply(self._lib.uo_qrzcf_get_qrz_strcmp, _text(scall, "scall"),
                           _text(scallheader, "scallheader"))

    def value(self, filename, dataoffset):
        """The value's bytes, or None when the library could not read the file."""
        # Filled with a byte that is not NUL: the library always leaves a NUL
        # when it writes, so an area without one was not written.
        found = ctypes.create_string_buffer(b"\x01" * 21, 21)
        self._apply(self._lib.uo_qrzcf_get_qrz_data, _text(filename, "filename"),
                    _int32(dataoffset, "dataoffset"), found)
        return found.value if b"\0" in found.raw else None


# ---------------------------------------------------------------------------
# Texts, places and paths, as the station gives them

def station_version_number():
    """The zarv_station library's version as one number, MAJOR * 1000000 +
    MINOR * 1000 + PATCH (1000000 for 1.0.0): of the library that runs, which
    may be another than this package's (__version__)."""
    return _station.station().zarv_station_version_number()


def status_name(status):
    """A short text for a status of the library: 'found', 'not a call sign',
    'bad input', 'too small' and the like, 'not an error' for 0 (which is
    ZARV_OK, ZARV_NOT_FOUND and ZARV_NO_COUNTRY alike), 'unknown status' for
    a number that is none."""
    return _station.text(_station.station().zarv_status_name(_int32(status, "status")))


def quoted(data, most=40):
    """Bytes (or a str) fit for one line of a message: control bytes, bytes of
    0x80 and above and the backslash as \\xNN, cut after `most` bytes and
    marked with "..."."""
    return _station.message_text(data, most)


def call_sign(typed):
    """The call sign typed (str or bytes) stands for, as the station reads
    one: blanks around it dropped, a-z made A-Z; as str. Raises NotACallSign
    (a ValueError) for what is no call sign."""
    data = _station.text_in(typed, "the call")
    return _station.text(_station.text_out(_station.station().zarv_call_sign, data))


def utc_text(hours_east):
    """'UTC+1', 'UTC-3.5', 'UTC+5.75', 'UTC+0' for an offset in hours east, -14
    to 14; raises BadInput for any other number or one that is not finite."""
    return _station.text(_station.text_out(_station.station().zarv_utc_text, hours_east))


def bearing_text(degrees):
    """A bearing of 0 to 360 degrees with one decimal, '0.0' to '359.9'; raises
    BadInput for any other number or one that is not finite."""
    return _station.text(_station.text_out(_station.station().zarv_bearing_text, degrees))


def number(text):
    """The finite number a text stands for (decimal, a sign and an exponent
    perhaps, no blanks). Raises BadInput."""
    value = ctypes.c_double()
    _station.checked(_station.station().zarv_number(_station.text_in(text, "the number"),
                                                    ctypes.byref(value)))
    return value.value


# ---------------------------------------------------------------------------
# FT8 and FT4 decodes

Decode = collections.namedtuple(
    "Decode", "time snr dt audio_hz mode dial_mhz message caller grid addressee report cq "
              "cq_modifier")
Decode.__doc__ = """One decode: time (HHMMSS, or YYMMDD_HHMMSS from the all-decodes
file), SNR, DT, audio frequency, mode (FT8, FT4, the file's mode word), the
dial frequency in MHz (0.0 where the source does not say), the message, and
its words: caller (the transmitting station), grid, addressee, report, cq
(bool) and cq_modifier (DX, NA, POTA ...); "" where the message has none."""


def _decode_of(d):
    texts = [d.time, d.mode, d.message, d.caller, d.grid, d.addressee, d.report,
             d.cq_modifier]
    time, mode, message, caller, grid, addressee, report, modifier = (
        t.decode("utf-8", "replace") for t in texts)
    return Decode(time, d.snr, d.dt, d.audio_hz, mode, d.dial_mhz, message, caller, grid,
                  addressee, report, bool(d.cq), modifier)


def decode_parse(line):
    """The Decode a line is: the decoder's console line ("000001 -12 -0.0 1500 ~
    CQ DL1ABC JO62") or the all-decodes file's ("261215_120000 14.074 Rx FT8
    -10 0.1 2100 CQ DX VP8LP GD18"); None for any other line."""
    d = _station.Decode()
    status = _station.checked(_station.station().zarv_decode_parse(
        _station.text_in(line, "the line"), ctypes.byref(d)), BadInput)
    return _decode_of(d) if status == _station.FOUND else None


def decode_datagram(data):
    """One UDP datagram of the decoder's protocol: ("decode", Decode) for a
    Decode, ("status", (dial_mhz, mode)) for a Status, ("other", None) for any
    other message. Raises BadInput for a datagram that is short or malformed."""
    data = bytes(data)
    kind, d, s = ctypes.c_int32(), _station.Decode(), _station.DecoderStatus()
    _station.checked(_station.station().zarv_decode_datagram(
        data, len(data), ctypes.byref(kind), ctypes.byref(d), ctypes.byref(s)), BadInput)
    if kind.value == _station.DATAGRAM_DECODE:
        return "decode", _decode_of(d)
    if kind.value == _station.DATAGRAM_STATUS:
        return "status", (s.dial_mhz, s.mode.decode("utf-8", "replace"))
    return "other", None


def _place(text):
    """(locator, (latitude, longitude)) of a locator (the centre of its
    square) or "LAT,LON" (and its 6-character locator). Raises BadInput."""
    where = _station.Position()
    shown = _station.text_out(_station.station().zarv_place,
                              _station.text_in(text, "the place"), ctypes.byref(where))
    return _station.text(shown), (where.latitude, where.longitude)


def _locator_of(latitude, longitude, precision):
    return _station.text(_station.text_out(_station.station().zarv_locator, latitude,
                                           longitude, precision))


def _centre(text):
    latitude, longitude = ctypes.c_double(), ctypes.c_double()
    _station.checked(_station.station().zarv_locator_centre(
        _station.text_in(text, "the locator"), ctypes.byref(latitude), ctypes.byref(longitude)))
    return latitude.value, longitude.value


def _point(where):
    """(latitude, longitude) of a pair of numbers."""
    try:
        latitude, longitude = where
        return float(latitude), float(longitude)
    except (TypeError, ValueError):
        raise BadInput("%r is not (latitude, longitude)" % (where,)) from None


def locator(where, precision=6):
    """Maidenhead locators both ways: for a locator text, the (latitude,
    longitude) of the centre of its square; for (latitude, longitude) or a
    "LAT,LON" text, the locator of `precision` characters (4, 6 or 8).
    Raises BadInput (a ValueError) for anything else."""
    if isinstance(where, (str, bytes)):
        if (b"," if isinstance(where, bytes) else ",") not in where:
            return _centre(where)
        where = _place(where)[1]
    return _locator_of(*_point(where), precision)


def _is_station(where):
    """Whether where is what station() gives: (locator, latitude, longitude)."""
    return (isinstance(where, (tuple, list)) and len(where) == 3 and
            isinstance(where[0], (str, bytes)))


def _position(where):
    """(latitude, longitude) of a place as station() takes it or gives it."""
    if isinstance(where, (str, bytes)):
        return _place(where)[1]
    return station(where)[1:] if _is_station(where) else _point(where)


def station(frm):
    """(locator, latitude, longitude) of a station given by a locator of 4, 6
    or 8 characters (the centre of its square), "LAT,LON", (latitude,
    longitude), or (locator, latitude, longitude) as station() gives it; the
    locator as given, upper-cased, or of 6 characters for a position. Raises
    BadInput (a ValueError)."""
    if isinstance(frm, (str, bytes)):
        shown, (latitude, longitude) = _place(frm)
        return shown, latitude, longitude
    if _is_station(frm):
        return (_place(frm[0])[0],) + _point(frm[1:])
    latitude, longitude = _point(frm)
    return _locator_of(latitude, longitude, 6), latitude, longitude


def _place_text(frm):
    """A station for the whole-file functions, as text: None, a locator or
    "LAT,LON" as given, or a position written out."""
    if frm is None or isinstance(frm, (str, bytes)):
        return _station.optional_text(frm, "the station")
    latitude, longitude = _position(frm)
    return ("%r,%r" % (latitude, longitude)).encode()


def bearing(lib, n1, o1, n2, o2, radius=EARTH_RADIUS_KM):
    """(central angle in radians, distance km, bearing 0..360, the same bearing
    from terms) from (n1, o1) to (n2, o2) through zarv_dll's geometry. lib: a
    library load() gave, a path, or None for the default. Raises BadInput."""
    route = _station.Route()
    _station.checked(_station.library(lib)._apply(
        _station.station().zarv_measure, radius, n1, o1, n2, o2, ctypes.byref(route)),
        LibraryError)
    return route.central_angle, route.distance_km, route.bearing, route.bearing_from_terms


Path = collections.namedtuple("Path", "bearing distance")


def paths(frm, to, lib=None, radius=EARTH_RADIUS_KM):
    """(short path, long path), each a Path(bearing 0 to 360 degrees, distance
    km), from the place frm to the place to: each (latitude, longitude), a
    locator, "LAT,LON", or what station() gives. Raises BadInput."""
    p = _station.Paths()
    _station.checked(_station.library(lib)._apply(
        _station.station().zarv_beam_with, radius, *_position(frm), *_position(to),
        ctypes.byref(p)), LibraryError)
    return Path(p.short_bearing, p.short_km), Path(p.long_bearing, p.long_km)


def data_file(name):
    """The path of one of the station's data files (countries.idx, sample.idx,
    land.txt) where the station looks for it; None when it is nowhere.
    Raises BadInput for a name that is no file's name ("", ".", "..", one with
    '/', '\\' or ':')."""
    lib = _station.station()
    size = 4096
    while True:
        area = ctypes.create_string_buffer(size)
        status = lib.zarv_data_file(_station.text_in(name, "the name"), area, size)
        if status == _station.FOUND:
            return _station.text(area.value)
        if status != _station.TOO_SMALL:
            _station.checked(status, LibraryError)
            return None
        size *= 4


def sample_index(lib=None):
    """The sample index where the station finds it; None when missing. (lib is
    accepted as before; the station looks beside itself.)"""
    return data_file("sample.idx")


def countries_index(lib=None):
    """The country index where the station finds it; None when missing. (lib
    is accepted as before; the station looks beside itself.)"""
    return data_file("countries.idx")


# ---------------------------------------------------------------------------
# Look-ups

class _LookUp(_station.Handle):
    """What an index and a country index both tell: their version's name,
    whether it was replaced, the keys a look-up read. _kind names their C
    functions (zarv_index_..., zarv_countries_...)."""
    _kind = None

    def _opened(self, path, lib, mode):
        s = _station.station()
        how = _station.mode_of(mode)
        self._library = _station.library(lib)
        handle = self._library._apply(getattr(s, "zarv_%s_open_with" % self._kind),
                                      _station.optional_text(path, "the index"), how)
        if not handle:
            raise UnusableIndex(_station.error_text())
        self._lib = s
        self._own(handle, getattr(s, "zarv_%s_close" % self._kind))
        return s

    def _call(self, name):
        return getattr(self._lib, "zarv_%s_%s" % (self._kind, name))

    @property
    def key_reads(self):
        """Keys read through zarv_dll by this thread's last look-up."""
        return _station.checked(self._apply(self._call("key_reads")))

    @property
    def path(self):
        return _station.text(_station.text_out(self._call("path"), self._live()))

    def replaced(self):
        """Whether the index's name stands for another file now than the
        version this object answers from."""
        return _station.checked(self._apply(self._call("replaced"))) == 1


class Index(_LookUp):
    """An index of the reference layout (docs/index-format.md), looked up
    through zarv_dll, keeping what it has read.

    path: NAME.idx (None: sample.idx where the station finds it). lib: a
    library load() gave, a path, or None for the default. mode: "live" (every
    look-up answers from the version the index's name stands for when it
    begins; for programs that run long) or "snapshot" (every look-up answers
    from the version of the first; replaced() tells whether it was rebuilt
    meanwhile). Raises UnusableIndex, LibraryError."""

    _kind = "index"

    def __init__(self, path=None, lib=None, mode="live"):
        self._opened(path, lib, mode)

    def lookup(self, key):
        """The value stored for key (str or bytes, as stored: upper case for an
        index zarv-host built) as str, or None. Raises ValueError for a key
        with a NUL byte, UnusableIndex for an index that cannot be used."""
        area = ctypes.create_string_buffer(_station.VALUE_SIZE)
        status = self._apply(self._lib.zarv_index_lookup, _station.text_in(key, "the key"),
                             area, _station.VALUE_SIZE)
        if _station.checked(status) == _station.NOT_FOUND:
            return None
        return area.value.decode("latin-1")

    def check(self, csv, mismatch=None):
        """Looks every CALL of a CALL,VALUE file up and compares its value.
        mismatch(key, value found or None, value expected), all str, is told
        of each that differs. Returns a CheckSummary; raises BadInput for a
        file that cannot be read (a FIFO, a device or a folder is refused
        before it is opened), UnusableIndex."""
        raised = []

        def told(_, key, found, expected):
            try:
                mismatch(key.decode("latin-1"), None if found is None else
                         found.decode("latin-1"), expected.decode("latin-1"))
            except BaseException as error:  # noqa: B036 (raised again below)
                raised.append(error)
        callback = _station.MISMATCH_FUNCTION(told if mismatch else 0)
        s = _station.CheckSummary()
        status = self._apply(self._lib.zarv_index_check, _station.text_in(csv, "the file"),
                             callback, None, ctypes.byref(s))
        if raised:
            raise raised[0]
        _checked_run(status, csv)
        return CheckSummary(s.keys, s.wrong, s.most_reads, s.mean_reads)


CheckSummary = collections.namedtuple("CheckSummary", "keys wrong most_reads mean_reads")


def lookup(lib, call, index):
    """The value stored for call (str or bytes, as stored: upper case for an
    index zarv-host built) in index, or None. lib: a library load() gave, a
    path, or None. Raises UnusableIndex (a ValueError) for an index that
    cannot be used: missing, not a regular file, damaged, or rebuilt during
    every try."""
    with Index(index, lib) as found:
        return found.lookup(call)


Country = collections.namedtuple(
    "Country", "name primary continent cq_zone itu_zone latitude longitude utc_offset dxcc"
    " dxcc_name dxcc_prefix")
Country.__doc__ = """An entity of the country file, as a call resolved to it: name, primary
prefix (as the file gives it, '*IT9' for an entity that is no DXCC entity),
continent, CQ and ITU zones (with the file's overrides), latitude and
longitude (north and east positive), utc_offset in hours east of UTC; dxcc,
dxcc_name and dxcc_prefix of the DXCC entity it counts for (dxcc None where
the index holds no DXCC numbers, the name and prefix None where the entity
is not known). Texts are the file's bytes, one character each (latin-1)."""

Resolution = collections.namedtuple("Resolution", "status country")
Resolution.__doc__ = """status: "found", "none", "maritime" or "aeronautical"; country: a
Country (with the zones for the call) when found, else None."""

Beam = collections.namedtuple(
    "Beam", "call status country locator short_path long_path key_reads")

CallsSummary = collections.namedtuple("CallsSummary",
                                      "calls found no_country not_calls replaced long_lines",
                                      defaults=(0,))
CallsSummary.__doc__ = """long_lines: of the not_calls, lines longer than LONGEST_LINE."""
AdifSummary = collections.namedtuple(
    "AdifSummary", "records without_call no_country added replaced contradicted"
    " replaced_index end_tag")
AdifSummary.__doc__ = """added, replaced, contradicted: {field name: count} for COUNTRY,
DXCC, CQZ, ITUZ, CONT and DISTANCE; replaced_index: whether the index was
rebuilt during the run; end_tag: whether an end-of-file tag ended the log."""
MapSummary = collections.namedtuple("MapSummary", "countries locator log", defaults=(None,))
MapSummary.__doc__ = """log: a MapLogSummary for a map drawn with a log, else None."""
MapLogSummary = collections.namedtuple("MapLogSummary", "confirmed worked not_worked qsos")
MapLogSummary.__doc__ = """The dots of each colour of a map drawn with a log: of an entity
confirmed, worked (never confirmed), not worked; and the log's QSOs."""
SpotsSummary = collections.namedtuple("SpotsSummary", "lines spots found replaced long_lines",
                                      defaults=(0,))
SpotsSummary.__doc__ = """long_lines: lines longer than LONGEST_LINE, passed through."""

Spot = collections.namedtuple(
    "Spot", "status spotter spotter_entity spotter_continent frequency_khz band mode call "
    "country short long time date comment")
Spot.__doc__ = """A cluster's spot line or listing line read: status as Resolution's
("found", "none", "maritime", "aeronautical") or "not a call"; the spotter's
entity and continent ("" when unknown); band ("20m") and mode ("CW", "FT8"; ""
when unknown); country a Country (utc_offset, dxcc_name, dxcc_prefix None) or
None; short and long Paths (with frm) or
None; time "1655Z"; date a listing line's "04-Dec-2023", else ""."""

_STATUSES = {_station.FOUND: "found", _station.NO_COUNTRY: "none",
             _station.MARITIME: "maritime", _station.AERONAUTICAL: "aeronautical"}
_LINE_KINDS = dict(_STATUSES)
_LINE_KINDS.update({_station.NOT_A_CALL: "not a call", _station.BLANK: "blank"})
# Answers kept, by the library's number of each: as many as there are zone
# variants of entities, far fewer than this.
_MOST_KEPT = 16384
_ENCODING, _ERRORS = _station.ENCODING, _station.ERRORS


def _latin(data):
    return data.decode("latin-1")


def _country_of(c):
    return Country(_latin(c.entity), _latin(c.prefix), _latin(c.continent), c.cq, c.itu,
                   c.latitude, c.longitude, c.utc_offset, c.dxcc or None,
                   _latin(c.dxcc_name) if c.dxcc_prefix else None,
                   _latin(c.dxcc_prefix) if c.dxcc_prefix else None)


class Countries(_LookUp):
    """The country index: call sign to country, looked up through zarv_dll,
    keeping what it has read; for a program that resolves many calls.

    path: the country index (None: countries.idx where the station finds
    it). lib: a library load() gave, a path, or None for the default. mode:
    "live" (default) or "snapshot", as for Index. Raises UnusableIndex,
    LibraryError."""

    _kind = "countries"

    def __init__(self, path=None, lib=None, mode="live"):
        s = self._opened(path, lib, mode)
        self._resolve = s.zarv_countries_resolve_number
        self._answers = {}

    def resolve(self, call):
        """The Resolution of a call sign as typed (str or bytes: blanks around
        it dropped, upper-cased). Raises NotACallSign (a ValueError) for what
        is not a call sign, UnusableIndex (a ValueError) for an index that
        cannot be used."""
        kind = type(call)
        data = (call.encode(_ENCODING, _ERRORS) if kind is str else
                call if kind is bytes else _station.encode(call))
        if 0 in data:  # a NUL (as an int: a fifth of what b"\0" in data costs)
            raise NotACallSign("'%s' is not a call sign: letters, digits and '/'"
                               % quoted(data))
        # The library numbers its answers: each is converted once, and the
        # same answer is the same Resolution (immutable) from then on.
        number = self._resolve(self._handle or self._closed(), data)
        answer = self._answers.get(number)
        if answer is None:
            answer = self._answer(number)
        return answer

    def _answer(self, number):
        if number < 0:
            self._live()
            _station.fail(number)
        out = _station.Country()
        status = _station.checked(self._lib.zarv_countries_answer(self._live(), number, out))
        answer = Resolution(_STATUSES[status],
                            _country_of(out) if status == _station.FOUND else None)
        if len(self._answers) >= _MOST_KEPT:
            self._answers.clear()
        self._answers[number] = answer
        return answer

    def beam(self, call, frm=None, radius=EARTH_RADIUS_KM):
        """The country of a call sign and the paths from a station to it: a
        Beam, as zarv.beam() gives it."""
        start = station(frm) if frm is not None else None
        shown = call_sign(call)
        status, country = self.resolve(call)
        reads = self.key_reads
        if country is None:
            return Beam(shown, status, None, None, None, None, reads)
        where = (country.latitude, country.longitude)
        short = long = None
        if start is not None:
            short, long = paths(start[1:], where, self._library, radius)
        return Beam(shown, status, country, _locator_of(*where, 6), short, long, reads)

    def every_country(self):
        """Every entity of the index, once each, in the order of the file (the
        zones 0: they belong to prefixes)."""
        count = ctypes.c_int32()
        handle = self._live()
        status = self._lib.zarv_countries_list(handle, None, 0, ctypes.byref(count))
        while status == _station.TOO_SMALL:
            found = (_station.Country * count.value)()
            status = self._lib.zarv_countries_list(handle, found, count.value,
                                                   ctypes.byref(count))
        _station.checked(status)
        return [_country_of(c) for c in found[:count.value]] if count.value else []

    def release(self):
        """The release of the country file ('VER20230502'), or ''."""
        return _latin(_station.text_out(self._lib.zarv_countries_release, self._live()))

    # Whole lists, logs and the map: the library reads and writes the files
    # ("-": the standard streams), a new output file put in place whole.

    def answer_line(self, line, frm=None, radius=EARTH_RADIUS_KM):
        """(kind, CSV line with its LF) for one line of a list of calls (bytes or
        str): kind "found", "none", "maritime", "aeronautical", "not a call"
        or "blank" (the line b""). frm: the station as zarv.station() takes
        it, or None for no paths."""
        data = line if isinstance(line, bytes) else _station.encode(line)
        where = None
        if frm is not None:
            start = station(frm)
            where = ctypes.byref(_station.Position(start[1], start[2]))
        size = 512
        handle = self._live()
        while True:
            area = ctypes.create_string_buffer(size)
            status = self._lib.zarv_calls_line(handle, data, len(data), where, radius, area,
                                               size)
            if status != _station.TOO_SMALL:
                break
            size *= 4
        if status == _station.FAILED or status == _station.BAD_INPUT:
            _station.fail(status)
        return _LINE_KINDS[status], area.value

    def answer_calls(self, source, out="-", frm=None, radius=EARTH_RADIUS_KM):
        """Answers every line of the file source ("-": standard input) as
        answer_line() does, the header first, into the file out ("-":
        standard output). Returns a CallsSummary; raises BadInput (the
        station, the radius, an input that cannot be read), RunFailed."""
        s = _station.CallsSummary()
        with _output(out) as written:
            _checked_run(self._lib.zarv_calls_file(
                self._live(), _station.text_in(source, "the list"), written, _place_text(frm),
                radius, ctypes.byref(s)), source)
        return CallsSummary(s.calls, s.found, s.no_country, s.not_calls, bool(s.replaced),
                            s.long_lines)

    def answer_spots(self, source="-", out="-", frm=None, csv=False, radius=EARTH_RADIUS_KM,
                     bands=None, modes=None, spotter_continents=None, dupe_minutes=0):
        """A DX cluster's text from source ("-": standard input, as it arrives)
        into out ("-": standard output), line by line: a spot line with the DX
        call's prefix, entity and, from frm, the short path appended; other
        lines as they came; csv: a CSV row a spot instead. bands, modes,
        spotter_continents ("20m,40m", "cw,ft8", "EU"; None: every one) leave
        other spots out; dupe_minutes: a DX call again on its band within so
        many minutes is shown once (0: every repeat). Returns a SpotsSummary;
        raises BadInput, RunFailed."""
        s = _station.SpotsSummary()
        texts = [None if t is None else _station.encode(t)
                 for t in (bands, modes, spotter_continents)]
        with _output(out) as written:
            _checked_run(self._lib.zarv_spots_filtered(
                self._live(), None, _station.text_in(source, "the cluster's text"), written,
                _place_text(frm), _station.SPOTS_CSV if csv else 0, radius, *texts,
                dupe_minutes, ctypes.byref(s)), source)
        return SpotsSummary(s.lines, s.spots, s.found, bool(s.replaced), s.long_lines)

    def parse_spot(self, line, frm=None):
        """The Spot a line of a cluster's text (bytes or str) is, or None: a
        spot line ("DX de ...") or a listing line (sh/dx's answer), its
        control bytes dropped. frm: the station as zarv.station() takes it,
        for the paths. Raises BadInput, UnusableIndex."""
        data = line if isinstance(line, bytes) else _station.encode(line)
        where = None
        if frm is not None:
            start = station(frm)
            where = ctypes.byref(_station.Position(start[1], start[2]))
        out = _station.Spot()
        status = self._lib.zarv_spot_parse(self._live(), data, len(data), where, out)
        if status == _station.BLANK:
            return None
        if status < _station.NOT_A_CALL:
            _station.fail(status)
        country = short = long = None
        if status == _station.FOUND:
            country = Country(_latin(out.entity), _latin(out.prefix), _latin(out.continent),
                              out.cq, out.itu, out.latitude, out.longitude, None,
                              out.dxcc or None, None, None)
        if out.has_paths:
            short = Path(out.short_bearing, out.short_km)
            long = Path(out.long_bearing, out.long_km)
        return Spot(_LINE_KINDS[status], _latin(out.spotter), _latin(out.spotter_entity),
                    _latin(out.spotter_continent), out.frequency_khz, _latin(out.band),
                    _latin(out.mode), _latin(out.call), country, short, long, _latin(out.time),
                    _latin(out.date), out.comment.decode("utf-8", "replace"))

    def enrich_adif(self, log, out="-", frm=None, overwrite=False, radius=EARTH_RADIUS_KM,
                    report=None, country_distance=False, country_names="adif"):
        """Adds COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to each record of the
        ADIF log (a path, "-" for standard input) that lacks them, every other
        byte kept, into out (a new file put in place whole; "-" for standard
        output). frm: the station (else each record's MY_GRIDSQUARE);
        overwrite: replace those fields where a record has them; report: a
        file for a CSV line for each field that contradicts the country file;
        country_distance: DISTANCE to a country's reference point too;
        country_names: "adif" (COUNTRY as ADIF names the entity, where it has
        a DXCC code) or "file" (as the country file names it).
        Returns an AdifSummary; raises BadInput (a record that cannot be
        read, the station, out naming the log, country_names), RunFailed."""
        if country_names not in ("adif", "file"):
            raise BadInput("country_names is 'adif' or 'file', not %r" % (country_names,))
        s = _station.AdifSummary()
        flags = ((_station.ADIF_OVERWRITE if overwrite else 0) |
                 (_station.ADIF_COUNTRY_DISTANCE if country_distance else 0) |
                 (_station.ADIF_COUNTRY_FILE_NAMES if country_names == "file" else 0))
        with _output(out) as written:
            _checked_run(self._lib.zarv_adif_enrich(
                self._live(), _station.text_in(log, "the log"), written, _place_text(frm), flags,
                radius, _station.optional_text(report, "the report"), ctypes.byref(s)), log)
        counts = lambda numbers: dict(zip(_station.ADIF_FIELDS, numbers))
        return AdifSummary(s.records, s.without_call, s.no_country, counts(s.added),
                           counts(s.replaced), counts(s.contradicted), bool(s.replaced_index),
                           bool(s.end_tag))

    def beam_map(self, out, frm, call=None, to=None, paper="a4", dxcc_only=False,
                 radius=EARTH_RADIUS_KM, land=None, date=None, log=None):
        """Draws the beam map (SVG), an azimuthal equidistant map centred on the
        station frm, into out ("-" for standard output): the land, and every
        country at its bearing and distance. call: the station's, for the
        title; to: places to draw the short path to (call signs, locators,
        LAT,LON), separated by blanks; paper: "a4", "letter", "a3" or
        "tabloid"; land: the land file (None: land.txt where the station
        finds it); date: printed small in a corner (None: today's, UTC);
        log: a Log, whose table colours each dot confirmed, worked or not
        worked (None: one colour). Returns a MapSummary; raises BadInput,
        RunFailed."""
        if paper not in _station.PAPERS:
            raise BadInput("paper %r is not one of %s" % (paper, ", ".join(_station.PAPERS)))
        if log is not None and not isinstance(log, Log):
            raise BadInput("log is a zarv.Log or None, not %r" % (log,))
        s = _station.MapSummary()
        counts = _station.MapLogSummary()
        texts = (_place_text(frm), _station.optional_text(call, "the call"),
                 _station.optional_text(to, "the places"), _station.PAPERS[paper],
                 _station.MAP_DXCC_ONLY if dxcc_only else 0, radius,
                 _station.optional_text(land, "the land file"),
                 _station.optional_text(date, "the date"))
        with _output(out) as written:
            if log is None:
                _checked_run(self._lib.zarv_map_write(
                    self._live(), *texts, written, ctypes.byref(s)), land)
            else:
                _checked_run(self._lib.zarv_map_write_log(
                    self._live(), log._live(), *texts, written, ctypes.byref(s),
                    ctypes.byref(counts)), land)
        return MapSummary(s.countries, _station.text(s.locator),
                          None if log is None else MapLogSummary(
                              counts.confirmed, counts.worked, counts.not_worked, counts.qsos))


def _is_standard_output(stream):
    """Whether stream writes to the process's standard output (descriptor
    1), where the library writes for "-". None: Python has no stream of its
    own to write through."""
    if stream is None:
        return True
    try:
        return stream.fileno() == 1
    except (AttributeError, OSError, ValueError):  # io.StringIO, a capture, a closed stream
        return False


@contextlib.contextmanager
def _output(out):
    """The output a whole-file call is given: a file's name as it is, and
    "-" (or None) as it is where sys.stdout is the process's standard output.
    Where a program replaced sys.stdout (contextlib.redirect_stdout, a
    capture), the library writes a temporary file instead, which goes to
    sys.stdout when the run has succeeded."""
    stream = sys.stdout
    if out not in (None, "", b"", "-", b"-") or _is_standard_output(stream):
        if stream is not None:
            stream.flush()  # what Python holds goes before what the library writes
        yield _station.optional_text(out, "the output")
        return
    folder = tempfile.mkdtemp(prefix="zarv-")
    try:
        path = os.path.join(folder, "output")
        yield _station.text_in(path, "the output")
        with open(path, "rb") as written:
            target = getattr(stream, "buffer", None)
            if target is not None:
                stream.flush()
                shutil.copyfileobj(written, target)
                target.flush()
            else:
                # A text stream only: the bytes as the library's texts are read.
                text = io.TextIOWrapper(written, _station.ENCODING, newline="",
                                        errors="replace" if sys.platform == "win32" else
                                        "surrogateescape")
                shutil.copyfileobj(text, stream)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _unreadable(path, reason):
    """The OSError for a file named for reading that the system says cannot
    be opened (missing, a folder, not readable), with the library's reason;
    None where the file is there to read, so that its content is at fault."""
    if path is None or path in ("", b"", "-", b"-"):
        return None
    try:
        found = os.stat(path)
        number = (errno.EISDIR if stat.S_ISDIR(found.st_mode) else
                  None if os.access(path, os.R_OK) else errno.EACCES)
    except OSError as error:
        number = error.errno
    except ValueError:  # a NUL: the library refused the name itself
        return None
    if number is None:
        return None
    error = (FileNotFound if number == errno.ENOENT else UnreadableFile)(reason)
    error.errno, error.strerror, error.filename = number, os.strerror(number), path
    return error


def _checked_run(status, *inputs):
    """The status of a whole-file call or a build: BadInput, as an
    UnreadableFile where one of the files it reads cannot be opened;
    RunFailed for ZARV_FAILED."""
    if status == _station.BAD_INPUT:
        reason = _station.error_text()
        for path in inputs:
            error = _unreadable(path, reason)
            if error is not None:
                raise error
    return _station.checked(status, RunFailed)


def calls_header():
    """The first line of a list's CSV, without its line end."""
    return _station.text(_station.station().zarv_calls_header())


def beam(call, frm=None, lib=None, countries=None, radius=EARTH_RADIUS_KM):
    """The country of a call sign and the paths from a station to it.

    call: as typed (blanks around it are dropped, it is upper-cased). frm: the
    station, as station() takes it, or None for no paths. lib: a library
    load() gave, a path, or None for the default. countries: the country
    index, a path or a zarv.Countries (left open, answering through its own
    library), or None for the station's own. Returns a Beam:
    status "found", "none", "maritime" or "aeronautical"; country a Country
    or None; locator the country's 6-character locator; short_path and
    long_path Path(bearing 0 to 360 degrees, distance km), or None without
    frm. Raises ValueError for a call or station that cannot be,
    UnusableIndex (a ValueError) for an index that cannot be used. For many
    calls, keep a zarv.Countries and call its beam()."""
    if isinstance(countries, Countries):
        return countries.beam(call, frm, radius)
    with Countries(countries, lib) as index:
        return index.beam(call, frm, radius)


def country_file_release(lib=None, countries=None):
    """The release of the country file a country index was made from
    ('VER20230502'), '' when the file named none. countries: the index, a
    path or a zarv.Countries, or None for the station's own. Raises
    UnusableIndex."""
    if isinstance(countries, Countries):
        return countries.release()
    with Countries(countries, lib) as index:
        return index.release()


# ---------------------------------------------------------------------------
# Builds

BuildSummary = collections.namedtuple("BuildSummary", "keys data_file")
CountriesBuildSummary = collections.namedtuple(
    "CountriesBuildSummary", [name for name, _ in _station.CountriesBuildSummary._fields_])


def _build(function, arguments, inputs, note, summary):
    raised = []

    def told(_, text):
        try:
            note(_station.text(text))
        except BaseException as error:  # noqa: B036 (raised again below)
            raised.append(error)
    callback = _station.NOTE_FUNCTION(told if note else 0)
    status = function(*arguments, callback, None, ctypes.byref(summary))
    if raised:
        raise raised[0]
    _checked_run(status, *inputs)


def build_index(csv, name, wait=None, note=None):
    """Writes NAME.idx and a new data file from a file of CALL,VALUE lines; a
    reader sees the old index or the new one. wait: seconds to wait for
    another build of the same index (None: the library's default, 60; 0: not
    at all); note(text) is told what the build waits for. Returns a
    BuildSummary; raises BadInput (the input), RunFailed (the index cannot be
    written)."""
    s = _station.BuildSummary()
    _build(_station.station().zarv_index_build,
           (_station.text_in(csv, "the input"), _station.text_in(name, "the name"),
            -1.0 if wait is None else wait), (csv,), note, s)
    return BuildSummary(s.keys, _station.text(s.data_file))


def build_countries(country_file, name, dxcc_csv=None, wait=None, note=None):
    """Writes the country index NAME.idx from a country file (cty.dat or
    cty.csv); dxcc_csv: the cty.csv of the same release as a cty.dat, for its
    DXCC numbers. As build_index() otherwise."""
    s = _station.CountriesBuildSummary()
    _build(_station.station().zarv_countries_build,
           (_station.text_in(country_file, "the country file"),
            _station.optional_text(dxcc_csv, "the DXCC file"),
            _station.text_in(name, "the name"), -1.0 if wait is None else wait),
           (country_file, dxcc_csv), note, s)
    return CountriesBuildSummary(*[_station.text(value) if isinstance(value, bytes) else value
                                   for value in (getattr(s, f) for f in
                                                 CountriesBuildSummary._fields)])


CountriesInstallSummary = collections.namedtuple(
    "CountriesInstallSummary", [name for name, _ in _station.CountriesInstallSummary._fields_])
CountriesInstallSummary.__doc__ = """What install_countries() found and did: the new files'
release, the release of the index in use before ("" for none), the entities of
each, and whether it installed (False: not newer than the one in use, nothing
written)."""


def install_countries(dat, csv, force=False, wait=None, note=None):
    """Installs a cty.dat and the cty.csv of the same release that the host
    downloaded (with its own HTTP) as the user's country index, in
    user_data_folder(), which every default look-up finds first. Checked
    first, nothing written when a check fails: both parse whole, name one
    release, and the file holds at least the entities of the index in use
    less 5. Only a newer release unless force. Returns a
    CountriesInstallSummary; raises BadInput (a file refused), RunFailed (the
    index cannot be written)."""
    s = _station.CountriesInstallSummary()
    _build(_station.station().zarv_countries_install,
           (_station.text_in(dat, "the cty.dat"), _station.text_in(csv, "the cty.csv"),
            1 if force else 0, -1.0 if wait is None else wait), (dat, csv), note, s)
    return CountriesInstallSummary(_station.text(s.release), _station.text(s.previous),
                                   s.countries, s.previous_countries, bool(s.installed))


def user_data_folder():
    """The user's own data folder ($ZARV_DATA_DIR, else $XDG_DATA_HOME/zarv,
    else ~/.local/share/zarv; Windows %LOCALAPPDATA%\\zarv), where
    install_countries() puts the index; "" when the environment names none."""
    return _station.text(_station.text_out(_station.station().zarv_user_data_folder,
                                           failed=LibraryError))


LogStatus = collections.namedtuple("LogStatus", "status dupe dxcc entity deleted band mode")
LogStatus.__doc__ = """A candidate's status against a log: status "new-one", "new-band",
"new-mode", "new-slot", "worked" or "confirmed"; dupe whether this very call
was worked on the band (on any band, the band unknown); the entity's dxcc
code and its ADIF name; deleted for a deleted entity; band ("20M") and mode
("CW", "PHONE", "DIGITAL") as taken, None where unknown (the status is then
over every band or group)."""
LogRow = collections.namedtuple("LogRow",
                                "kind code name deleted qsos worked confirmed modes_worked "
                                "modes_confirmed")
LogRow.__doc__ = """An entity, CQ zone or continent worked (kind "entity", "zone",
"continent"): worked and confirmed map each band ("20M") to the set of mode
groups ("CW", "PHONE", "DIGITAL", and None for QSOs of no known mode);
modes_worked and modes_confirmed the same over every QSO."""
LogSummary = collections.namedtuple(
    "LogSummary", "records qsos from_dxcc from_call without_band without_mode confirmed "
    "entities zones continents left_out broken_reason reads bytes_read")
LogSummary.__doc__ = """What a log's table holds. left_out maps each kind of record left
out ("no_call", "broken", "unknown_band", "no_entity") to (count, first
record's number, its byte offset)."""


def _groups(bits):
    return frozenset([g for i, g in enumerate(_station.LOG_GROUPS) if bits & (1 << i)] +
                     ([None] if bits & _station.LOG_NO_MODE else []))


def log_band_name(band):
    """The name of band 0 to 31 of the ADIF table ("20M")."""
    return _station.text(_station.text_out(
        lambda *area: _station.station().zarv_log_band_name(band, *area), failed=BadInput))


class Log(_station.Handle):
    """An ADIF log read into its status table: what the log says the station
    needs (docs/log.md).

    path: the log ("-" for standard input). countries: a Countries that
    places QSOs without a valid DXCC and gives zones and continents (kept
    open while the Log lives), or None. confirmed_by: the sources of
    confirmations, of "lotw", "card" and "eqsl". follow: read on as the log
    grows, at each call. Raises FileNotFound, UnreadableFile, BadInput."""

    def __init__(self, path, countries=None, confirmed_by=("lotw", "card"), follow=False):
        s = _station.station()
        unknown = set(confirmed_by) - set(_station.LOG_SOURCES)
        if unknown or not confirmed_by:
            raise BadInput("confirmed_by is of %s, not %r" % (
                ", ".join(_station.LOG_SOURCES), sorted(unknown) or confirmed_by))
        self._countries = countries._live() if countries is not None else None
        options = _station.LogOptions(
            self._countries, sum(_station.LOG_SOURCES[c] for c in set(confirmed_by)),
            1 if follow else 0)
        handle = s.zarv_log_open(_station.text_in(path, "the log"), ctypes.byref(options))
        if not handle:
            _checked_run(_station.BAD_INPUT, path)
        self._lib = s
        self._own(handle, s.zarv_log_close)
        self._bands = [log_band_name(b) for b in range(_station.LOG_BANDS)]

    def status(self, candidate, band=None, mode=None):
        """The LogStatus of a call sign, or of an entity's code (230 or "230");
        band: "20m" or a frequency in MHz ("14.074"); mode: a group (CW,
        PHONE, DIGITAL) or an ADIF mode or submode (FT8, USB); None for
        unknown. None for a call of no entity. Raises NotACallSign, BadInput."""
        a = _station.LogAnswer()
        status = _station.checked(self._apply(
            self._lib.zarv_log_status, _station.text_in(
                candidate if isinstance(candidate, (str, bytes)) else str(candidate),
                "the candidate"),
            _station.optional_text(band, "the band"), _station.optional_text(mode, "the mode"),
            ctypes.byref(a)), RunFailed)
        if status != _station.FOUND:
            return None
        return LogStatus(_station.LOG_STATUSES[a.status], bool(a.dupe), a.dxcc,
                         _station.text(a.entity), bool(a.deleted),
                         self._bands[a.band] if a.band >= 0 else None,
                         _station.LOG_GROUPS[a.mode] if a.mode >= 0 else None)

    def awards(self, csv=False, needed=False, frm=None, radius=EARTH_RADIUS_KM):
        """The awards the log counts, as text (see zarv-host awards): DXCC in
        total, by band, by mode group; the DXCC Challenge, WAZ, WAC; then the
        entities of the country file not worked (with their beam heading
        from frm, a locator or "LAT,LON"). csv: rows
        award,band,mode,worked,confirmed. needed: only the entities not
        worked (csv: rows dxcc,prefix,name). Raises BadInput."""
        lines = []
        callback = _station.NOTE_FUNCTION(lambda _context, text: lines.append(
            _station.text(text)))
        status = self._apply(self._lib.zarv_log_awards,
                             _station.optional_text(frm, "the station"), float(radius),
                             (1 if csv else 0) | (2 if needed else 0), callback, None)
        _station.checked(status, RunFailed)
        return "".join(lines)

    def table(self):
        """(LogSummary, [LogRow]): every entity worked by code, then every CQ
        zone, then every continent."""
        count = ctypes.c_int32(0)
        summary = _station.LogSummary()
        rows = (_station.LogRow * 0)()
        while True:
            status = self._apply(self._lib.zarv_log_table, rows, len(rows), ctypes.byref(count),
                                 ctypes.byref(summary))
            if status != _station.TOO_SMALL:
                break
            rows = (_station.LogRow * count.value)()
        _station.checked(status, RunFailed)
        by_band = lambda bits: {self._bands[b]: _groups(bits[b])
                                for b in range(_station.LOG_BANDS) if bits[b]}
        made = [LogRow(_station.LOG_KINDS[r.kind], r.code, _station.text(r.name), bool(r.deleted),
                       r.qsos, by_band(r.worked), by_band(r.confirmed), _groups(r.modes_worked),
                       _groups(r.modes_confirmed)) for r in rows[:count.value]]
        left_out = {kind: (getattr(summary, kind), getattr(summary, kind + "_record"),
                           int(getattr(summary, kind + "_offset")))
                    for kind in ("no_call", "broken", "unknown_band", "no_entity")}
        return LogSummary(summary.records, summary.qsos, summary.from_dxcc, summary.from_call,
                          summary.without_band, summary.without_mode, summary.confirmed,
                          summary.entities, summary.zones, summary.continents, left_out,
                          _station.text(summary.broken_reason), summary.reads,
                          int(summary.bytes_read)), made


class Rotator(_station.Handle):
    """The antenna's rotator, through Hamlib's rotator daemon (rotctld) at
    address, "[HOST:]PORT" (127.0.0.1 for a bare port); each answer awaited
    at most timeout_ms (0: 5000). Raises UnusableIndex when the daemon cannot
    be reached or does not answer as one."""

    def __init__(self, address, timeout_ms=0):
        s = _station.station()
        handle = s.zarv_rotator_open(_station.text_in(address, "the address"), timeout_ms)
        if not handle:
            _station.fail(_station.FAILED)
        self._lib = s
        self._own(handle, s.zarv_rotator_close)

    def turn(self, azimuth, elevation=0.0):
        """Turns to azimuth (a heading, 0 to 360) and elevation; returns the
        azimuth sent (-90 for 270 to a rotator of -180 to 180). BadInput,
        nothing sent, outside the rotator's range; UnusableIndex for a Hamlib
        error (named) or a connection that failed."""
        sent = ctypes.c_double()
        _station.checked(self._apply(self._lib.zarv_rotator_turn, azimuth, elevation,
                                     ctypes.byref(sent)))
        return sent.value

    def position(self):
        """(azimuth, elevation) where the rotator points now."""
        azimuth, elevation = ctypes.c_double(), ctypes.c_double()
        _station.checked(self._apply(self._lib.zarv_rotator_position, ctypes.byref(azimuth),
                                     ctypes.byref(elevation)))
        return azimuth.value, elevation.value

    def range(self):
        """The rotator's range: a RotatorRange (min_azimuth ... from_daemon)."""
        r = _station.RotatorRange()
        _station.checked(self._apply(self._lib.zarv_rotator_range_of, ctypes.byref(r)))
        return r


def hamlib_error_text(code):
    """The text of a Hamlib status below 0 ("invalid parameter")."""
    return _station.text(_station.text_out(_station.station().zarv_hamlib_error_text, code,
                                           failed=BadInput))
