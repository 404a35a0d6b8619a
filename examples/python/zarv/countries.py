"""Call sign to country through a country index (docs/countries.md of the
zarv_dll sources), with zarv-host's rules; the index is the reference layout
and is read only through the library's exports (zarv.index)."""
import collections
import re

import os

from .index import _LookUpObject, UnusableIndex, _State, quoted

Country = collections.namedtuple(
    "Country", "name primary continent cq_zone itu_zone latitude longitude utc_offset dxcc"
    " dxcc_name dxcc_prefix")
Country.__doc__ = """An entity of the country file, as a call resolved to it: name, primary
prefix (as the file gives it, '*IT9' for an entity that is no DXCC entity),
continent, CQ and ITU zones (with the file's overrides), latitude and
longitude (north and east positive), utc_offset in hours east of UTC; dxcc,
dxcc_name and dxcc_prefix of the DXCC entity it counts for (dxcc None where
the index holds no DXCC numbers, all three None where it is not known)."""

MARKER = b"!CTY2"
OLDER_MARKER = b"#000A"
ROWS_PER_COUNTRY = 5
MAX_ROWS = 1000
NO_RECORD = b"-------"
RECORD_WIDTH = 7
KEY_WIDTH = 6
LONG_CALLS = b"~"
GROUP_WIDTH = 4
FIRST_NUMBER = 0x21  # '!': the numbers of long calls run from '!' to '~'
LONGEST_WHOLE_CALL = 16
_CALL = re.compile(rb"[A-Z0-9/]*[A-Z0-9][A-Z0-9/]*\Z")
_BLANKS = b" \t\r\n\f\v"
_NUMBER = re.compile(rb"[-+.0-9]{1,12}\Z")


def call_sign(typed):
    """The call sign (bytes) typed (str or bytes) stands for: blanks around it
    dropped, a-z made A-Z; None when what is left is not a call sign (only
    A-Z, 0-9 and '/', at least one letter or digit)."""
    call = (typed if isinstance(typed, bytes) else typed.encode("utf-8", "surrogateescape"))
    call = call.strip(_BLANKS).upper()
    return call if _CALL.match(call) else None


def _row_key(row, part):
    return b"#%03d%s" % (row, part)


def _row_position(row):
    return 1 + row * ROWS_PER_COUNTRY


def _number(text):
    """A decimal number of the index, or None."""
    if not _NUMBER.match(text):
        return None
    try:
        return float(text)
    except ValueError:
        return None


