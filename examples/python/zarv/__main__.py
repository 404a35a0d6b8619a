"""python3 -m zarv: the bearing, beam, locator and look-up commands of
zarv-host, with its checks, messages, output and exit codes.

    python3 -m zarv [--library PATH] bearing LAT1 LON1 LAT2 LON2 [--radius KM]
    python3 -m zarv [--library PATH] beam CALL [--from LOCATOR|LAT,LON] [--radius KM]
                                              [--countries NAME.idx]
    python3 -m zarv locator LAT,LON|LOCATOR... [--precision 4|6|8]
    python3 -m zarv [--library PATH] lookup CALL [--index NAME.idx]

Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
cannot be used.
"""
import argparse
import os
import sys

from . import (LibraryError, UnusableIndex, __version__, bearing, beam, countries_index,
               country_file_release, load, locator, lookup, sample_index, station)
from .countries import call_sign, utc_text
from .index import quoted, upper_case
from .values import number as _number

EXIT_NOT_FOUND, EXIT_BAD_INPUT, EXIT_UNUSABLE = 1, 2, 3


class BadValue(ValueError):
    """A value on the command line that is not what it must be."""


def number(text, what):
    value = _number(text)
    if value is None:
        raise BadValue("%s '%s' is not a number" % (what, text))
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


def radius_of(args):
    radius = number(args.radius, "radius")
    if radius <= 0:
        raise BadValue("the radius must be above 0")
    return radius


def degrees(value):
    """A bearing with one decimal, 0.0 to 359.9."""
    text = "%.1f" % value
    return "0.0" if text == "360.0" else text


def write(data):
    """Bytes as they stand, as zarv-host prints them, whatever the locale."""
    sys.stdout.flush()
    sys.stdout.buffer.write(data)


def dxcc_text(c):
    """'248 Italy (I)': the DXCC entity a country counts for, '-' for its number
    where the index holds none."""
    number = "-" if c.dxcc is None else "%d" % c.dxcc
    if c.dxcc_prefix is None:
        return number + " unknown"
    return "%s %s (%s)" % (number, c.dxcc_name, c.dxcc_prefix)


def beam_command(args):
    typed = os.fsencode(args.call)
    call = call_sign(typed)
    try:
        start = station(args.__dict__["from"]) if args.__dict__["from"] is not None else None
        radius = radius_of(args)
    except ValueError as error:
        raise BadValue(str(error)) from None
    if call is None:
        raise BadValue("'%s' is not a call sign: letters, digits and '/'" % quoted(typed))
    lib = load(args.library)
    index = _index_named(args.countries) or countries_index(lib)
    if index is None:
        raise UnusableIndex("no country index beside the library or in the sources;"
                            " name one with --countries")
    result = beam(call, start[1:] if start else None, lib=lib, countries=index,
                  radius=radius)
    if result.country is None:
        write(call + b": " + {"maritime": b"maritime mobile, no country",
                              "aeronautical": b"aeronautical mobile, no country"}.get(
                                  result.status, b"no country") + b"\n")
        return EXIT_NOT_FOUND
    c = result.country
    lines = ["%s: %s (%s), %s, CQ %d, ITU %d" % (call.decode("latin-1"), c.name, c.primary,
                                                 c.continent, c.cq_zone, c.itu_zone),
             "dxcc: %s, %s" % (dxcc_text(c), utc_text(c.utc_offset)),
             "position: %.2f,%.2f (%s)" % (c.latitude, c.longitude, result.locator)]
    if result.short_path is not None:
        lines.append("short path: %s degrees, %.0f km" % (degrees(result.short_path.bearing),
                                                         result.short_path.distance))
        lines.append("long path: %s degrees, %.0f km" % (degrees(result.long_path.bearing),
                                                        result.long_path.distance))
    # The country file's bytes as they stand, as zarv-host prints them.
    write(("\n".join(lines) + "\n").encode("latin-1"))
    return 0


def version_text(library, countries):
    """The package's version and the release of the country file that answers."""
    try:
        lib = load(library)
        index = _index_named(countries) or countries_index(lib)
        release = country_file_release(lib, index)
        answers = ("release " + release if release else "release not named") + ", " + index
    except (LibraryError, UnusableIndex) as error:
        answers = "none: %s" % error
    return "zarv %s\ncountry file: %s\n" % (__version__, answers)


