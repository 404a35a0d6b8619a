"""python3 -m zarv: the bearing and look-up commands of zarv-host.

    python3 -m zarv [--library PATH] bearing LAT1 LON1 LAT2 LON2
    python3 -m zarv [--library PATH] lookup CALL [--index NAME.idx]

Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
cannot be used.
"""
import argparse
import sys

from . import LibraryError, __version__, bearing, load, lookup, sample_index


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
    for name in ("lat1", "lon1", "lat2", "lon2"):
        b.add_argument(name, type=float)
    l = commands.add_parser("lookup", help="look a call sign up in an index")
    l.add_argument("call")
    l.add_argument("--index", help="NAME.idx (default: the sample index)")
    args = parser.parse_args(argv)

    try:
        lib = load(args.library)
    except LibraryError as error:
        print("zarv: %s" % error, file=sys.stderr)
        return 3
    if args.command == "bearing":
        for lat in (args.lat1, args.lat2):
            if not -90 <= lat <= 90:
                print("zarv: latitude %g is outside -90 to 90" % lat, file=sys.stderr)
                return 2
        e, distance, heading, from_terms = bearing(lib, args.lat1, args.lon1, args.lat2, args.lon2)
        print("central angle:      %.9f rad" % e)
        print("distance:           %.3f km (radius 6371 km)" % distance)
        print("bearing:            %.3f degrees" % heading)
        print("bearing from terms: %.3f degrees" % from_terms)
        return 0
    index = args.index or sample_index(lib)
    if index is None:
        print("zarv: no sample index found; name one with --index", file=sys.stderr)
        return 3
    try:
        value = lookup(lib, args.call, index)
    except ValueError as error:
        print("zarv: %s" % error, file=sys.stderr)
        return 3
    print("%s: %s" % (args.call, "not found" if value is None else value))
    return 0 if value is not None else 1


if __name__ == "__main__":
    sys.exit(main())