class _Reader:
    """One version of a country index, as resolve() reads it, with the rows of
    entities made from it (rows: a dict kept for that version)."""

    def __init__(self, version, rows=None):
        self.v = version
        self.rows = {} if rows is None else rows

    def check_layout(self):
        """Raises UnusableIndex when the index is not a country index of this
        layout. An answer that found a country needs no such check: its row's
        key, "#NNNA" at 1 + 5 * NNN, is in no other index."""
        first = self.v.key_at(0) if self.v.keys > 0 else b""
        if first == OLDER_MARKER:
            raise UnusableIndex("%s is a country index of an older layout: make it again with"
                                " zarv-host countries" % self.v.path)
        if first != MARKER:
            raise UnusableIndex("%s is not a country index: make one from a country file with"
                                " zarv-host countries" % self.v.path)

    def damaged(self, what):
        return UnusableIndex("country index %s damaged: %s" % (self.v.path, what))

    def record(self, text):
        if text == NO_RECORD:
            return None
        if len(text) != RECORD_WIDTH or not text.isdigit():
            raise self.damaged("a key's record is '%s'" % quoted(text))
        return int(text[:3]), int(text[3:5]), int(text[5:7])

    def records_at(self, position):
        value = self.v.value_at(position)
        if len(value) != 2 * RECORD_WIDTH + 1 or value[RECORD_WIDTH:RECORD_WIDTH + 1] != b" ":
            raise self.damaged("the value of key %d is '%s'" % (position, quoted(value)))
        return self.record(value[:RECORD_WIDTH]), self.record(value[RECORD_WIDTH + 1:])

    def whole_call(self, call):
        """The record of a whole call of the file equal to call, or None."""
        if len(call) > KEY_WIDTH:
            return self.long_whole_call(call)
        position, _, equal = self.v.floor(call)
        return self.records_at(position)[0] if equal else None

    def long_whole_call(self, call):
        if len(call) > LONGEST_WHOLE_CALL:
            return None
        start = LONG_CALLS + call[:GROUP_WIDTH]
        # After the group's last key and before the next group's.
        position, key, _ = self.v.floor(start + b"\x7f")
        if position < 0 or len(key) != len(start) + 1 or key[:len(start)] != start or \
                not FIRST_NUMBER <= key[-1] <= 0x7E:
            return None
        count = key[-1] - FIRST_NUMBER + 1
        low, high = position - count + 1, position
        if low < 0 or self.v.key_at(low) != start + bytes([FIRST_NUMBER]):
            raise self.damaged("the whole calls that begin with %s are not all there"
                               % start[1:].decode("latin-1"))
        rest = call[GROUP_WIDTH:]
        while low <= high:
            middle = low + (high - low) // 2
            value = self.v.value_at(middle)
            if len(value) <= RECORD_WIDTH:
                raise self.damaged("the value of key %d is '%s'" % (middle, quoted(value)))
            theirs = value[RECORD_WIDTH:]
            if rest == theirs:
                found = self.record(value[:RECORD_WIDTH])
                if found is None:
                    raise self.damaged("a long call's record is empty")
                return found
            if rest < theirs:
                high = middle - 1
            else:
                low = middle + 1
        return None

    def is_prefix(self, text):
        """Whether text is exactly a prefix of the file."""
        if not text or len(text) > KEY_WIDTH:
            return False
        position, _, equal = self.v.floor(text)
        return equal and self.records_at(position)[1] is not None

    def longest_prefix(self, call):
        # The greatest key at or before the call either is its longest prefix
        # key, or shares only its first L characters with the call.
        target = call[:KEY_WIDTH]
        while target:
            position, key, _ = self.v.floor(target)
            if position < 0:
                break
            common = 0
            while common < len(key) and common < len(target) and key[common] == target[common]:
                common += 1
            if common == len(key):
                prefix = self.records_at(position)[1]
                if prefix is not None:
                    return prefix
                target = target[:len(key) - 1]
            else:
                target = target[:common]
        return None

    def row(self, row):
        """(name, primary, continent, latitude, longitude, utc east, dxcc, dxcc row)."""
        first = _row_position(row)
        if row < 0 or first + ROWS_PER_COUNTRY > self.v.keys or \
                self.v.key_at(first) != _row_key(row, b"A"):
            raise self.damaged("no row %d where a record points" % row)
        name = self.v.value_at(first) + self.v.value_at(first + 1)
        place = self.v.value_at(first + 2).split(b",")
        facts = self.v.value_at(first + 3).split(b",", 3)
        dxcc_row = self.v.value_at(first + 4)
        numbers = [_number(p) for p in place] + [_number(facts[-1])]
        if (len(place) != 2 or len(facts) != 4 or None in numbers or not facts[0] or
                not (facts[2] == b"-" or (facts[2].isdigit() and len(facts[2]) <= 3)) or
                not (dxcc_row == b"---" or (len(dxcc_row) == 3 and dxcc_row.isdigit()))):
            raise self.damaged("row %d" % row)
        west = numbers[2]
        return (name, facts[0], facts[1], numbers[0], numbers[1], -west if west else 0.0,
                None if facts[2] == b"-" else int(facts[2]),
                None if dxcc_row == b"---" else int(dxcc_row))

    def entity(self, row):
        """The fields of the entity of a row but its zones, made once a
        version."""
        made = self.rows.get(row)
        if made is None:
            name, primary, continent, latitude, longitude, utc, _, dxcc_row = self.row(row)
            dxcc = dxcc_name = dxcc_prefix = None
            if dxcc_row is not None:
                entity = self.row(dxcc_row) if dxcc_row != row else self.row(row)
                dxcc, dxcc_name, dxcc_prefix = entity[6], _text(entity[0]), _text(entity[1])
            made = (_text(name), _text(primary), _text(continent), latitude, longitude, utc,
                    dxcc, dxcc_name, dxcc_prefix)
            self.rows[row] = made
        return made

    def country(self, record):
        row, cq, itu = record
        e = self.entity(row)
        return Country(e[0], e[1], e[2], cq, itu, e[3], e[4], e[5], e[6], e[7], e[8])


def _text(data):
    # The country file's bytes, one character each, so that printing them
    # with the same encoding gives the file's bytes back.
    return data.decode("latin-1")


def _designator(reader, part):
    """Designators operators put after a call that say how, not where: a single
    letter, QRP, QRPP, LH, BCN, and letters that are no prefix of the file."""
    if part in (b"", b"QRP", b"QRPP", b"LH", b"BCN"):
        return True
    return part.isalpha() and (len(part) == 1 or not reader.is_prefix(part))


def _united_states_block(call):
    return call[:1] in (b"K", b"N", b"W") or (len(call) > 1 and call[:1] == b"A" and
                                               b"A" <= call[1:2] <= b"L")


def resolve(version, call, rows=None):
    """('found', Country), ('none', None), ('maritime', None) or ('aeronautical',
    None) for call (bytes, as call_sign() gives it), on one version of the
    index:
      1. a whole call of the file equal to the call as given wins;
      2. /MM or /AM as the last part: maritime or aeronautical mobile;
      3. designators are dropped from the end, repeatedly, retrying rule 1
         after each: a single letter, QRP, QRPP, LH, BCN, and any part of
         letters only that is not exactly a prefix of the file;
      4. with a '/' left, A/B: a digit B is the call area (the digit replaces
         A's last digit; a call of the United States' blocks stays there, with
         the zones of that call area); otherwise the part that is a place (a
         prefix of the file, or the shorter part holding a digit) is looked up;
      5. the longest prefix of the file that the call starts with gives the
         country, with that prefix's overrides;
      6. otherwise no country.
    Raises UnusableIndex when the index is not a country index or is damaged.
    rows: a dict of entities kept for this version."""
    reader = _Reader(version, rows)
    try:
        answer = _resolve(reader, call)
    except UnusableIndex:
        reader.check_layout()  # another index read as a country index looks damaged
        raise
    if answer[0] != "found":
        reader.check_layout()
    return answer


