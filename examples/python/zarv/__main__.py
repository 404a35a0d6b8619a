"""python3 -m zarv: the bearing, beam, adif, locator and look-up commands of
zarv-host, with its checks, messages, output and exit codes.

    python3 -m zarv [--library PATH] bearing LAT1 LON1 LAT2 LON2 [--radius KM]
    python3 -m zarv [--library PATH] beam CALL|FILE|- [--from LOCATOR|LAT,LON]
                    [--to LOCATOR|LAT,LON] [--radius KM] [--countries NAME.idx]
    python3 -m zarv [--library PATH] adif IN.adi [--from LOCATOR|LAT,LON] [--out OUT.adi]
                    [--overwrite] [--countries NAME.idx] [--radius KM]
    python3 -m zarv locator LAT,LON|LOCATOR... [--precision 4|6|8]
    python3 -m zarv [--library PATH] lookup CALL [--index NAME.idx]

Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
cannot be used.
"""
import math
import os
import sys

from . import (Countries, Index, LibraryError, UnusableIndex, __version__, bearing,
               countries_index, load, locator, sample_index)
from .countries import call_sign, utc_text
from .index import quoted, upper_case
from .locator import centre as _centre, from_position as _from_position
from .logs import CALLS_HEADER, AdifError, answer_line, enrich_adif
from .values import number as _number, position as _position

EXIT_NOT_FOUND, EXIT_BAD_INPUT, EXIT_UNUSABLE = 1, 2, 3

# Each command: its usage line, what its words are, and what it does.
COMMANDS = {
    "bearing": ("bearing LAT1 LON1 LAT2 LON2 [--radius KM]",
                "two places, each LAT LON, LAT,LON or a LOCATOR",
                "distance and bearing between two points (a locator for a point will do)"),
    "beam": ("beam CALL|FILE|- [--from LOCATOR|LAT,LON] [--to LOCATOR|LAT,LON] [--radius KM] "
             "[--countries NAME.idx] [--count]",
             "one CALL, or a FILE or - of calls, one a line",
             "the country of a call sign, the short and long path to it; a list of calls as CSV"),
    "adif": ("adif IN.adi [--from LOCATOR|LAT,LON] [--out OUT.adi] [--overwrite] [--countries "
             "NAME.idx] [--radius KM]", "one IN.adi",
             "add COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to a log's records"),
    "locator": ("locator LAT,LON|LOCATOR... [--precision 4|6|8]",
                "one or more LAT,LON or LOCATOR", "Maidenhead locators both ways"),
    "lookup": ("lookup CALL [--index NAME.idx] [--count] [--from LAT,LON]",
               "one CALL (the index goes with --index)", "look a call sign up in an index"),
}
# The options and whether each takes a value.
OPTIONS = {"--library": True, "--radius": True, "--index": True, "--from": True,
           "--count": False, "--help": False, "-h": False, "--version": False,
           "--countries": True, "--precision": True, "--out": True, "--to": True,
           "--overwrite": False}


class BadValue(ValueError):
    """A value on the command line that is not what it must be."""


class UsageError(ValueError):
    """A command line that does not say what to do."""

    def __init__(self, message, command=""):
        super().__init__(message)
        self.command = command


def usage_text(command=""):
    if command in COMMANDS:
        return "usage: zarv [--library PATH] %s\n" % COMMANDS[command][0]
    text = "usage: zarv [--library PATH] COMMAND ...\n"
    for usage, _, does in COMMANDS.values():
        text += "  %s\n      %s\n" % (usage, does)
    return text + (
        "  --help, -h    this text\n"
        "  --version     the version, and the release of the country file that answers\n"
        "The library: --library, else ZARV_DLL_LIBRARY, else beside the package, else the\n"
        "system's loader. beam - reads calls from standard input; a FILE is any word that\n"
        "is no call sign (calls.txt, ./calls). Exit codes: 0 done, 1 not found (no\n"
        "country), 2 bad input, 3 an index or library that cannot be used.\n")


def parse(words):
    """(positional words, options by name), as zarv-host reads a command line: a
    word like -33.9 or -33.9,18.4 is a number or a position, and '-' standard
    input, not options."""
    positional, options = [], {}
    i = 0
    while i < len(words):
        word = words[i]
        if len(word) > 1 and word[0] == "-" and not (word[1].isdigit() and word[1].isascii()) \
                and word[1] != ".":
            if word not in OPTIONS:
                raise UsageError("unknown option " + word)
            if OPTIONS[word]:
                if i + 1 >= len(words):
                    raise UsageError(word + " needs a value")
                i += 1
                options[word] = words[i]
            else:
                options[word] = ""
        else:
            positional.append(word)
        i += 1
    return positional, options


