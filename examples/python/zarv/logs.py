"""Lists of calls and ADIF logs, answered as zarv-host answers them, byte for
byte: a CSV line a call, and the fields COUNTRY, DXCC, CQZ, ITUZ, CONT and
DISTANCE added to the records of an ADIF log (the .adi form) that lack them,
every other byte kept."""
import collections
import math
import re

from .countries import call_sign, utc_text
from .index import quoted
from .locator import centre as _centre, from_position as _from_position

CALLS_HEADER = (b"call,entity,prefix,dxcc,continent,cq,itu,utc,lat,lon,locator,short_bearing,"
                b"short_km,long_bearing,long_km")
_COLUMNS = 15
_BLANKS = b" \t\r\n\f\v"


def _field(text):
    """RFC 4180: a field that holds a comma, a quote or a line end is quoted,
    its quotes doubled."""
    if any(c in text for c in b',"\r\n'):
        return b'"' + text.replace(b'"', b'""') + b'"'
    return text


def _two_decimals(value):
    shown = b"%.2f" % value
    return b"0.00" if shown == b"-0.00" else shown


def _row(fields):
    return b",".join(list(fields) + [b""] * (_COLUMNS - len(fields))) + b"\n"


def _bearing_text(degrees):
    text = b"%.1f" % degrees
    return b"0.0" if text == b"360.0" else text


def answer_line(countries, line, frm=None, radius=6371.0):
    """(kind, text) for a line of a list (bytes, its line end anywhere):
    kind "skipped" (a blank line or a # comment, text b""), "found",
    "none" or "not a call"; text the CSV line with its LF. frm: the
    station's (latitude, longitude), or None."""
    text = line.strip(_BLANKS)
    if not text or text.startswith(b"#"):
        return "skipped", b""
    call = call_sign(text)
    if call is None:
        return "not a call", _row([_field(quoted(text).encode()),
                                   _field(b"not a call sign: letters, digits and '/'")])
    status, country = countries.resolve(call)
    if country is None:
        return "none", _row([_field(call)])
    c = country
    fields = [_field(call), _field(c.name.encode("latin-1")),
              _field(c.primary.encode("latin-1")),
              b"%d" % c.dxcc if c.dxcc else b"", _field(c.continent.encode("latin-1")),
              b"%d" % c.cq_zone, b"%d" % c.itu_zone, utc_text(c.utc_offset)[3:].encode(),
              _two_decimals(c.latitude), _two_decimals(c.longitude),
              _from_position(c.latitude, c.longitude, 6).encode()]
    if frm is not None:
        from . import bearing
        _, distance, heading, _ = bearing(countries.lib, frm[0], frm[1], c.latitude,
                                          c.longitude, radius)
        fields += [_bearing_text(heading), b"%.0f" % distance,
                   _bearing_text(math.fmod(heading + 180.0, 360.0)),
                   b"%.0f" % (2 * 3.141592653589793 * radius - distance)]
    return "found", _row(fields)


# ---------------------------------------------------------------------------
# ADIF

ADDED_FIELDS = ("COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE")
_NAME = re.compile(rb"[A-Za-z0-9_]+")


class AdifError(ValueError):
    """A record that cannot be read: its number (from 1) and the byte offset."""

    def __init__(self, record, offset, why):
        super().__init__("record %d at byte %d: %s" % (record, offset, why))
        self.record, self.offset = record, offset


Tag = collections.namedtuple("Tag", "start end name name_start name_length type data_start"
                                    " data_length has_length")

AdifSummary = collections.namedtuple("AdifSummary", "records without_call no_country added"
                                                    " replaced")


def _tag_at(log, at):
    """The tag at `at` (a '<'), or None when the bytes there are no tag."""
    m = _NAME.match(log, at + 1)
    if m is None or m.end() >= len(log):
        return None
    i = m.end()
    name = m.group().upper().decode("ascii")
    if log[i:i + 1] == b">":
        return Tag(at, i + 1, name, at + 1, i - at - 1, b"", i + 1, 0, False)
    if log[i:i + 1] != b":":
        return None
    i += 1
    digits = i
    length = 0
    while i < len(log) and 0x30 <= log[i] <= 0x39 and i - digits < 9:
        length = length * 10 + log[i] - 0x30
        i += 1
    if i == digits or i >= len(log):
        return None
    kind = b""
    if log[i:i + 1] == b":":
        i += 1
        type_start = i
        while i < len(log) and log[i:i + 1] not in (b">", b"<") and i - type_start < 8:
            i += 1
        if i >= len(log) or log[i:i + 1] != b">":
            return None
        kind = log[type_start:i]
    if log[i:i + 1] != b">":
        return None
    return Tag(at, i + 1 + length, name, at + 1, m.end() - at - 1, kind, i + 1, length, True)


