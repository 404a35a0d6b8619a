"""The station library's C face (zarv_station.h) through ctypes: finding and
loading libzarv_station, the types of every function, its structs, and its
statuses turned into this package's exceptions. Nothing here decides what an
answer is: the library does.

The library is ZARV_STATION_LIBRARY (a path), else the one beside this
package (zarv/libzarv_station.so.1, zarv/zarv_station.dll), else the name the
platform's loader searches for.
"""
import ctypes
import errno
import os
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

if sys.platform == "win32":
    STATION_NAME = "zarv_station.dll"
elif sys.platform == "darwin":
    STATION_NAME = "libzarv_station.1.dylib"
else:
    STATION_NAME = "libzarv_station.so.1"

# 32-bit Windows exports and callbacks are __stdcall; everywhere else the C
# default.
STDCALL = sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4
FUNCTION_TYPE = ctypes.WINFUNCTYPE if STDCALL else ctypes.CFUNCTYPE

OK = 0
FOUND = 1
NOT_FOUND = 0
NO_COUNTRY = 0
MARITIME = 2
AERONAUTICAL = 3
BLANK = 4
NOT_A_CALL = -1
FAILED = -2
BAD_INPUT = -3
TOO_SMALL = -4

LIVE = 0
SNAPSHOT = 1
VALUE_SIZE = 20
LONGEST_LINE = 1048576
ADIF_FIELDS = ("COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE", "MY_GRIDSQUARE")
SPOTS_CSV = 1
DATAGRAM_OTHER = 0
DATAGRAM_STATUS = 1
DATAGRAM_DECODE = 2
DECODES_CSV = 1
DECODES_NEEDED = 2
DECODES_CQ = 4
ADIF_OVERWRITE = 1
ADIF_COUNTRY_DISTANCE = 2
ADIF_COUNTRY_FILE_NAMES = 4
PAPERS = {"a4": 0, "letter": 1, "a3": 2, "tabloid": 3}
MAP_DXCC_ONLY = 1
LOG_BANDS = 32
LOG_SOURCES = {"lotw": 1, "card": 2, "eqsl": 4}
LOG_GROUPS = ("CW", "PHONE", "DIGITAL")
LOG_NO_MODE = 8
LOG_STATUSES = ("new-one", "new-band", "new-mode", "new-slot", "worked", "confirmed")
LOG_KINDS = ("entity", "zone", "continent")


class LibraryError(OSError):
    """A library that cannot be found or loaded; the message says what was tried."""


class UnusableIndex(ValueError):
    """An index or its data file that cannot be used: missing, not a regular
    file, damaged, not what it must be, or rebuilt during every try. The
    message says which."""


class RunFailed(UnusableIndex, OSError):
    """A run over a whole file (a list of calls, a log, a map) that could not
    be completed: its index, or a file it reads or writes, cannot be used."""


class BadInput(ValueError):
    """Input that cannot be used as it is: a locator, a number, a place, a
    radius, a line of a file, a record of a log."""


class NotACallSign(BadInput):
    """A text that is no call sign: letters, digits and '/'."""


class UnreadableFile(BadInput, OSError):
    """A file named for reading (a list of calls, a log, a cluster's text, a
    build's input) that cannot be opened: a folder, or not readable. errno,
    strerror and filename as OSError has them; the message is the library's."""

    __str__ = BadInput.__str__


class FileNotFound(UnreadableFile, FileNotFoundError):
    """A file named for reading that is not there."""


class Position(ctypes.Structure):
    _fields_ = [("latitude", ctypes.c_double), ("longitude", ctypes.c_double)]


class Paths(ctypes.Structure):
    _fields_ = [("short_bearing", ctypes.c_double), ("short_km", ctypes.c_double),
                ("long_bearing", ctypes.c_double), ("long_km", ctypes.c_double)]


class Route(ctypes.Structure):
    _fields_ = [("central_angle", ctypes.c_double), ("distance_km", ctypes.c_double),
                ("bearing", ctypes.c_double), ("bearing_from_terms", ctypes.c_double)]