def _bytes(text):
    return os.fsencode(text)


def number(text, what):
    value = _number(text)
    if value is None:
        raise BadValue("%s '%s' is not a number" % (what, quoted(_bytes(text))))
    return value


def latitude(text, what):
    value = number(text, what)
    if not -90 <= value <= 90:
        raise BadValue("%s %s is outside -90 to 90" % (what, text))
    return value


def _index_named(given):
    """The index an option names: NAME.idx, or NAME as zarv-host build takes it."""
    if given and not os.path.isfile(given) and os.path.isfile(given + ".idx"):
        return given + ".idx"
    return given


def radius_of(options):
    radius = number(options.get("--radius", "6371"), "radius")
    if not 1 <= radius <= 1e6:
        raise BadValue("the radius must be from 1 to 1000000 km")
    return radius


def place_text(text):
    """(locator, (latitude, longitude)) for a locator (its centre) or LAT,LON;
    None for anything else."""
    if "," in text:
        where = _position(text)
        return None if where is None else (_from_position(where[0], where[1], 6), where)
    centre = _centre(text) if text.isascii() else None
    return None if centre is None else (text.upper(), centre)


def place_option(options, name):
    if name not in options:
        return None
    found = place_text(options[name])
    if found is None:
        raise BadValue("'%s' is not a locator of 4, 6 or 8 characters, nor LAT,LON"
                       % quoted(_bytes(options[name])))
    return found


def degrees(value):
    """A bearing with one decimal, 0.0 to 359.9."""
    text = "%.1f" % value
    return "0.0" if text == "360.0" else text


def write(data):
    """Bytes as they stand, as zarv-host prints them, whatever the locale."""
    sys.stdout.flush()
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()


def note(text):
    sys.stderr.write("zarv: %s\n" % text)


def wrong_words(positional):
    command = positional[0]
    given = " ".join("'%s'" % quoted(_bytes(w)) for w in positional[1:]) or "nothing"
    return UsageError("%s takes %s, not %s" % (command, COMMANDS[command][1], given), command)


def expect_positional(positional, count):
    if len(positional) != count:
        raise wrong_words(positional)


def countries_path(options, lib):
    index = _index_named(options.get("--countries")) or countries_index(lib)
    if index is None:
        raise UnusableIndex("no country index beside the library or in the sources;"
                            " name one with --countries")
    return index


def dxcc_text(c):
    """'248 Italy (I)': the DXCC entity a country counts for, '-' for its number
    where the index holds none."""
    number_text = "-" if c.dxcc is None else "%d" % c.dxcc
    if c.dxcc_prefix is None:
        return number_text + " unknown"
    return "%s %s (%s)" % (number_text, c.dxcc_name, c.dxcc_prefix)


def two_points(positional):
    """bearing's two points, each LAT LON, LAT,LON or a locator."""
    names = (("LAT1", "LON1"), ("LAT2", "LON2"))
    points, i = [], 1
    while i < len(positional) and len(points) < 2:
        word = positional[i]
        single = place_text(word) if "," in word or (word.isascii() and _centre(word)) else None
        if single is not None:
            points.append(single[1])
            i += 1
        elif "," in word:
            raise BadValue("'%s' is not LAT,LON" % quoted(_bytes(word)))
        elif i + 1 < len(positional):
            name = names[len(points)]
            points.append((latitude(word, name[0]), number(positional[i + 1], name[1])))
            i += 2
        else:
            break
    if len(points) != 2 or i != len(positional):
        raise wrong_words(positional)
    return points


def bearing_command(positional, options):
    (n1, o1), (n2, o2) = two_points(positional)
    radius = radius_of(options)
    e, distance, heading, from_terms = bearing(load(options.get("--library")), n1, o1, n2, o2,
                                               radius=radius)
    write(("central angle:      %.9f rad\n"
           "distance:           %.3f km (radius %s km)\n"
           "bearing:            %.3f degrees\n"
           "bearing from terms: %.3f degrees\n"
           % (e, distance, "%g" % radius, heading, from_terms)).encode())
    return 0


def note_replaced(index):
    if index.replaced():
        note("note: the country index %s was rebuilt during the run; every answer came from"
             " the version the run began with" % index.path)


