#!/usr/bin/env python3
"""Runs zarv_bench once and prints the ratio tables of docs/performance.md.

    python3 bench/report.py [BENCH_BINARY] [--repetitions N] [--min-time S]

Every ratio compares two benchmarks of the same run (medians of the
repetitions).
"""
import argparse
import json
import os
import platform
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, ".."))
DEFAULT_BINARY = os.path.join(HERE, "..", "build", "bench", "bench", "zarv_bench")
MASTER = "/usr/share/hamradio-files/MASTER.SCP"


def machine_line():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, Linux %s" % (model, os.cpu_count(), platform.release())


def run(binary, repetitions, min_time):
    out = subprocess.run(
        [binary, "--benchmark_filter=-BM_LookupScaling", "--benchmark_format=json",
         "--benchmark_repetitions=%d" % repetitions, "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=%s" % min_time],
        check=True, capture_output=True).stdout
    # The median of the repetitions; a single run has no aggregates.
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median" or (
                b.get("run_type") == "iteration" and b["run_name"] not in results):
            results[b["run_name"]] = b
    return results


def ns(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def seconds(command, runs, stdin=None):
    """The median wall time of a whole process, start to finish."""
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(command, stdin=stdin() if stdin else None, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def measured(command, stdin_path):
    """(seconds, peak resident memory in MB) of one whole process reading
    stdin_path, its output thrown away. GNU time starts it: a process this
    script forked would count this script's own memory as its peak."""
    with open(stdin_path, "rb") as source:
        done = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + command, stdin=source,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    seconds, kilobytes = done.stderr.decode().strip().splitlines()[-1].split()
    return float(seconds), int(kilobytes) / 1024.0


def growth_section(host, library, most):
    """Lists of calls and logs of growing size through zarv-host: time and peak
    memory of the whole process."""
    calls = master_calls()
    sizes = sorted({n for n in (10000, 100000, 1000000) if n <= most} | {most})
    print()
    print("### Growth: lists and logs of growing size through zarv-host (whole process,"
          " output to /dev/null; targets: 1 000 000 calls <= 1 s, 1 000 000 records <= 3 s"
          " and <= 64 MB)")
    print()
    print("| size | beam - (time) | beam - (peak memory) | adif - (time) | adif - (peak memory) |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            listing = os.path.join(folder, "calls.txt")
            with open(listing, "wb") as f:
                for i in range(n):
                    f.write(calls[i % len(calls)] + b"\n")
            log = os.path.join(folder, "log.adi")
            with open(log, "wb") as f:
                f.write(adif_log(calls, n))
            beam = measured([host, "--library", library, "beam", "-", "--from", "JO62QM"],
                            listing)
            adif = measured([host, "--library", library, "adif", "-", "--from", "JO62QM"], log)
            print("| %d | %.2f s | %.1f MB | %.2f s | %.1f MB |" % (n, beam[0], beam[1], adif[0],
                                                                  adif[1]))
            if n >= 200000 and adif[1] > 64:
                raise SystemExit("adif held %.1f MB for %d records: more than 64 MB" % (adif[1], n))


def cluster_text(calls, count):
    """count lines of a cluster's text as nodes send them: spot lines (some
    ending in a beep, some with a locator), listing lines and, one in fifty,
    a line that is no spot; calls from calls, times rising through the day."""
    rng = random.Random(7)
    frequencies = (b"1840.0", b"3505.0", b"7074.0", b"7150.0", b"10110.0", b"14025.0",
                   b"14074.0", b"14200.0", b"18100.0", b"21074.0", b"24915.0", b"28495.0")
    spotters = (b"W3LPL-#", b"DK9IP-#", b"K1TTT", b"OH6BG", b"EA3CW", b"G4ABC-2", b"JA1ABC")
    lines = []
    for i in range(count):
        minute = i * 1440 // max(count, 1)
        time_of_day = b"%02d%02dZ" % (minute // 60, minute % 60)
        call, frequency = rng.choice(calls), rng.choice(frequencies)
        kind = i % 50
        if kind == 0:
            lines.append(b"To ALL de DL5XYZ: anyone hearing VK on 40?")
        elif kind % 7 == 0:
            lines.append(b"  %9s  %-12s 04-Dec-2023 %s  TNX              <%s>"
                         % (frequency, call, time_of_day, rng.choice(spotters)))
        else:
            lines.append(b"DX de %-9s %8s  %-12s %-30s %s%s"
                         % (rng.choice(spotters) + b":", frequency, call, b"cq cq 599",
                            time_of_day, b" JO40\a\a" if kind % 3 == 0 else b""))
    return b"\r\n".join(lines) + b"\r\n"


def spots_section(host, library, most):
    """A cluster's text of growing size through zarv-host spots (with a station,
    so every spot gets its heading; and as CSV): time and peak memory of the
    whole process."""
    calls = master_calls()
    sizes = sorted({n for n in (10000, 100000, 1000000) if n <= most} | {most})
    print()
    print("### Spots: a cluster's text of growing size through zarv-host spots (whole process,"
          " from a file, output to /dev/null; target: 1 000 000 lines <= 1.5 s, memory flat)")
    print()
    print("| lines | spots --from (time) | spots --from (peak memory) | spots --csv (time) |"
          " spots --csv (peak memory) |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            text = os.path.join(folder, "cluster.txt")
            with open(text, "wb") as f:
                f.write(cluster_text(calls, n))
            base = [host, "--library", library, "spots", "-", "--from", "JO62QM"]
            plain, csv = (measured(base + extra, text) for extra in ([], ["--csv"]))
            print("| %d | %.2f s | %.1f MB | %.2f s | %.1f MB |" % (n, plain[0], plain[1],
                                                                  csv[0], csv[1]))


def long_line_section(host, library, most_mb):
    """One line of growing length (call sign letters, no line end until its
    last byte) through zarv-host: time and peak memory of the whole process,
    which must stay linear and about the longest line read (1 MiB)."""
    sizes = [n for n in (25, 50, 100, 200) if n <= most_mb] or [most_mb]
    print()
    print("### One long line through zarv-host (whole process, output to /dev/null; targets:"
          " time in proportion to the length, peak memory the same for every length)")
    print()
    print("| line | beam - (time) | beam - (peak memory) | spots (time) | spots (peak memory) |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        text = os.path.join(folder, "line.txt")
        for n in sizes:
            with open(text, "wb") as f:
                piece = b"DL1ABC" * (1 << 20)
                left = n * 1000000
                while left > 0:
                    f.write(piece[:left])
                    left -= len(piece)
                f.write(b"\nJA1ABC\n")
            # The median of three runs (by time): a run takes a fraction of a second.
            beam, spots = (sorted(measured([host, "--library", library] + words, text)
                                  for _ in range(3))[1] for words in (["beam", "-"], ["spots"]))
            print("| %d MB | %.2f s | %.1f MB | %.2f s | %.1f MB |" % (n, beam[0], beam[1],
                                                                     spots[0], spots[1]))


def decoder_lines(calls, count):
    """The decoder's console lines: CQs with a grid, directed messages with a grid, a report
    and a sign-off, their calls from the list."""
    grids = [b"JO62", b"FN42", b"PM95", b"GD18", b"EM47", b"KP20", b"QF22", b"IO91"]
    lines = []
    for i in range(count):
        call, other, grid = calls[i % len(calls)], calls[(i * 7 + 3) % len(calls)], grids[i % 8]
        message = [b"CQ " + call + b" " + grid, other + b" " + call + b" " + grid,
                   other + b" " + call + b" -%02d" % (i % 20), other + b" " + call + b" RR73"][i % 4]
        lines.append(b"%06d %3d %4.1f %4d ~  %-37s\n" % (i % 240000, -(i % 24), (i % 10) / 10,
                                                        200 + i % 2800, message))
    return b"".join(lines)


def decodes_section(host, library, most):
    """FT8 decoder lines of growing number through zarv-host decodes: time and peak memory
    of the whole process, the memory the same for every number."""
    calls = master_calls()
    sizes = sorted({n for n in (100000, 1000000) if n <= most} | {most})
    print()
    print("### FT8 decodes through zarv-host decodes --from (whole process, output to /dev/null;"
          " target: 1 000 000 lines <= 1.5 s, memory flat)")
    print()
    print("| lines | time | peak memory |")
    print("|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            text = os.path.join(folder, "jt9.txt")
            with open(text, "wb") as f:
                f.write(decoder_lines(calls, n))
            # The median of three runs (by time).
            seconds_taken, peak = sorted(measured([host, "--library", library, "decodes", "-",
                                                   "--from", "JO62QM"], text)
                                         for _ in range(3))[1]
            print("| %d | %.2f s | %.1f MB |" % (n, seconds_taken, peak))


def master_calls():
    with open(MASTER, "rb") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith(b"#")]


def adif_log(calls, count):
    """A log of `count` contacts as a logging program writes it: a header, CR
    LF line ends, a grid square on every other record."""
    rng = random.Random(23)
    out = [b"Written for the benchmark\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:5>bench<EOH>\r\n"]
    for n in range(count):
        call = rng.choice(calls)
        fields = [b"<CALL:%d>%s" % (len(call), call), b"<QSO_DATE:8>20261201",
                  b"<TIME_ON:4>%04d" % (n % 2400), b"<BAND:3>20m", b"<MODE:2>CW",
                  b"<RST_SENT:3>599", b"<RST_RCVD:3>599"]
        if n % 2:
            grid = b"%c%c%d%d" % (65 + rng.randrange(18), 65 + rng.randrange(18),
                                  rng.randrange(10), rng.randrange(10))
            fields.append(b"<GRIDSQUARE:4>" + grid)
        out.append(b" ".join(fields) + b" <EOR>\r\n")
    return b"".join(out)


def station_section(r, t, build):
    """The look-up object of zarv_station: kept and warm, at its start, against
    the in-memory reference, SQLite and tinycdb, and whole runs of zarv-host."""
    host = os.path.join(build, "bin", "zarv-host")
    library = os.path.join(build, "src", "libzarv_dll.so.1")
    print()
    print("### zarv_station's look-up object (ns per call unless named; every call of"
          " MASTER.SCP for countries)")
    print()
    reference, snapshot, live = (t("BM_CountriesReference"), t("BM_CountriesWarm/snapshot"),
                                 t("BM_CountriesWarm/live"))
    floor, c_face = t("BM_CountriesFloor"), t("BM_CountriesWarmC/snapshot")
    stat = t("BM_Stat/countries")
    both = t("BM_StatThenSnapshot")
    start = r["BM_CountriesStart"]
    print("| what | time | target | ratio |")
    print("|---|---|---|---|")
    print("| country, in-memory reference (hash maps from cty.dat, the same rules and answers:"
          " `zarv_bench --check-reference`) | %.0f ns | | |" % reference)
    print("| country, the floor (the same rules over flat hash tables of packed keys) | %.0f ns"
          " | | |" % floor)
    print("| country, snapshot, warm | %.0f ns | <= 1.2 x floor | %.2f (%.2f of the reference)"
          " |" % (snapshot, snapshot / floor, snapshot / reference))
    print("| country, snapshot, warm, through the C face (`zarv_countries_resolve`) | %.0f ns"
          " | <= 1.2 x floor | %.2f |" % (c_face, c_face / floor))
    print("| one stat() of the country index | %.0f ns | | |" % stat)
    print("| a stat() and a snapshot resolution, one after the other | %.0f ns | | |" % both)
    print("| country, live, warm | %.0f ns | <= snapshot + one stat | %.2f of the two measured"
          " together, %.2f of their sum |" % (live, live / both, live / (snapshot + stat)))
    print("| country, a new object's first resolution (%.1f key reads) | %.1f us | | |"
          % (start["key_reads"], ns(start) / 1e3))
    lookup_live = t("BM_IndexWarm/live/50000")
    sqlite = t("BM_LookupSqlite/kept_open/50000")
    print("| key in 50 000, live, warm | %.0f ns | faster than SQLite kept open | %.3f of"
          " SQLite's |" % (lookup_live, lookup_live / sqlite))
    print("| key in 50 000, snapshot, warm | %.0f ns | | |" % t("BM_IndexWarm/snapshot/50000"))
    print("| key in 50 000, SQLite kept open | %.0f ns | | |" % sqlite)
    print("| key in 50 000, tinycdb kept open | %.0f ns | | |"
          % t("BM_LookupCdb/kept_open/50000"))
    print("| key in 50 000, a new object each look-up (%.1f key reads) | %.1f us | | |"
          % (r["BM_Lookup/50000"]["key_reads"], t("BM_Lookup/50000") / 1e3))
    if not (os.path.exists(host) and os.path.exists(MASTER)):
        print()
        print("(no zarv-host or MASTER.SCP: the whole runs are left out)")
        return
    calls = master_calls()
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "log.adi")
        with open(log, "wb") as f:
            f.write(adif_log(calls, 5000))
        one = seconds([host, "--library", library, "beam", "DL1ABC", "--from", "JO62QM"], 21)
        every = seconds([host, "--library", library, "beam", "-", "--from", "JO62QM"], 3,
                        stdin=lambda: open(MASTER, "rb"))
        adif = seconds([host, "--library", library, "adif", log, "--from", "JO62QM"], 5)
        # A cluster's text from a file (spots answers from a live handle) and a
        # list of the same calls (beam - answers from a snapshot).
        spot_calls = [calls[i % len(calls)] for i in range(200000)]
        listing, cluster = os.path.join(folder, "calls.txt"), os.path.join(folder, "spots.txt")
        with open(listing, "wb") as f:
            f.write(b"".join(call + b"\n" for call in spot_calls))
        with open(cluster, "wb") as f:
            f.write(b"".join(b"DX de W3LPL:     14025.0  %-12s cq cq%s0912Z\n" % (call, b" " * 26)
                             for call in spot_calls))
        spots = seconds([host, "--library", library, "spots", cluster, "--from", "JO62QM"], 3)
        beam_same = seconds([host, "--library", library, "beam", listing, "--from", "JO62QM"], 3)
    print("| zarv-host beam DL1ABC, a process start to finish | %.1f ms | no slower than before"
          " | |" % (one * 1e3))
    print("| zarv-host beam - with every call of MASTER.SCP (%d) | %.2f s | <= 2 s | %.2f |"
          % (len(calls), every, every / 2))
    print("| zarv-host adif, a log of 5000 contacts | %.2f s | <= 1 s | %.2f |" % (adif, adif))
    print("| zarv-host spots, 200 000 spot lines from a file (live) | %.2f s | about beam - over"
          " the same calls (%.2f s) | %.2f |" % (spots, beam_same, spots / beam_same))
    # The Python package over the same library: bench/python_resolve.py.
    out = subprocess.run([sys.executable, os.path.join(HERE, "python_resolve.py"), "--build",
                          build, "--calls", MASTER], capture_output=True, text=True,
                         check=True).stdout
    python = dict(line.split()[:2] for line in out.splitlines())
    # Live, the library's own stat() of the index comes on top: the target is
    # the library's live look-up and what the Python face adds in snapshot.
    snapshot_py, live_py = float(python["snapshot"]), float(python["live"])
    bare_py = float(python["snapshot-bare"])
    print("| Python, the bare ctypes call of zarv_countries_resolve, snapshot, warm | %.2f us"
          " | | |" % bare_py)
    print("| Python zarv.Countries.resolve, snapshot, warm | %.2f us | <= 1.2 x the bare call"
          " | %.2f |" % (snapshot_py, snapshot_py / bare_py))
    print("| Python zarv.Countries.resolve, live, warm | %.2f us | <= country, live + 1.5 us"
          " | %.2f |" % (live_py, live_py / (live / 1e3 + 1.5)))


def faces_section(binary, repetitions, min_time):
    """The station through its faces: a warm resolution through the C face and
    the C++ face, and one snapshot handle shared by threads against a handle
    for each thread."""
    faces = os.path.join(os.path.dirname(binary), "zarv_station_bench")
    r = run(faces, repetitions, min_time)
    print()
    print("### The station through its faces (a warm snapshot, every call of MASTER.SCP)")
    print()
    print("| face | ns per resolution |")
    print("|---|---|")
    print("| C, `zarv_countries_resolve` | %.0f |" % ns(r["BM_ResolveC"]))
    print("| C++, `zarv::station::countries::resolve` | %.0f |" % ns(r["BM_ResolveCxx"]))
    print()
    print("Threads resolving (resolutions per second; shared / own target >= 0.6 at 8):")
    print()
    print("| threads | one handle shared | a handle each | shared / own |")
    print("|---|---|---|---|")
    rate = lambda kind, n: r["BM_ResolveThreads/%s/real_time/threads:%d" % (kind, n)][
        "items_per_second"]
    for n in (1, 2, 4, 8):
        print("| %d | %.3g | %.3g | %.2f |" % (n, rate("shared", n), rate("own", n),
                                              rate("shared", n) / rate("own", n)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=DEFAULT_BINARY)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", default="0.3")
    parser.add_argument("--growth-max", type=int, default=1000000,
                        help="the largest list and log of the growth table")
    parser.add_argument("--long-line-max", type=int, default=200,
                        help="the longest line of the long-line table, in MB")
    args = parser.parse_args()
    r = run(args.binary, args.repetitions, args.min_time)
    t = lambda name: ns(r[name])

    print("Machine: " + machine_line())
    print()
    print("### File operations (ns per call; target: library/floor <= 1.10, stdio/library >= 1.5)")
    print()
    print("| operation | library | floor | stdio | library / floor | stdio / library |")
    print("|---|---|---|---|---|---|")
    for op in ("Header", "KeyRead", "DataRead"):
        lib, floor, stdio = (t("BM_%s/%s" % (op, k)) for k in ("library", "floor", "stdio"))
        print("| %s | %.0f | %.0f | %.0f | %.3f | %.2f |" % (op, lib, floor, stdio, lib / floor,
                                                             stdio / lib))
    print()
    print("### Geometry (ns per call; target: library / inline <= 1.15)")
    print()
    print("| export | library | inline | inline + guard | library / inline | guard / inline |")
    print("|---|---|---|---|---|---|")
    for op, name in (("Ewinkel", "uo_anglecf_ewinkel"), ("Angle", "uo_anglecf_angle"),
                     ("R", "uo_anglecf_r"), ("AngleFromTerms", "zarv_dllcf_angle")):
        lib, floor, guarded = (t("BM_%s/%s" % (op, k))
                               for k in ("library", "inline", "inline_guarded"))
        print("| `%s` | %.1f | %.1f | %.1f | %.3f | %.3f |" % (name, lib, floor, guarded,
                                                              lib / floor, guarded / floor))
    print()
    print("The guard alone: one read of the SSE control register costs %.1f ns here; saving and"
          " restoring the whole environment around `uo_anglecf_ewinkel`'s formula costs %.1f ns,"
          " %.1f times the formula (%.1f ns)." % (
              t("BM_ReadControlRegister"), t("BM_Ewinkel/inline_full_restore"),
              t("BM_Ewinkel/inline_full_restore") / t("BM_Ewinkel/inline"),
              t("BM_Ewinkel/inline")))
    lib, hamlib = t("BM_Route/library"), t("BM_Route/hamlib")
    print()
    print("Distance and 0..360 bearing for one pair: three exports %.1f ns, Hamlib qrb() %.1f ns;"
          " qrb / library = %.2f." % (lib, hamlib, hamlib / lib))
    print()
    print("### Threads on one object (throughput at N threads / (N x one thread); target >= 0.8)")
    print()
    print("| threads | uo_anglecf_ewinkel calls/s | ratio | key reads/s | ratio"
          " | floor reads/s (open, pread, close) | ratio |")
    print("|---|---|---|---|---|---|---|")
    rate = lambda name, n: r["%s/real_time/threads:%d" % (name, n)]["items_per_second"]
    columns = ("BM_Ewinkel/threads", "BM_KeyRead/threads", "BM_KeyRead/floor_threads")
    for n in (1, 2, 4, 8):
        cells = []
        for name in columns:
            cells.append("%.3g | %.2f" % (rate(name, n), rate(name, n) / (n * rate(name, 1))))
        print("| %d | %s |" % (n, " | ".join(cells)))
    print()
    print("### Key reads: threads against processes, one file against a file each"
          " (throughput at N / (N x one); the same ratio as above)")
    print()
    print("| N | threads, one file | threads, own files | processes, one file"
          " | processes, own files |")
    print("|---|---|---|---|---|")
    process_rate = lambda kind, n: r["BM_KeyReadProcesses/%s/%d/real_time" % (kind, n)][
        "items_per_second"]
    for n in (1, 2, 4, 8):
        cells = [rate("BM_KeyRead/threads", n) / (n * rate("BM_KeyRead/threads", 1)),
                 rate("BM_KeyReadOwnFile", n) / (n * rate("BM_KeyReadOwnFile", 1)),
                 process_rate("one_file", n) / (n * process_rate("one_file", 1)),
                 process_rate("own_files", n) / (n * process_rate("own_files", 1))]
        print("| %d | %s |" % (n, " | ".join("%.2f" % c for c in cells)))
    print()
    print("### Call-sign look-up in 50 000 keys")
    print()
    print("| how | look-ups/s | time (us) | zarv_dll's time / its time |")
    print("|---|---|---|---|")
    lib = t("BM_Lookup/50000")
    rows = [("zarv_dll: held files, header, binary search, value (%.1f key reads)"
             % r["BM_Lookup/50000"]["key_reads"], lib),
            ("tinycdb: open, find, read, close", t("BM_LookupCdb/open_per_lookup/50000")),
            ("SQLite, opened per look-up", t("BM_LookupSqlite/open_per_lookup/50000")),
            ("SQLite, connection kept open", t("BM_LookupSqlite/kept_open/50000"))]
    for name, value in rows:
        print("| %s | %.0f | %.1f | %.2f |" % (name, 1e9 / value, value / 1e3, lib / value))
    print()
    print("### Call sign to country (zarv-host beam), every call of Debian's MASTER.SCP")
    print()
    c = r["BM_CountryOfEveryMasterCall/iterations:1"]
    print("One-shot, a new look-up object for each call: %d calls, %d with a country, in %.2f s"
          " (%.1f us a call): key reads per call at most %d, mean %.2f."
          % (c["calls"], c["found"], ns(c) / 1e9, ns(c) / 1e3 / c["calls"],
             c["key_reads_most"], c["key_reads_mean"]))
    station_section(r, t, os.path.normpath(os.path.join(os.path.dirname(args.binary), "..")))
    faces_section(args.binary, args.repetitions, args.min_time)
    build = os.path.normpath(os.path.join(os.path.dirname(args.binary), ".."))
    host = os.path.join(build, "bin", "zarv-host")
    if os.path.exists(host) and os.path.exists(MASTER):
        growth_section(host, os.path.join(build, "src", "libzarv_dll.so.1"), args.growth_max)
        decodes_section(host, os.path.join(build, "src", "libzarv_dll.so.1"), args.growth_max)
        spots_section(host, os.path.join(build, "src", "libzarv_dll.so.1"), args.growth_max)
    if os.path.exists(host):
        long_line_section(host, os.path.join(build, "src", "libzarv_dll.so.1"),
                          args.long_line_max)


if __name__ == "__main__":
    main()