def enrich_adif(countries, log, frm=None, overwrite=False, radius=6371.0):
    """(new log bytes, AdifSummary) for an ADIF log (bytes). frm: the station's
    (latitude, longitude), else each record's MY_GRIDSQUARE. Raises
    AdifError for a record that cannot be read."""
    from . import bearing
    out = []
    summary = AdifSummary(0, 0, 0, collections.Counter(), collections.Counter())
    records = without_call = no_country = 0

    # The header: everything up to an <EOH> that comes before any <EOR>.
    at = 0
    scan = 0
    while True:
        scan = log.find(b"<", scan)
        if scan < 0:
            break
        t = _tag_at(log, scan)
        if t is None:
            scan += 1
            continue
        if t.name == "EOR" or t.end > len(log):
            break
        if t.name == "EOH" and not t.has_length:
            at = t.end
            break
        scan = t.end
    out.append(log[:at])

    number = 0
    while at < len(log):
        record_start = at
        first_tag = log.find(b"<", at)
        if first_tag < 0:
            out.append(log[at:])
            break
        number += 1
        fields = []
        scan = first_tag
        while True:
            scan = log.find(b"<", scan)
            if scan < 0:
                raise AdifError(number, first_tag, "no <EOR> ends it")
            t = _tag_at(log, scan)
            if t is None:
                raise AdifError(number, scan, "'%s' is not a field <NAME:LENGTH>"
                                % quoted(log[scan:scan + 20], 20))
            if t.name == "EOR" and not t.has_length:
                eor, eor_end = scan, t.end
                break
            if not t.has_length:
                raise AdifError(number, scan, "<%s> has no length and is not <EOR>"
                                % quoted(t.name.encode()))
            if t.end > len(log):
                raise AdifError(number, scan, "the field %s runs past the end of the log"
                                % quoted(t.name.encode()))
            fields.append((t, log[t.data_start:t.end]))
            scan = t.end
        records += 1

        def find(name):
            for f in fields:
                if f[0].name == name:
                    return f
            return None
        values = {}
        call_field = find("CALL")
        call = call_sign(call_field[1]) if call_field is not None else None
        there = None
        grid = find("GRIDSQUARE")
        if grid is not None:
            there = _locator_centre(grid[1])
        here = frm
        if here is None:
            grid = find("MY_GRIDSQUARE")
            if grid is not None:
                here = _locator_centre(grid[1])
        if call is None:
            without_call += 1
        else:
            _, c = countries.resolve(call)
            if c is None:
                no_country += 1
            else:
                if c.dxcc_name is not None:
                    values["COUNTRY"] = c.dxcc_name.encode("latin-1")
                if c.dxcc:
                    values["DXCC"] = b"%d" % c.dxcc
                values["CQZ"] = b"%d" % c.cq_zone
                values["ITUZ"] = b"%d" % c.itu_zone
                values["CONT"] = c.continent.encode("latin-1")
                if there is None:
                    there = (c.latitude, c.longitude)
        if call is not None and here is not None and there is not None:
            _, distance, _, _ = bearing(countries.lib, here[0], here[1], there[0], there[1],
                                        radius)
            values["DISTANCE"] = b"%.0f" % distance

        added = []
        replacements = []
        for name in ADDED_FIELDS:
            if name not in values:
                continue
            has = find(name)
            if has is None:
                added.append(b"<%s:%d>%s " % (name.encode(), len(values[name]), values[name]))
                summary.added[name] += 1
            elif not has[1] or (overwrite and has[1] != values[name]):
                replacements.append((has[0], values[name]))
                (summary.added if not has[1] else summary.replaced)[name] += 1
        copied = record_start
        for t, value in sorted(replacements, key=lambda r: r[0].start):
            out.append(log[copied:t.start])
            out.append(b"<" + log[t.name_start:t.name_start + t.name_length] + b":%d" % len(value)
                       + (b":" + t.type if t.type else b"") + b">" + value)
            copied = t.end
        out.append(log[copied:eor])
        out.append(b"".join(added))
        out.append(log[eor:eor_end])
        at = eor_end
    return b"".join(out), summary._replace(records=records, without_call=without_call,
                                           no_country=no_country)


def _locator_centre(text):
    try:
        return _centre(text.decode("ascii"))
    except UnicodeDecodeError:
        return None
