#!/usr/bin/env bash
# The main job: build the library and run the demonstration host on the
# sample index.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake ninja-build g++ gcc libgtest-dev
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
build/linux/examples/zarv-demo build/linux/src/libzarv_dll.so examples/data/sample.idx
