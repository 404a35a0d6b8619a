"""python3 -m zarv: the bearing, beam, adif, locator and look-up commands of
zarv-host, with its checks, messages, output and exit codes, over the same
library (zarv_station).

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
import os
import signal
import sys
import threading

from . import (LONGEST_LINE, BadInput, Countries, Index, LibraryError, UnusableIndex,
               __version__, _centre, _place, _station, bearing, bearing_text, paths, quoted,
               utc_text)
from . import data_file as _data_file, locator as _locator, number as _number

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
    "adif": ("adif IN.adi|- [--from LOCATOR|LAT,LON] [--out OUT.adi] [--report FILE.csv] "
             "[--country-distance] [--overwrite] [--countries NAME.idx] [--radius KM]",
             "one IN.adi, or - for standard input",
             "add COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to a log's records"),
    "spots": ("spots [FILE|-] [--from LOCATOR|LAT,LON] [--csv] [--countries NAME.idx] "
              "[--radius KM]", "a FILE or - (standard input, the default) of a DX cluster's text",
              "the country and beam heading of every DX spot of a cluster's text, as it arrives"),
    "locator": ("locator LAT,LON|LOCATOR... [--precision 4|6|8]",
                "one or more LAT,LON or LOCATOR", "Maidenhead locators both ways"),
    "lookup": ("lookup CALL [--index NAME.idx] [--count] [--from LAT,LON]",
               "one CALL (the index goes with --index)", "look a call sign up in an index"),
}
# The options and whether each takes a value.
OPTIONS = {"--library": True, "--radius": True, "--index": True, "--from": True,
           "--count": False, "--help": False, "-h": False, "--version": False,
           "--countries": True, "--precision": True, "--out": True, "--to": True,
           "--overwrite": False, "--csv": False, "--report": True, "--country-distance": False}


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
        "The libraries: zarv_station is ZARV_STATION_LIBRARY, else the one beside the\n"
        "package, else the system's loader's; zarv_dll is --library, else\n"
        "ZARV_DLL_LIBRARY, else the one beside zarv_station. Without --index or\n"
        "--countries the sample index or the country index where zarv_station finds it\n"
        "(NAME.idx may be given as NAME). beam - reads calls from standard input; a FILE\n"
        "is any word that is no call sign (calls.txt, ./calls). Exit codes: 0 done, 1 not\n"
        "found (no country), 2 bad input, 3 an index or library that cannot be used.\n")


class Arguments:
    """The words of a command line: positional ones in order, options by name."""

    def __init__(self, positional, options):
        self.positional, self.options = positional, options

    def has(self, name):
        return name in self.options

    def get(self, name, fallback=None):
        return self.options.get(name, fallback)


def parse(words):
    """The Arguments of a command line, as zarv-host reads one: a word like
    -33.9 or -33.9,18.4 is a number or a position, and '-' standard input,
    not options."""
    positional, options = [], {}
    i = 0
    while i < len(words):
        word = words[i]
        if len(word) > 1 and word[0] == "-" and word[1] not in "0123456789.":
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
    return Arguments(positional, options)


def number(text, what):
    try:
        return _number(text)
    except ValueError:
        raise BadInput("%s '%s' is not a number" % (what, quoted(text))) from None


def latitude(text, what):
    value = number(text, what)
    if not -90 <= value <= 90:
        raise BadInput("%s %s is outside -90 to 90" % (what, text))
    return value


def given_words(a):
    """The words a command was given, quoted, for a message."""
    return " ".join("'%s'" % quoted(w) for w in a.positional[1:]) or "nothing"


def wrong_words(a):
    command = a.positional[0]
    return UsageError("%s takes %s, not %s" % (command, COMMANDS[command][1], given_words(a)),
                      command)


def expect_positional(a, count):
    if len(a.positional) != count:
        raise wrong_words(a)


def radius_of(a):
    radius = number(a.get("--radius", "6371"), "radius")
    if not 1 <= radius <= 1e6:
        raise BadInput("the radius must be from 1 to 1000000 km")
    return radius


def place_text(text):
    """(locator, (latitude, longitude)) of a locator or LAT,LON; None for
    anything else."""
    try:
        return _place(text)
    except ValueError:
        return None


def position_text(text):
    """(latitude, longitude) of LAT,LON; None for anything else."""
    found = place_text(text) if "," in text else None
    return None if found is None else found[1]


def locator_centre(text):
    try:
        return _centre(text)
    except ValueError:
        return None


def place_option(a, option):
    """A place given with an option: a locator (the centre of its square) or
    LAT,LON; None without the option."""
    if not a.has(option):
        return None
    found = place_text(a.get(option))
    if found is None:
        raise BadInput("'%s' is not a locator of 4, 6 or 8 characters, nor LAT,LON"
                       % quoted(a.get(option)))
    return found


def data_file(a, option, name):
    """The index an option names (NAME.idx, or NAME as zarv-host build takes
    it), or the station's own one of that name."""
    if a.has(option):
        given = a.get(option)
        if not is_regular_file(given) and is_regular_file(given + ".idx"):
            return given + ".idx"
        return given
    found = _data_file(name)
    if found is None:
        raise UnusableIndex("%s; name one with %s" % (_station.error_text(), option))
    return found