def beam_list(options, source):
    start = place_option(options, "--from")
    radius = radius_of(options)
    if source == "-":
        text = sys.stdin.buffer.read()
    else:
        try:
            with open(source, "rb") as f:
                text = f.read()
        except OSError as error:
            raise BadValue("cannot open %s: %s" % (source, error.strerror)) from None
    lib = load(options.get("--library"))
    counts = {"found": 0, "none": 0, "not a call": 0}
    with Countries(countries_path(options, lib), lib, "snapshot") as index:
        out = [CALLS_HEADER + b"\n"]
        for line in text.split(b"\n"):
            kind, row = answer_line(index, line, start[1] if start else None, radius)
            if kind != "skipped":
                counts[kind] += 1
                out.append(row)
        write(b"".join(out))
        calls = sum(counts.values())
        note("%d calls: %d with a country, %d without, %d not calls"
             % (calls, counts["found"], counts["none"], counts["not a call"]))
        note_replaced(index)
    return EXIT_BAD_INPUT if calls and counts["not a call"] == calls else 0


def beam_command(positional, options):
    expect_positional(positional, 2)
    word = positional[1]
    typed = _bytes(word)
    call = call_sign(typed)
    if word == "-" or (call is None and os.path.isfile(word)):
        if "--to" in options:
            raise UsageError("--to goes with one CALL, not a list", "beam")
        return beam_list(options, word)
    if call is None:
        raise BadValue("'%s' is not a call sign: letters, digits and '/'" % quoted(typed))
    start = place_option(options, "--from")
    to = place_option(options, "--to")
    radius = radius_of(options)
    lib = load(options.get("--library"))
    with Countries(countries_path(options, lib), lib) as index:
        status, c = index.resolve(call)
        reads = index.key_reads
    out = []
    if c is None:
        out.append(call + b": " + {"maritime": b"maritime mobile, no country",
                                   "aeronautical": b"aeronautical mobile, no country"}.get(
                                       status, b"no country"))
    else:
        lines = ["%s: %s (%s), %s, CQ %d, ITU %d" % (call.decode("latin-1"), c.name, c.primary,
                                                     c.continent, c.cq_zone, c.itu_zone),
                 "dxcc: %s, %s" % (dxcc_text(c), utc_text(c.utc_offset)),
                 "position: %.2f,%.2f (%s)" % (c.latitude, c.longitude,
                                               _from_position(c.latitude, c.longitude, 6))]
        if to is not None:
            lines.append("to: %.2f,%.2f (%s)" % (to[1][0], to[1][1], to[0]))
        if start is not None:
            there = to[1] if to is not None else (c.latitude, c.longitude)
            _, distance, heading, _ = bearing(lib, start[1][0], start[1][1], there[0], there[1],
                                              radius=radius)
            lines.append("short path: %s degrees, %.0f km" % (degrees(heading), distance))
            lines.append("long path: %s degrees, %.0f km"
                         % (degrees(math.fmod(heading + 180.0, 360.0)),
                            2 * 3.141592653589793 * radius - distance))
        # The country file's bytes as they stand, as zarv-host prints them.
        out.append("\n".join(lines).encode("latin-1"))
    if "--count" in options:
        out.append(b"key reads: %d" % reads)
    write(b"\n".join(out) + b"\n")
    return 0 if c is not None else EXIT_NOT_FOUND


def adif_command(positional, options):
    expect_positional(positional, 2)
    start = place_option(options, "--from")
    overwrite = "--overwrite" in options
    radius = radius_of(options)
    source = positional[1]
    try:
        with open(source, "rb") as f:
            log = f.read()
    except OSError as error:
        raise BadValue("cannot open %s: %s" % (source, error.strerror)) from None
    out_path = options.get("--out")
    if out_path is not None and os.path.exists(out_path) and os.path.samefile(source, out_path):
        raise BadValue("--out names the log itself; write to another file, a log is never"
                       " changed in place")
    lib = load(options.get("--library"))
    with Countries(countries_path(options, lib), lib, "snapshot") as index:
        try:
            out, s = enrich_adif(index, log, start[1] if start else None, overwrite, radius)
        except AdifError as error:
            raise BadValue("%s: %s" % (source, error)) from None
        if out_path is not None:
            _write_atomically(out_path, out)
        else:
            write(out)
        added = ", ".join("%s %d%s" % (name, s.added[name],
                                       " (%d replaced)" % s.replaced[name]
                                       if name in s.replaced else "")
                          for name in ("COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE"))
        note("%d records; added %s; %d without a call sign, %d with no country"
             % (s.records, added, s.without_call, s.no_country))
        note_replaced(index)
    return 0