def _resolve(reader, call):
    whole = reader.whole_call(call)
    if whole is not None:
        return "found", reader.country(whole)
    parts = call.split(b"/")
    while len(parts) > 1:
        last = parts[-1]
        if last == b"MM":
            return "maritime", None
        if last == b"AM":
            return "aeronautical", None
        if not _designator(reader, last):
            break
        parts.pop()
        whole = reader.whole_call(b"/".join(parts))
        if whole is not None:
            return "found", reader.country(whole)
    target = parts[0]
    if len(parts) > 1:
        a, b = parts[0], parts[1]
        if len(b) == 1 and b.isdigit():
            if _united_states_block(a):
                target = b"K" + b
            else:
                digits = [i for i, c in enumerate(a) if 0x30 <= c <= 0x39]
                target = a[:digits[-1]] + b + a[digits[-1] + 1:] if digits else a
        else:
            has_digit = lambda text: any(0x30 <= c <= 0x39 for c in text)
            a_place = reader.is_prefix(a) or (has_digit(a) and len(a) < len(b))
            b_place = reader.is_prefix(b) or (has_digit(b) and len(b) < len(a))
            # The part that is a place; when both are or neither is, the
            # shorter (IK/DL7JOM: a foreign prefix goes first), the first
            # when as long.
            if a_place != b_place:
                target = a if a_place else b
            else:
                target = b if len(b) < len(a) else a
    prefix = reader.longest_prefix(target)
    if prefix is not None:
        return "found", reader.country(prefix)
    return "none", None


def every_country(version, rows=None):
    """Every entity of the index, once each (not the rows of overrides), in
    the order of the country file."""
    reader = _Reader(version, rows)
    reader.check_layout()
    found, seen = [], set()
    row = 0
    while row < MAX_ROWS and _row_position(row) < version.keys and \
            version.key_at(_row_position(row)) == _row_key(row, b"A"):
        country = reader.country((row, 0, 0))
        row += 1
        if country.primary not in seen:
            seen.add(country.primary)
            found.append(country)
    return found


def release(version):
    """The release of the country file the index was made from ('VER20230502'),
    or '' when the file named none."""
    _Reader(version).check_layout()
    return _text(version.value_at(0))


def utc_text(hours_east):
    """'UTC+1', 'UTC-3.5', 'UTC+5.75', 'UTC+0'."""
    shown = ("%+.2f" % (hours_east or 0.0)).rstrip("0").rstrip(".")
    return "UTC" + shown


Resolution = collections.namedtuple("Resolution", "status country")
Resolution.__doc__ = """status: "found", "none", "maritime" or "aeronautical"; country: a
Country (with the zones for the call) when found, else None."""


class Countries(_LookUpObject):
    """The country index, looked up through the library, keeping what it has
    read (its keys, values and entities): for a program that resolves many
    calls. See zarv.index for the modes.

    path: the country index (default: the one of the installation or the
    sources). lib: a library zarv.load() gave (default: zarv.load()). mode:
    "live" (default) or "snapshot"."""

    def __init__(self, path=None, lib=None, mode="live"):
        from . import UoQrz, countries_index, load
        self.lib = lib if lib is not None else load()
        index = os.fspath(path) if path is not None else countries_index(self.lib)
        if index is None:
            raise UnusableIndex("no country index beside the library or in the sources;"
                                " name one with --countries")
        self._qrz = UoQrz(self.lib)
        self._state = _State(self._qrz, index, mode)
        self._rows, self._generation = {}, 0

    def _kept(self):
        if self._generation != self._state.generation:
            self._rows, self._generation = {}, self._state.generation
        return self._rows

    def _read(self, task):
        return self._state.read(lambda version: task(version, self._kept()))

    def resolve(self, call):
        """The Resolution of a call sign as typed (str or bytes: blanks around
        it dropped, upper-cased). Raises ValueError for what is not a call
        sign, UnusableIndex (a ValueError) for an index that cannot be used."""
        wanted = call_sign(call)
        if wanted is None:
            typed = call if isinstance(call, bytes) else call.encode("utf-8", "surrogateescape")
            raise ValueError("'%s' is not a call sign: letters, digits and '/'" % quoted(typed))
        status, country = self._read(lambda version, rows: resolve(version, wanted, rows))
        return Resolution(status, country)

    def beam(self, call, frm=None, radius=6371.0):
        """The country of a call sign and the paths from a station to it: a
        zarv.Beam, as zarv.beam() gives it."""
        from . import _beam_of
        return _beam_of(self, call, frm, radius)

    def every_country(self):
        """Every entity of the index, once each, in the order of the file."""
        return self._read(every_country)

    def release(self):
        """The release of the country file ('VER20230502'), or ''."""
        return self._read(lambda version, rows: release(version))
