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
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "build", "bench", "bench", "zarv_bench")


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=DEFAULT_BINARY)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", default="0.3")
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
    rows = [("zarv_dll: header, binary search, value (%.1f key reads)"
             % r["BM_Lookup/50000"]["key_reads"], lib),
            ("tinycdb: open, find, read, close", t("BM_LookupCdb/50000")),
            ("SQLite, opened per look-up", t("BM_LookupSqlite/open_per_lookup/50000")),
            ("SQLite, connection kept open", t("BM_LookupSqlite/kept_open/50000"))]
    for name, value in rows:
        print("| %s | %.0f | %.1f | %.2f |" % (name, 1e9 / value, value / 1e3, lib / value))
    print()
    print("### Call sign to country (zarv-host beam), every call of Debian's MASTER.SCP")
    print()
    c = r["BM_CountryOfEveryMasterCall/iterations:1"]
    print("%d calls, %d with a country, in %.2f s (%.1f us a call): key reads per call at most"
          " %d, mean %.2f." % (c["calls"], c["found"], ns(c) / 1e9, ns(c) / 1e3 / c["calls"],
                               c["key_reads_most"], c["key_reads_mean"]))


if __name__ == "__main__":
    main()