def locator_command(args):
    if args.precision not in ("4", "6", "8"):
        raise BadValue("--precision '%s' is not 4, 6 or 8" % quoted(os.fsencode(args.precision)))
    lines = []
    for text in args.where:
        try:
            if "," in text:
                lines.append("%s: %s" % (text, locator(text, int(args.precision))))
            else:
                lines.append("%s: %.6f,%.6f" % ((text.upper(),) + locator(text)))
        except ValueError as error:
            raise BadValue(str(error)) from None
    write(os.fsencode("".join(line + "\n" for line in lines)))
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="zarv", description="Great-circle bearings and call-sign look-ups through the"
        " zarv_dll library.", epilog="The library: --library, else ZARV_DLL_LIBRARY, else"
        " beside the package, else the system's loader. Exit codes: 0 done, 1 not found,"
        " 2 bad input, 3 an index or library that cannot be used.")
    parser.add_argument("--version", action="store_true", help="the version, and the release"
                        " of the country file that answers")
    parser.add_argument("--library", help="the library to load")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    b = commands.add_parser("bearing", help="distance and bearing between two points")
    for name in ("LAT1", "LON1", "LAT2", "LON2"):
        b.add_argument(name)
    b.add_argument("--radius", default="6371", help="the sphere's radius in km (6371)")
    be = commands.add_parser("beam", help="the country of a call sign, and the short and long"
                             " path to it")
    be.add_argument("call")
    be.add_argument("--from", help="the station: a locator of 4, 6 or 8 characters, or LAT,LON")
    be.add_argument("--radius", default="6371", help="the sphere's radius in km (6371)")
    be.add_argument("--countries", help="the country index (default: the installed one)")
    lo = commands.add_parser("locator", help="Maidenhead locators both ways")
    lo.add_argument("where", nargs="+", metavar="LAT,LON|LOCATOR")
    lo.add_argument("--precision", default="6", help="characters of a locator: 4, 6 or 8")
    l = commands.add_parser("lookup", help="look a call sign up in an index")
    l.add_argument("call")
    l.add_argument("--index", help="NAME.idx (default: the sample index)")
    words = sys.argv[1:] if argv is None else list(argv)
    # --version anywhere on the line, as zarv-host takes it, with the
    # --library and --countries it names.
    if "--version" in words and not {"-h", "--help"} & set(words):
        given = {word: words[i + 1] for i, word in enumerate(words[:-1])
                 if word in ("--library", "--countries")}
        write(version_text(given.get("--library"), given.get("--countries")).encode())
        return 0
    args = parser.parse_args(words)

    try:
        if args.command == "beam":
            return beam_command(args)
        if args.command == "locator":
            return locator_command(args)
        if args.command == "bearing":
            points = (latitude(args.LAT1, "LAT1"), number(args.LON1, "LON1"),
                      latitude(args.LAT2, "LAT2"), number(args.LON2, "LON2"))
            radius = radius_of(args)
        lib = load(args.library)
        if args.command == "bearing":
            e, distance, heading, from_terms = bearing(lib, *points, radius=radius)
            print("central angle:      %.9f rad" % e)
            print("distance:           %.3f km (radius %s km)" % (distance, "%g" % radius))
            print("bearing:            %.3f degrees" % heading)
            print("bearing from terms: %.3f degrees" % from_terms)
            return 0
        index = _index_named(args.index) or sample_index(lib)
        if index is None:
            raise UnusableIndex("no sample index beside the library or in the sources;"
                                " name one with --index")
        call = upper_case(args.call)
        value = lookup(lib, call, index)
    except BadValue as error:
        print("zarv: %s" % error, file=sys.stderr)
        return EXIT_BAD_INPUT
    except (LibraryError, UnusableIndex) as error:
        print("zarv: %s" % error, file=sys.stderr)
        return EXIT_UNUSABLE
    write(os.fsencode(call) + b": " +
          (b"not found" if value is None else value.encode("latin-1")) + b"\n")
    return 0 if value is not None else EXIT_NOT_FOUND


if __name__ == "__main__":
    sys.exit(main())