def countries_path(a):
    return data_file(a, "--countries", "countries.idx")


def is_regular_file(path):
    return _station.station().zarv_is_regular_file(_station.text_in(path, "the path")) == 1


def same_file(one, other):
    return _station.station().zarv_same_file(_station.text_in(one, "the path"),
                                             _station.text_in(other, "the path")) == 1


class OutputFailed(OSError):
    """Standard output that could not be written: a full disk, a device."""


def write(data):
    """Bytes as they stand, as zarv-host prints them, whatever the locale."""
    try:
        sys.stdout.flush()
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
    except OSError as error:
        sys.stdout = open(os.devnull, "w")  # nothing more goes there, at the exit neither
        raise OutputFailed("cannot write standard output: %s"
                           % (error.strerror or error)) from None


def counted(count, one, many):
    """A count with its noun, one or many: '1 record', '2 records'."""
    return "%d %s" % (count, one if count == 1 else many)


def note(text):
    """A line on standard error, its bytes as they were given."""
    sys.stderr.flush()
    sys.stderr.buffer.write(b"zarv: " + _station.encode(str(text)) + b"\n")
    sys.stderr.buffer.flush()


def two_points(a):
    """bearing's two points, each LAT LON, LAT,LON or a locator."""
    names = (("LAT1", "LON1"), ("LAT2", "LON2"))
    points, i = [], 1
    while i < len(a.positional) and len(points) < 2:
        word = a.positional[i]
        single = place_text(word) if "," in word or locator_centre(word) else None
        if single is not None:
            points.append(single[1])
            i += 1
        elif "," in word:
            raise BadInput("'%s' is not LAT,LON" % quoted(word))
        elif i + 1 < len(a.positional):
            name = names[len(points)]
            points.append((latitude(word, name[0]), number(a.positional[i + 1], name[1])))
            i += 2
        else:
            break
    if len(points) != 2 or i != len(a.positional):
        raise wrong_words(a)
    return points


def bearing_command(dll, a):
    (n1, o1), (n2, o2) = two_points(a)
    radius = radius_of(a)
    e, distance, heading, from_terms = bearing(dll, n1, o1, n2, o2, radius)
    write(("central angle:      %.9f rad\n"
           "distance:           %.3f km (radius %s km)\n"
           "bearing:            %.3f degrees\n"
           "bearing from terms: %.3f degrees\n"
           % (e, distance, "%g" % radius, heading, from_terms)).encode())
    return 0


def dxcc_text(c):
    """'248 Italy (I)': the DXCC entity a country counts for, '-' for its number
    where the index holds none."""
    number_text = "-" if c.dxcc is None else "%d" % c.dxcc
    if c.dxcc_prefix is None:
        return number_text + " unknown"
    return "%s %s (%s)" % (number_text, c.dxcc_name, c.dxcc_prefix)


def note_replaced(index, replaced):
    if replaced:
        note("note: the country index %s was rebuilt during the run; every answer came from"
             " the version the run began with" % index.path)


def note_long_lines(count, done):
    if count:
        note("note: %d %s longer than %d bytes: %s"
             % (count, "line was" if count == 1 else "lines were", LONGEST_LINE, done))


def beam_list(dll, a, source):
    """A list of calls, one a line, from a file or standard input: CSV."""
    start = place_option(a, "--from")
    radius = radius_of(a)
    with Countries(countries_path(a), dll, "snapshot") as index:
        s = index.answer_calls(source, "-", start[0] if start else None, radius)
        note("%s: %d with a country, %d without, %s"
             % (counted(s.calls, "call", "calls"), s.found, s.no_country,
                counted(s.not_calls, "not a call", "not calls")))
        note_long_lines(s.long_lines, "answered as not a call sign")
        note_replaced(index, s.replaced)
    return EXIT_BAD_INPUT if s.calls and s.not_calls == s.calls else 0


def call_sign(word):
    """The call a word stands for, as the station reads one; None for what is
    no call sign."""
    try:
        return _station.text(_station.text_out(_station.station().zarv_call_sign,
                                               _station.text_in(word, "the call")))
    except ValueError:
        return None