class Country(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int32), ("entity", ctypes.c_char * 64),
                ("prefix", ctypes.c_char * 16), ("dxcc_name", ctypes.c_char * 64),
                ("dxcc_prefix", ctypes.c_char * 16), ("continent", ctypes.c_char * 4),
                ("dxcc", ctypes.c_int32), ("cq", ctypes.c_int32), ("itu", ctypes.c_int32),
                ("utc_offset", ctypes.c_double), ("latitude", ctypes.c_double),
                ("longitude", ctypes.c_double)]


class CheckSummary(ctypes.Structure):
    _fields_ = [("keys", ctypes.c_int32), ("wrong", ctypes.c_int32),
                ("most_reads", ctypes.c_int32), ("mean_reads", ctypes.c_double)]


class BuildSummary(ctypes.Structure):
    _fields_ = [("keys", ctypes.c_int32), ("data_file", ctypes.c_char * 16)]


class CountriesBuildSummary(ctypes.Structure):
    _fields_ = [("format", ctypes.c_char * 8), ("release", ctypes.c_char * 16)] + [
        (name, ctypes.c_int32) for name in (
            "countries", "dxcc_numbers", "variants", "prefixes", "whole_calls", "long_calls",
            "too_long", "listed_twice", "keys")]


class CountriesInstallSummary(ctypes.Structure):
    _fields_ = [("release", ctypes.c_char * 16), ("previous", ctypes.c_char * 16),
                ("countries", ctypes.c_int32), ("previous_countries", ctypes.c_int32),
                ("installed", ctypes.c_int32)]


class CallsSummary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32)
                for name in ("calls", "found", "no_country", "not_calls", "replaced",
                             "long_lines")]


class SpotsSummary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in ("lines", "spots", "found", "replaced",
                                                          "long_lines")]


class Decode(ctypes.Structure):
    _fields_ = [("dt", ctypes.c_double), ("dial_mhz", ctypes.c_double),
                ("snr", ctypes.c_int32), ("audio_hz", ctypes.c_int32), ("cq", ctypes.c_int32),
                ("time", ctypes.c_char * 16), ("mode", ctypes.c_char * 16),
                ("message", ctypes.c_char * 80), ("caller", ctypes.c_char * 16),
                ("addressee", ctypes.c_char * 16), ("grid", ctypes.c_char * 8),
                ("report", ctypes.c_char * 8), ("cq_modifier", ctypes.c_char * 12)]


class DecoderStatus(ctypes.Structure):
    _fields_ = [("dial_mhz", ctypes.c_double), ("mode", ctypes.c_char * 16)]


class DecodesSummary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in ("lines", "datagrams", "refused", "decodes",
                                                          "found", "shown", "replaced",
                                                          "long_lines")]


class ClusterOptions(ctypes.Structure):
    _fields_ = [("radius_km", ctypes.c_double)] + [
        (name, ctypes.c_int32) for name in ("flags", "retries", "keepalive_seconds",
                                            "connect_timeout_ms", "first_pause_ms",
                                            "prompt_wait_ms")]


class ClusterSummary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in ("lines", "spots", "found", "connections",
                                                    "commands", "stopped")]


class Spot(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int32), ("spotter", ctypes.c_char * 32),
                ("spotter_entity", ctypes.c_char * 64), ("spotter_continent", ctypes.c_char * 4),
                ("frequency_khz", ctypes.c_double), ("band", ctypes.c_char * 8),
                ("mode", ctypes.c_char * 12), ("call", ctypes.c_char * 32),
                ("entity", ctypes.c_char * 64), ("prefix", ctypes.c_char * 16),
                ("dxcc", ctypes.c_int32), ("continent", ctypes.c_char * 4),
                ("cq", ctypes.c_int32), ("itu", ctypes.c_int32), ("has_paths", ctypes.c_int32),
                ("latitude", ctypes.c_double), ("longitude", ctypes.c_double),
                ("short_bearing", ctypes.c_double), ("short_km", ctypes.c_double),
                ("long_bearing", ctypes.c_double), ("long_km", ctypes.c_double),
                ("time", ctypes.c_char * 8), ("date", ctypes.c_char * 16),
                ("comment", ctypes.c_char * 128)]


class AdifSummary(ctypes.Structure):
    _fields_ = [("records", ctypes.c_int32), ("without_call", ctypes.c_int32),
                ("no_country", ctypes.c_int32),
                ("added", ctypes.c_int32 * len(ADIF_FIELDS)),
                ("replaced", ctypes.c_int32 * len(ADIF_FIELDS)),
                ("contradicted", ctypes.c_int32 * len(ADIF_FIELDS)),
                ("replaced_index", ctypes.c_int32), ("end_tag", ctypes.c_int32)]


