"""Call sign to country through a country index (docs/countries.md of the
zarv_dll sources), with zarv-host's rules; the index is the reference layout
and is read only through the library's exports (zarv.index)."""
import collections
import re

from .index import UnusableIndex

Country = collections.namedtuple(
    "Country", "name primary continent cq_zone itu_zone latitude longitude")

ROWS_PER_COUNTRY = 4
NO_RECORD = b"-------"
_CALL = re.compile(rb"[A-Z0-9/]*[A-Z0-9][A-Z0-9/]*\Z")


def plausible_call(call):
    """Whether call (bytes, upper case) holds only A-Z, 0-9 and '/', and at
    least one letter or digit."""
    return bool(_CALL.match(call))


def _row_key(row, part):
    return b"#%03d%s" % (row, part)


def _record(text):
    if text == NO_RECORD:
        return None
    if len(text) != 7 or not text.isdigit():
        raise UnusableIndex("country index damaged: a key's record is '%s'" % text.decode("latin-1"))
    return int(text[:3]), int(text[3:5]), int(text[5:7])


def _records(version, position):
    value = version.value_at(position)
    if len(value) != 15 or value[7:8] != b" ":
        raise UnusableIndex("country index damaged: the value of key %d is '%s'"
                            % (position, value.decode("latin-1")))
    return _record(value[:7]), _record(value[8:])


def _country(version, record):
    row, cq, itu = record
    first = row * ROWS_PER_COUNTRY
    if version.key_at(first) != _row_key(row, b"A"):
        raise UnusableIndex("country index damaged: no row %d where a record points" % row)
    name = version.value_at(first) + version.value_at(first + 1)
    place = version.value_at(first + 2).split(b",")
    facts = version.value_at(first + 3).split(b",", 3)
    try:
        latitude, longitude = float(place[0]), float(place[1])
    except (ValueError, IndexError):
        raise UnusableIndex("country index damaged: row %d" % row) from None
    if len(place) != 2 or len(facts) != 4:
        raise UnusableIndex("country index damaged: row %d" % row)
    return Country(name.decode("latin-1"), facts[0].decode("latin-1"),
                   facts[1].decode("latin-1"), cq, itu, latitude, longitude)


def resolve(version, call):
    """('found', Country), ('none', None), ('maritime', None) or ('aeronautical',
    None) for call (bytes, upper case), on one version of the index:
      1. a whole call of the file equal to it wins;
      2. a trailing /P, /M, /QRP or /A is dropped, repeatedly; /MM and /AM
         mean no country;
      3. with one '/' left, A/B: a single digit B replaces the last digit of
         A; otherwise the shorter of A and B (A when as long) is looked up;
      4. the longest prefix of the file that the call starts with gives the
         country, with that prefix's zones;
      5. otherwise no country."""
    searched = call
    at = version.floor(call)
    if at[2]:
        whole = _records(version, at[0])[0]
        if whole is not None:
            return "found", _country(version, whole)
    rest = call
    dropped = True
    while dropped:
        if rest.endswith(b"/MM"):
            return "maritime", None
        if rest.endswith(b"/AM"):
            return "aeronautical", None
        dropped = False
        for portable in (b"/P", b"/M", b"/QRP", b"/A"):
            if rest.endswith(portable):
                rest = rest[:-len(portable)]
                dropped = True
                break
    parts = rest.split(b"/", 2)
    if len(parts) >= 2 and parts[1]:
        a, b = parts[0], parts[1]
        if len(b) == 1 and b.isdigit():
            digits = [i for i, c in enumerate(a) if 0x30 <= c <= 0x39]
            rest = a[:digits[-1]] + b + a[digits[-1] + 1:] if digits else a
        else:
            rest = b if len(b) < len(a) else a
    else:
        rest = parts[0]
    # The greatest key at or before the call either is its longest prefix key,
    # or shares only its first L characters with the call.
    target = rest
    while target:
        if target != searched:
            at = version.floor(target)
            searched = target
        position, key = at[0], at[1]
        if position < 0:
            break
        common = 0
        while common < len(key) and common < len(target) and key[common] == target[common]:
            common += 1
        if common == len(key):
            prefix = _records(version, position)[1]
            if prefix is not None:
                return "found", _country(version, prefix)
            target = target[:len(key) - 1]
        else:
            target = target[:common]
    return "none", None