def beam_command(dll, a):
    expect_positional(a, 2)
    word = a.positional[1]
    call = call_sign(word)
    if word == "-" or (call is None and is_regular_file(word)):
        if a.has("--to"):
            raise UsageError("--to goes with one CALL, not a list", "beam")
        return beam_list(dll, a, word)
    if call is None:
        raise BadInput("'%s' is not a call sign: letters, digits and '/'" % quoted(word))
    start = place_option(a, "--from")
    to = place_option(a, "--to")
    radius = radius_of(a)
    with Countries(countries_path(a), dll) as index:
        status, c = index.resolve(call)
        reads = index.key_reads
    if c is None:
        lines = ["%s: %s" % (call, {"maritime": "maritime mobile, no country",
                                    "aeronautical": "aeronautical mobile, no country"}.get(
                                        status, "no country"))]
    else:
        where = (c.latitude, c.longitude)
        lines = ["%s: %s (%s), %s, CQ %d, ITU %d" % (call, c.name, c.primary, c.continent,
                                                     c.cq_zone, c.itu_zone),
                 "dxcc: %s, %s" % (dxcc_text(c), utc_text(c.utc_offset)),
                 "position: %.2f,%.2f (%s)" % (c.latitude, c.longitude, _locator(where, 6))]
        if to is not None:
            lines.append("to: %.2f,%.2f (%s)" % (to[1][0], to[1][1], to[0]))
        if start is not None:
            short, long = paths(start[1], to[1] if to is not None else where, dll, radius)
            lines.append("short path: %s degrees, %.0f km" % (bearing_text(short.bearing),
                                                               short.distance))
            lines.append("long path: %s degrees, %.0f km" % (bearing_text(long.bearing),
                                                              long.distance))
    if a.has("--count"):
        lines.append("key reads: %d" % reads)
    # The country file's bytes as they stand, as zarv-host prints them.
    write("".join(line + "\n" for line in lines).encode("latin-1"))
    return 0 if c is not None else EXIT_NOT_FOUND


def adif_command(dll, a):
    expect_positional(a, 2)
    start = place_option(a, "--from")
    overwrite = a.has("--overwrite")
    report = a.get("--report")
    if a.has("--report") and not report:
        raise BadInput("--report names no file")
    radius = radius_of(a)
    source = a.positional[1]
    for option in ("--out", "--report"):
        if source != "-" and a.has(option) and same_file(source, a.get(option)):
            raise BadInput("%s names the log itself; write to another file, a log is never"
                           " changed in place" % option)
    with Countries(countries_path(a), dll, "snapshot") as index:
        s = index.enrich_adif(source, a.get("--out", "-"), start[0] if start else None,
                              overwrite, radius, report or None, a.has("--country-distance"))
        added = ", ".join("%s %d%s" % (name, s.added[name],
                                       " (%d replaced)" % s.replaced[name]
                                       if s.replaced[name] else "")
                          for name in _station.ADIF_FIELDS[:6])
        if s.added["MY_GRIDSQUARE"]:
            added += ", MY_GRIDSQUARE %d" % s.added["MY_GRIDSQUARE"]
        more = ""
        contradicted = sum(s.contradicted.values())
        if contradicted:
            more += "; %s of the log %s otherwise than the country file" % (
                counted(contradicted, "field", "fields"), "says" if contradicted == 1 else "say")
            more += (", listed in " + report) if report else " (--report FILE lists them)"
        if s.end_tag:
            more += "; the log's end-of-file tag ends it"
        note("%s; added %s; %d without a call sign, %d with no country%s"
             % (counted(s.records, "record", "records"), added, s.without_call, s.no_country,
                more))
        note_replaced(index, s.replaced_index)
    return 0


def spots_command(dll, a):
    if len(a.positional) > 2:
        raise wrong_words(a)
    source = a.positional[1] if len(a.positional) == 2 else "-"
    start = place_option(a, "--from")
    radius = radius_of(a)
    with Countries(countries_path(a), dll, "live") as index:
        s = index.answer_spots(source, "-", start[0] if start else None, a.has("--csv"), radius)
    note("%s: %s, %d with a country"
         % (counted(s.lines, "line", "lines"), counted(s.spots, "spot", "spots"), s.found))
    note_long_lines(s.long_lines, "passed through, not read for a spot")
    return 0


