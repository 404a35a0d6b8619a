#!/usr/bin/env bash
# Builds the benchmarks and reproduces docs/performance.md: the ratio tables
# (bench/report.py) and the plot docs/lookup-scaling.png (bench/plot_lookup.py).
# Debian's python3 runs the scripts, since the plot needs its matplotlib.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake ninja-build g++ libbenchmark-dev libhamlib-dev libcdb-dev \
    libsqlite3-dev python3 python3-matplotlib hamradio-files
cmake --preset bench >/dev/null
cmake --build --preset bench
/usr/bin/python3 bench/report.py "$@"
/usr/bin/python3 bench/plot_lookup.py