class MapSummary(ctypes.Structure):
    _fields_ = [("countries", ctypes.c_int32), ("locator", ctypes.c_char * 12)]


class MapLogSummary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in ("confirmed", "worked", "not_worked", "qsos")]


class RotatorRange(ctypes.Structure):
    _fields_ = [(name, ctypes.c_double) for name in (
        "min_azimuth", "max_azimuth", "min_elevation", "max_elevation")] + [
        ("from_daemon", ctypes.c_int32), ("unused", ctypes.c_int32)]


class LogOptions(ctypes.Structure):
    _fields_ = [("countries", ctypes.c_void_p), ("confirmed_by", ctypes.c_int32),
                ("follow", ctypes.c_int32)]


class LogAnswer(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in ("status", "dupe", "dxcc", "deleted", "band",
                                                    "mode")] + [("entity", ctypes.c_char * 40)]


class LogRow(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("code", ctypes.c_int32), ("name", ctypes.c_char * 40),
                ("deleted", ctypes.c_int32), ("qsos", ctypes.c_int32),
                ("worked", ctypes.c_int32 * LOG_BANDS), ("confirmed", ctypes.c_int32 * LOG_BANDS),
                ("modes_worked", ctypes.c_int32), ("modes_confirmed", ctypes.c_int32)]


class LogSummary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in (
        "records", "qsos", "from_dxcc", "from_call", "without_band", "without_mode", "confirmed",
        "entities", "zones", "continents")]
    for _kind in ("no_call", "broken", "unknown_band", "no_entity"):
        _fields_ += [(_kind, ctypes.c_int32), (_kind + "_record", ctypes.c_int32),
                     (_kind + "_offset", ctypes.c_double)]
    _fields_ += [("broken_reason", ctypes.c_char * 160), ("reads", ctypes.c_int32),
                 ("bytes_read", ctypes.c_double)]


NOTE_FUNCTION = FUNCTION_TYPE(None, ctypes.c_void_p, ctypes.c_char_p)
STOP_FUNCTION = FUNCTION_TYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32))
MISMATCH_FUNCTION = FUNCTION_TYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                  ctypes.c_char_p)

_int, _double, _text, _handle, _area = (ctypes.c_int32, ctypes.c_double, ctypes.c_char_p,
                                        ctypes.c_void_p, ctypes.c_char_p)
_pointer = ctypes.POINTER

