"""python3 -m zarv: the bearing and look-up commands of zarv-host, with its
checks, messages and exit codes.

    python3 -m zarv [--library PATH] bearing LAT1 LON1 LAT2 LON2 [--radius KM]
    python3 -m zarv [--library PATH] lookup CALL [--index NAME.idx]

Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
cannot be used.
"""
import argparse
import math
import os
import re
import sys

from . import LibraryError, UnusableIndex, __version__, bearing, load, lookup, sample_index
from .index import upper_case

EXIT_NOT_FOUND, EXIT_BAD_INPUT, EXIT_UNUSABLE = 1, 2, 3

# A number as zarv-host takes one: decimal, perhaps with an exponent.
_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")


class BadValue(ValueError):
    """A value on the command line that is not what it must be."""


def number(text, what):
    value = float(text) if _NUMBER.match(text) else math.nan
    if not math.isfinite(value):
        raise BadValue("%s '%s' is not a number" % (what, text))
    return value


def latitude(text, what):
    value = number(text, what)
    if not -90 <= value <= 90:
        raise BadValue("%s %s is outside -90 to 90" % (what, text))
    return value


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="zarv", description="Great-circle bearings and call-sign look-ups through the"
        " zarv_dll library.", epilog="The library: --library, else ZARV_DLL_LIBRARY, else"
        " beside the package, else the system's loader. Exit codes: 0 done, 1 not found,"
        " 2 bad input, 3 an index or library that cannot be used.")
    parser.add_argument("--version", action="version", version="zarv %s" % __version__)
    parser.add_argument("--library", help="the library to load")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    b = commands.add_parser("bearing", help="distance and bearing between two points")
    for name in ("LAT1", "LON1", "LAT2", "LON2"):
        b.add_argument(name)
    b.add_argument("--radius", default="6371", help="the sphere's radius in km (6371)")
    l = commands.add_parser("lookup", help="look a call sign up in an index")
    l.add_argument("call")
    l.add_argument("--index", help="NAME.idx (default: the sample index)")
    args = parser.parse_args(argv)

    try:
        if args.command == "bearing":
            points = (latitude(args.LAT1, "LAT1"), number(args.LON1, "LON1"),
                      latitude(args.LAT2, "LAT2"), number(args.LON2, "LON2"))
            radius = number(args.radius, "radius")
            if radius <= 0:
                raise BadValue("the radius must be above 0")
        lib = load(args.library)
        if args.command == "bearing":
            e, distance, heading, from_terms = bearing(lib, *points, radius=radius)
            print("central angle:      %.9f rad" % e)
            print("distance:           %.3f km (radius %s km)" % (distance, "%g" % radius))
            print("bearing:            %.3f degrees" % heading)
            print("bearing from terms: %.3f degrees" % from_terms)
            return 0
        index = args.index or sample_index(lib)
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
    # The bytes as they stand, as zarv-host prints them, whatever the locale.
    answer = b"not found" if value is None else value.encode("latin-1")
    sys.stdout.flush()
    sys.stdout.buffer.write(os.fsencode(call) + b": " + answer + b"\n")
    return 0 if value is not None else EXIT_NOT_FOUND


if __name__ == "__main__":
    sys.exit(main())