def _write_atomically(path, data):
    """data to path through a new file beside it, renamed over path in one
    step; a path that is not a regular file is refused."""
    import secrets
    if os.path.lexists(path) and not os.path.isfile(path):
        raise UnusableIndex("cannot write %s: it is not a regular file" % path)
    folder, name = os.path.split(path)
    while True:
        temporary = os.path.join(folder, ".%s.tmp%d" % (name, secrets.randbelow(10 ** 9)))
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL |
                         getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_BINARY", 0), 0o666)
            break
        except FileExistsError:
            continue
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise


def locator_command(positional, options):
    if len(positional) < 2:
        raise UsageError("locator takes %s, not nothing" % COMMANDS["locator"][1], "locator")
    precision = options.get("--precision", "6")
    if precision not in ("4", "6", "8"):
        raise BadValue("--precision '%s' is not 4, 6 or 8" % quoted(_bytes(precision)))
    lines = []
    for text in positional[1:]:
        try:
            if "," in text:
                lines.append("%s: %s" % (text, locator(text, int(precision))))
            else:
                found = place_text(text)
                if found is None:
                    raise ValueError("'%s' is not a locator of 4, 6 or 8 characters"
                                     % quoted(_bytes(text)))
                lines.append("%s: %.6f,%.6f" % ((found[0],) + found[1]))
        except ValueError as error:
            raise BadValue(str(error)) from None
    write(os.fsencode("".join(line + "\n" for line in lines)))
    return 0


def lookup_command(positional, options):
    expect_positional(positional, 2)
    start = None
    if "--from" in options:
        start = _position(options["--from"])
        if start is None:
            raise BadValue("--from '%s' is not LAT,LON" % options["--from"])
    lib = load(options.get("--library"))
    path = _index_named(options.get("--index")) or sample_index(lib)
    if path is None:
        raise UnusableIndex("no sample index beside the library or in the sources;"
                            " name one with --index")
    call = upper_case(positional[1])
    with Index(path, lib) as index:
        value = index.lookup(call)
        reads = index.key_reads
    out = os.fsencode(call) + b": " + (b"not found" if value is None
                                       else value.encode("latin-1")) + b"\n"
    if "--count" in options:
        out += b"key reads: %d\n" % reads
    if value is not None and start is not None:
        there = _position(value)
        if there is None:
            out += b"the value holds no position\n"
        else:
            _, distance, heading, _ = bearing(lib, start[0], start[1], there[0], there[1])
            out += ("from %g,%g: %.1f km, bearing %.1f degrees\n"
                    % (start[0], start[1], distance, heading)).encode()
    write(out)
    return 0 if value is not None else EXIT_NOT_FOUND


def version_text(library, countries):
    """The package's version and the release of the country file that answers."""
    try:
        lib = load(library)
        with Countries(_index_named(countries) or countries_index(lib), lib) as index:
            release = index.release()
            answers = ("release " + release if release else "release not named") + ", " + \
                index.path
    except (LibraryError, UnusableIndex, TypeError) as error:
        answers = "none: %s" % error
    return "zarv %s\ncountry file: %s\n" % (__version__, answers)


def main(argv=None):
    words = sys.argv[1:] if argv is None else list(argv)
    try:
        positional, options = parse(words)
        if "--help" in options or "-h" in options:
            write(usage_text().encode())
            return 0
        if "--version" in options:
            write(version_text(options.get("--library"), options.get("--countries")).encode())
            return 0
        if not positional:
            raise UsageError("no command")
        command = positional[0]
        handlers = {"bearing": bearing_command, "beam": beam_command, "adif": adif_command,
                    "locator": locator_command, "lookup": lookup_command}
        if command not in handlers:
            raise UsageError("unknown command " + command)
        return handlers[command](positional, options)
    except UsageError as error:
        sys.stderr.write("zarv: %s\n%s" % (error, usage_text(error.command)))
        return EXIT_BAD_INPUT
    except (BadValue, ValueError) as error:
        if isinstance(error, (UnusableIndex, LibraryError)):
            note(error)
            return EXIT_UNUSABLE
        note(error)
        return EXIT_BAD_INPUT
    except (LibraryError, UnusableIndex, OSError) as error:
        note(error)
        return EXIT_UNUSABLE


if __name__ == "__main__":
    sys.exit(main())