def locator_command(a):
    if len(a.positional) < 2:
        raise UsageError("locator takes %s, not nothing" % COMMANDS["locator"][1], "locator")
    precision = a.get("--precision", "6")
    if precision not in ("4", "6", "8"):
        raise BadInput("--precision '%s' is not 4, 6 or 8" % quoted(precision))
    lines = []
    for text in a.positional[1:]:
        if "," in text:
            where = position_text(text)
            if where is None:
                raise BadInput("'%s' is not LAT,LON" % quoted(text))
            lines.append("%s: %s" % (text, _locator(where, int(precision))))
        else:
            found = place_text(text)
            if found is None:
                raise BadInput("'%s' is not a locator of 4, 6 or 8 characters" % quoted(text))
            lines.append("%s: %.6f,%.6f" % ((found[0],) + found[1]))
    write(_station.encode("".join(line + "\n" for line in lines)))
    return 0


def upper_case(text):
    """Call signs are upper case, however they were typed: a-z become A-Z,
    every other byte stays."""
    return _station.encode(text).upper()


def lookup_command(dll, a):
    expect_positional(a, 2)
    start = None
    if a.has("--from"):
        start = position_text(a.get("--from"))
        if start is None:
            raise BadInput("--from '%s' is not LAT,LON" % a.get("--from"))
    call = upper_case(a.positional[1])
    with Index(data_file(a, "--index", "sample.idx"), dll) as index:
        value = index.lookup(call)
        reads = index.key_reads
    out = call + b": " + (b"not found" if value is None else value.encode("latin-1")) + b"\n"
    if a.has("--count"):
        out += b"key reads: %d\n" % reads
    if value is not None and start is not None:
        there = position_text(value)
        if there is None:
            out += b"the value holds no position\n"
        else:
            _, distance, heading, _ = bearing(dll, start[0], start[1], there[0], there[1])
            out += ("from %g,%g: %.1f km, bearing %.1f degrees\n"
                    % (start[0], start[1], distance, heading)).encode()
    write(out)
    return 0 if value is not None else EXIT_NOT_FOUND


def library_path(a):
    """zarv_dll: --library, else ZARV_DLL_LIBRARY, else None for the station's own."""
    return a.get("--library") or os.environ.get("ZARV_DLL_LIBRARY") or None


def version_text(a):
    """The package's version and the release of the country file that answers."""
    try:
        dll = _station.library(library_path(a))
        with Countries(countries_path(a), dll) as index:
            release = index.release()
            answers = ("release " + release if release else "release not named") + ", " + \
                index.path
    except (LibraryError, ValueError, OSError) as error:
        answers = "none: %s" % error
    return "zarv %s\ncountry file: %s\n" % (__version__, answers)


def run(words):
    try:
        a = parse(words)
        if a.has("--help") or a.has("-h"):
            write(usage_text().encode())
            return 0
        if a.has("--version"):
            write(_station.encode(version_text(a)))
            return 0
        if not a.positional:
            raise UsageError("no command")
        command = a.positional[0]
        if command == "locator":
            return locator_command(a)
        handlers = {"bearing": bearing_command, "beam": beam_command, "adif": adif_command,
                    "lookup": lookup_command, "spots": spots_command}
        if command not in handlers:
            raise UsageError("unknown command " + command)
        return handlers[command](_station.library(library_path(a)), a)
    except UsageError as error:
        note(error)
        sys.stderr.write(usage_text(error.command))
        return EXIT_BAD_INPUT
    except BadInput as error:  # a file it reads that cannot be opened too, an OSError
        note(error)
        return EXIT_BAD_INPUT
    except (UnusableIndex, LibraryError, OSError) as error:
        note(error)
        return EXIT_UNUSABLE
    except ValueError as error:
        note(error)
        return EXIT_BAD_INPUT


def main(argv=None):
    """The command line; returns the exit code. A stop (Ctrl+C, SIGTERM, a
    closed pipe) ends the program as it ends zarv-host: by the signal, after
    the library removed the output it had begun."""
    words = sys.argv[1:] if argv is None else list(argv)
    if threading.current_thread() is not threading.main_thread():
        return run(words)
    kept = {}
    for name in ("SIGINT", "SIGPIPE"):
        number_ = getattr(signal, name, None)
        if number_ is not None:
            kept[number_] = signal.signal(number_, signal.SIG_DFL)
    try:
        return with_output_checked(run(words))
    finally:
        for number_, handler in kept.items():
            signal.signal(number_, handler)


def with_output_checked(code):
    """What the command printed went out, or the run failed: standard output
    is flushed, and a failure (a full disk) is said and ends the run with
    exit code 3, as zarv-host does."""
    try:
        sys.stdout.flush()
    except OSError as error:
        # Nothing more can go to standard output now, nor at the exit.
        sys.stdout = open(os.devnull, "w")
        note("cannot write standard output: %s" % (error.strerror or error))
        return EXIT_UNUSABLE
    return code


if __name__ == "__main__":
    sys.exit(main())