# Each export: its result and its parameters, as zarv_station.h declares them.
SIGNATURES = {
    "zarv_station_error": (_text, []),
    "zarv_station_version": (_text, []),
    "zarv_station_version_number": (_int, []),
    "zarv_status_name": (_text, [_int]),
    "zarv_library_open": (_handle, [_text]),
    "zarv_library_close": (None, [_handle]),
    "zarv_library_path": (_int, [_handle, _area, _int]),
    "zarv_data_file": (_int, [_text, _area, _int]),
    "zarv_beam": (_int, [_double] * 4 + [_pointer(Paths)]),
    "zarv_beam_with": (_int, [_handle] + [_double] * 5 + [_pointer(Paths)]),
    "zarv_measure": (_int, [_handle] + [_double] * 5 + [_pointer(Route)]),
    "zarv_locator_centre": (_int, [_text, _pointer(_double), _pointer(_double)]),
    "zarv_locator": (_int, [_double, _double, _int, _area, _int]),
    "zarv_place": (_int, [_text, _pointer(Position), _area, _int]),
    "zarv_number": (_int, [_text, _pointer(_double)]),
    "zarv_call_sign": (_int, [_text, _area, _int]),
    "zarv_utc_text": (_int, [_double, _area, _int]),
    "zarv_bearing_text": (_int, [_double, _area, _int]),
    "zarv_message_text": (_int, [_text, _int, _int, _area, _int]),
    "zarv_countries_open": (_handle, [_text, _int]),
    "zarv_countries_open_with": (_handle, [_handle, _text, _int]),
    "zarv_countries_close": (None, [_handle]),
    "zarv_countries_resolve": (_int, [_handle, _text, _pointer(Country)]),
    "zarv_countries_resolve_number": (_int, [_handle, _text]),
    "zarv_countries_answer": (_int, [_handle, _int, _pointer(Country)]),
    "zarv_countries_list": (_int, [_handle, _pointer(Country), _int, _pointer(_int)]),
    "zarv_countries_release": (_int, [_handle, _area, _int]),
    "zarv_countries_path": (_int, [_handle, _area, _int]),
    "zarv_countries_replaced": (_int, [_handle]),
    "zarv_countries_key_reads": (_int, [_handle]),
    "zarv_index_open": (_handle, [_text, _int]),
    "zarv_index_open_with": (_handle, [_handle, _text, _int]),
    "zarv_index_close": (None, [_handle]),
    "zarv_index_lookup": (_int, [_handle, _text, _area, _int]),
    "zarv_index_path": (_int, [_handle, _area, _int]),
    "zarv_index_replaced": (_int, [_handle]),
    "zarv_index_key_reads": (_int, [_handle]),
    "zarv_index_check": (_int, [_handle, _text, MISMATCH_FUNCTION, _handle,
                                _pointer(CheckSummary)]),
    "zarv_index_build": (_int, [_text, _text, _double, NOTE_FUNCTION, _handle,
                                _pointer(BuildSummary)]),
    "zarv_countries_build": (_int, [_text, _text, _text, _double, NOTE_FUNCTION, _handle,
                                    _pointer(CountriesBuildSummary)]),
    "zarv_calls_header": (_text, []),
    "zarv_calls_line": (_int, [_handle, _text, _int, _pointer(Position), _double, _area,
                               _int]),
    "zarv_calls_file": (_int, [_handle, _text, _text, _text, _double,
                               _pointer(CallsSummary)]),
    "zarv_spots_header": (_text, []),
    "zarv_spot_line": (_int, [_handle, _text, _int, _pointer(Position), _double, _int, _area,
                              _int]),
    "zarv_spots_file": (_int, [_handle, _text, _text, _text, _int, _double,
                               _pointer(SpotsSummary)]),
    "zarv_adif_enrich": (_int, [_handle, _text, _text, _text, _int, _double, _text,
                                _pointer(AdifSummary)]),
    "zarv_map_write": (_int, [_handle, _text, _text, _text, _int, _int, _double, _text, _text,
                              _text, _pointer(MapSummary)]),
    "zarv_is_regular_file": (_int, [_text]),
    "zarv_same_file": (_int, [_text, _text]),
    "zarv_log_open": (_handle, [_text, _pointer(LogOptions)]),
    "zarv_log_close": (None, [_handle]),
    "zarv_log_status": (_int, [_handle, _text, _text, _text, _pointer(LogAnswer)]),
    "zarv_log_table": (_int, [_handle, _pointer(LogRow), _int, _pointer(_int),
                              _pointer(LogSummary)]),
    "zarv_log_band_name": (_int, [_int, _area, _int]),
    "zarv_map_write_log": (_int, [_handle, _handle, _text, _text, _text, _int, _int, _double,
                                  _text, _text, _text, _pointer(MapSummary),
                                  _pointer(MapLogSummary)]),
    "zarv_log_awards": (_int, [_handle, _text, _double, _int, NOTE_FUNCTION, _handle]),
    "zarv_log_calls_file": (_int, [_handle, _handle, _text, _text, _text, _double,
                                   _pointer(CallsSummary)]),
    "zarv_log_spots_file": (_int, [_handle, _handle, _text, _text, _text, _int, _double,
                                   _pointer(SpotsSummary)]),
    "zarv_rotator_open": (_handle, [_text, _int]),
    "zarv_rotator_turn": (_int, [_handle, _double, _double, _pointer(_double)]),
    "zarv_rotator_position": (_int, [_handle, _pointer(_double), _pointer(_double)]),
    "zarv_rotator_range_of": (_int, [_handle, _pointer(RotatorRange)]),
    "zarv_rotator_close": (None, [_handle]),
    "zarv_hamlib_error_text": (_int, [_int, _area, _int]),
    "zarv_countries_install": (_int, [_text, _text, _int, _double, NOTE_FUNCTION, _handle,
                                      _pointer(CountriesInstallSummary)]),
    "zarv_user_data_folder": (_int, [_area, _int]),
    "zarv_decode_parse": (_int, [_text, _pointer(Decode)]),
    "zarv_decode_datagram": (_int, [_text, _int, _pointer(_int), _pointer(Decode),
                                    _pointer(DecoderStatus)]),
    "zarv_decodes_header": (_text, []),
    "zarv_decodes_file": (_int, [_handle, _handle, _text, _text, _text, _text, _int, _double,
                                 _double, STOP_FUNCTION, NOTE_FUNCTION, ctypes.c_void_p,
                                 _pointer(DecodesSummary)]),
    "zarv_cluster_run": (_int, [_handle, _handle, _text, _text, _text, _text, _text, _text,
                                _text, _text, _int, _pointer(ClusterOptions), NOTE_FUNCTION,
                                _handle,
                                _pointer(ClusterSummary)]),
    "zarv_spots_filtered": (_int, [_handle, _handle, _text, _text, _text, _int, _double,
                                   _text, _text, _text, _int, _pointer(SpotsSummary)]),
    "zarv_spot_parse": (_int, [_handle, _text, _int, _pointer(Position), _pointer(Spot)]),
}

