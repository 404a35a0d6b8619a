#!/usr/bin/env python3
"""A warm zarv.Countries.resolve from Python, through the zarv_station
library: microseconds per call, every call of a list resolved once to warm
the object, then again while timed (the median of the rounds); the calls
are str, as a program has them.

    python3 bench/python_resolve.py [--build DIR] [--calls FILE] [--rounds N]

--build: a build tree (default build/linux) whose libzarv_station.so.1 and
libzarv_dll.so.1 are loaded; --calls: one call a line (default Debian's
MASTER.SCP, else the calls of tests/data/station_calls.txt). Prints one
line for each mode: "snapshot 1.23 us" and "live 1.45 us", and the bare
ctypes call of zarv_countries_resolve beside it ("snapshot-bare 1.02 us":
the export as the package declares it, given the call's bytes and one
zarv_country made beforehand), what no Python face can go below.
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, ".."))
MASTER = "/usr/share/hamradio-files/MASTER.SCP"


def calls_of(path, zarv):
    calls = []
    with open(path, "rb") as f:
        for line in f:
            typed = line.split(b"|")[0].strip()
            if not typed or typed.startswith(b"#"):
                continue
            try:
                calls.append(zarv.call_sign(typed))
            except ValueError:
                pass
    return calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "linux"))
    parser.add_argument("--calls", default=None)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    os.environ["ZARV_STATION_LIBRARY"] = os.path.join(args.build, "station",
                                                      "libzarv_station.so.1")
    sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
    import zarv
    library = os.path.join(args.build, "src", "libzarv_dll.so.1")
    index = os.path.join(SOURCE, "data", "countries.idx")
    source = args.calls or (MASTER if os.path.exists(MASTER) else
                            os.path.join(SOURCE, "tests", "data", "station_calls.txt"))
    calls = calls_of(source, zarv)
    # A short list is repeated, so that each round takes long enough to time.
    calls = calls * max(1, 20000 // max(len(calls), 1))
    from zarv import _station
    encoded = [call.encode(_station.ENCODING, _station.ERRORS) for call in calls]
    for mode in ("snapshot", "live"):
        with zarv.Countries(index, library, mode) as countries:
            resolve = countries.resolve
            bare, handle, out = _station.station().zarv_countries_resolve, countries._handle, \
                _station.Country()
            for call in calls:
                resolve(call)
            rounds, bare_rounds = [], []
            for _ in range(args.rounds):
                started = time.perf_counter()
                for call in calls:
                    resolve(call)
                rounds.append((time.perf_counter() - started) / len(calls))
                started = time.perf_counter()
                for data in encoded:
                    bare(handle, data, out)
                bare_rounds.append((time.perf_counter() - started) / len(calls))
        print("%s %.2f us" % (mode, statistics.median(rounds) * 1e6))
        print("%s-bare %.2f us" % (mode, statistics.median(bare_rounds) * 1e6))


if __name__ == "__main__":
    main()
