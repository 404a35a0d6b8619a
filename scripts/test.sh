#!/usr/bin/env bash
# Every test: builds the library and runs the whole suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake ninja-build g++ gcc libgtest-dev binutils
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