_loaded = None
_loading = threading.Lock()


# The longest file name and path the system's loader is given (NAME_MAX and
# PATH_MAX of Linux; no system takes more): glibc's dlopen copies a bare name
# onto its stack, so one of megabytes would overflow it. zarv_station keeps
# to the same limits for the zarv_dll it loads.
MOST_NAME, MOST_PATH = 255, 4095


def _open(path):
    """The library at path, loaded by ctypes. Raises OSError."""
    name = os.fsencode(path)
    bare = not any(mark in name for mark in ((b"/", b"\\", b":") if sys.platform == "win32"
                                              else (b"/",)))
    most = MOST_NAME if bare else MOST_PATH
    if len(name) > most:
        raise OSError(errno.ENAMETOOLONG, "the name is %d bytes long; this system takes %d at"
                      " most for %s" % (len(name), most, "a file name" if bare else "a path"))
    return ctypes.WinDLL(path) if STDCALL else ctypes.CDLL(path)


def load_failure(path, error):
    """"path: why" for the message of a library that did not load, a long
    path cut short."""
    shown = os.fsdecode(path)
    return "%s: %s" % (shown if len(shown) <= 200 else shown[:40] + "...",
                       error.strerror or error)


def station():
    """The station library, loaded once, every export's types declared.
    Raises LibraryError naming what was tried and why it failed."""
    global _loaded
    if _loaded is not None:
        return _loaded
    with _loading:
        if _loaded is None:
            _loaded = _load()
    return _loaded


def _load():
    given = os.environ.get("ZARV_STATION_LIBRARY") or None
    if given is not None:
        candidates = [given]
    else:
        beside = os.path.join(HERE, STATION_NAME)
        candidates = ([beside] if os.path.exists(beside) else []) + [STATION_NAME]
    failures = []
    for candidate in candidates:
        try:
            lib = _open(candidate)
            break
        except OSError as error:
            failures.append(load_failure(candidate, error))
    else:
        hint = ("" if given is not None else
                "; set ZARV_STATION_LIBRARY to its path, or put %s beside the zarv package or"
                " where the system's loader looks" % STATION_NAME)
        raise LibraryError("cannot load the zarv_station library (%s)%s"
                           % ("; ".join(failures), hint))
    try:
        for name, (result, parameters) in SIGNATURES.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = parameters
    except AttributeError as error:
        raise LibraryError("%s is not the zarv_station library: %s" % (candidate, error)) from None
    lib.zarv_path = candidate
    return lib


if sys.platform == "win32":
    # The library takes the ANSI code page's bytes, as Windows' 8-bit file
    # functions do.
    ENCODING, ERRORS = "mbcs", "strict"

    def encode(value):
        value = os.fspath(value)
        return value if isinstance(value, bytes) else value.encode(ENCODING, ERRORS)

    def text(data):
        """A text of the library's as str."""
        return data.decode(ENCODING, "replace")
else:
    # The bytes of a command line's words and of file names come back as they
    # were (surrogateescape).
    ENCODING, ERRORS = sys.getfilesystemencoding(), sys.getfilesystemencodeerrors()
    encode, text = os.fsencode, os.fsdecode


