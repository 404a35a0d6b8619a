#!/usr/bin/env python3
"""Plots look-up cost against index size (1 000 to 1 000 000 keys): time per
look-up and key reads per look-up, from one run of zarv_bench.

    python3 bench/plot_lookup.py [BENCH_BINARY] [--out docs/lookup-scaling.png]

Needs matplotlib (Debian: python3-matplotlib).
"""
import argparse
import json
import os
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?",
                        default=os.path.join(HERE, "..", "build", "bench", "bench", "zarv_bench"))
    parser.add_argument("--out", default=os.path.join(HERE, "..", "docs", "lookup-scaling.png"))
    args = parser.parse_args()
    out = subprocess.run([args.binary, "--benchmark_filter=BM_LookupScaling",
                          "--benchmark_format=json", "--benchmark_min_time=0.5"],
                         check=True, capture_output=True).stdout
    rows = []
    for b in json.loads(out)["benchmarks"]:
        keys = int(b["name"].split("/")[1])
        scale = {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
        rows.append((keys, b["real_time"] * scale, b["key_reads"]))
    rows.sort()
    keys, micros, reads = zip(*rows)
    for row in rows:
        print("%8d keys: %6.1f us per look-up, %5.2f key reads" % row)

    fig, left = plt.subplots(figsize=(7, 4.2), dpi=110)
    left.set_xscale("log")
    left.plot(keys, micros, "o-", color="tab:blue", label="time per look-up")
    left.set_xlabel("keys in the index")
    left.set_ylabel("microseconds per look-up", color="tab:blue")
    left.set_ylim(bottom=0)
    right = left.twinx()
    right.plot(keys, reads, "s--", color="tab:orange", label="key reads per look-up")
    right.set_ylabel("key reads per look-up (mean)", color="tab:orange")
    right.set_ylim(bottom=0)
    left.set_title("zarv_dll: one call-sign look-up against index size")
    left.grid(True, which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(args.out)
    print("wrote " + args.out)


if __name__ == "__main__":
    main()