def text_in(value, what):
    """Bytes for the library: str (or a path) encoded as the platform's file
    names are, bytes as they are. A NUL would end the text there without a
    word, so it is refused."""
    data = value if isinstance(value, bytes) else encode(value)
    if b"\0" in data:
        raise ValueError("%s holds a NUL byte" % what)
    return data


def optional_text(value, what):
    """text_in for a text that may be left out: None (or "") passes NULL."""
    return None if value is None or value in ("", b"") else text_in(value, what)


def error_text():
    return text(station().zarv_station_error() or b"") or "zarv_station failed"


def fail(status, failed=UnusableIndex):
    """Raises the exception for a failed status, with the thread's reason:
    BadInput, NotACallSign, or `failed` for ZARV_FAILED."""
    reason = error_text()
    if status == NOT_A_CALL:
        raise NotACallSign(reason)
    if status == BAD_INPUT:
        raise BadInput(reason)
    raise failed(reason)


def checked(status, failed=UnusableIndex):
    if status < 0:
        fail(status, failed)
    return status


def text_out(function, *arguments, failed=UnusableIndex, size=256):
    """The bytes a function puts into a caller's area, tried with room that grows."""
    while True:
        area = ctypes.create_string_buffer(size)
        status = function(*arguments, area, size)
        if status != TOO_SMALL:
            checked(status, failed)
            return area.value
        size *= 4


def message_text(data, most=40):
    """Bytes fit for one line of a message, as the station quotes them."""
    data = data if isinstance(data, bytes) else encode(data)
    return text(text_out(station().zarv_message_text, data, len(data), most))


def mode_of(mode):
    if mode not in ("live", "snapshot"):
        raise ValueError("mode is 'live' or 'snapshot', not %r" % (mode,))
    return LIVE if mode == "live" else SNAPSHOT


class Handle:
    """A handle of the station's or of zarv_dll's, which threads may share,
    closed once: by close(), a with block's end or the garbage collector.

    The library is called without the GIL, so one thread may close a handle
    while others are inside calls with it. The handle is therefore an
    _Owned, which frees it when the last reference to it goes: close() drops
    the object's own, and each call holds one while it runs, so the library
    frees the handle at once when no call is in progress, else as the last
    one returns. close() never waits (a callback of the handle's own call may
    close it). A call after close() raises ValueError ("Countries is
    closed"), as a closed file does.
    """
    _handle = None

    def _own(self, handle, free):
        """Takes handle (made by the library, not null) and the function
        that frees it."""
        self._handle = _Owned(handle)
        self._handle.free = free

    def close(self):
        self._handle = None

    def _live(self):
        """The handle, for a call: kept until the caller lets go of it.
        Raises ValueError once closed."""
        return self._handle or self._closed()

    def _apply(self, function, *arguments):
        """function(handle, *arguments), the handle kept for the call."""
        return function(self._handle or self._closed(), *arguments)

    def _closed(self):
        raise ValueError("%s is closed" % type(self).__name__)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _Owned(int):
    """A handle of the library's as ctypes passes it (an int), which frees
    it when no reference to it is left."""
    free = None

    def __del__(self):
        if self.free is not None:
            self.free(self)


class Library(Handle):
    """zarv_dll as the station loaded it: a handle that keeps it loaded."""

    def __init__(self, path=None):
        lib = station()
        handle = lib.zarv_library_open(optional_text(path, "the library's path"))
        if not handle:
            raise LibraryError(error_text())
        self._own(handle, lib.zarv_library_close)
        self.path = text(text_out(lib.zarv_library_path, self._live(), failed=LibraryError))


_libraries = {}
_libraries_lock = threading.Lock()


def library(lib=None):
    """The station's handle on zarv_dll for lib: a library zarv.load() gave, a
    path, or None for ZARV_DLL_LIBRARY, else the station's own default (beside
    the zarv_station library). Loaded once per path. Raises LibraryError."""
    if isinstance(lib, Library):
        return lib
    if lib is None:
        path = os.environ.get("ZARV_DLL_LIBRARY") or None
    elif isinstance(lib, ctypes.CDLL):
        path = getattr(lib, "zarv_path", None) or lib._name
    else:
        path = os.fspath(lib) or None
    found = _libraries.get(path)
    if found is None:
        with _libraries_lock:
            found = _libraries.get(path)
            if found is None:
                found = _libraries[path] = Library(path)
    return found
