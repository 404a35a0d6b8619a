#!/usr/bin/env bash
# Every test. Installs what is missing (Debian packages), then runs each leg:
#   linux    the shared library and its test suite (ctest), and the installed
#            tree used by a CMake project, a pkg-config line, zarv-host and
#            the Python package
#   windows  the 32-bit and 64-bit DLLs: their export and import tables, and
#            the 64-bit DLL under Wine with real message boxes
#   sanitize the whole suite under AddressSanitizer with UndefinedBehavior-
#            Sanitizer, and the threaded tests under ThreadSanitizer (clang)
#   fuzz     each libFuzzer target for ZARV_FUZZ_SECONDS (default 60)
#   bench    the benchmarks built and run once briefly through their report
#            script, so that they cannot rot (the figures: docs/performance.md)
# With no argument every leg runs; name legs to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
legs=("$@")
((${#legs[@]})) || legs=(linux windows sanitize fuzz bench)

# Configures, builds and tests each preset named.
presets() {
    for preset in "$@"; do
        cmake --preset "$preset"
        cmake --build --preset "$preset"
        ctest --preset "$preset"
    done
}

for leg in "${legs[@]}"; do
    echo "=== $leg"
    case $leg in
        linux)
            bash scripts/install-deps.sh cmake ninja-build g++ gcc libgtest-dev binutils \
                python3 hamradio-files pkg-config python3-venv python3-setuptools python3-wheel
            presets linux
            ;;
        windows)
            bash scripts/install-deps.sh cmake ninja-build g++-mingw-w64-i686 \
                g++-mingw-w64-x86-64 wine64 xvfb xauth
            presets win32 win64
            ;;
        sanitize)
            bash scripts/install-deps.sh cmake ninja-build clang libclang-rt-14-dev \
                libgtest-dev binutils python3 hamradio-files
            presets asan tsan
            ;;
        fuzz)
            bash scripts/install-deps.sh cmake ninja-build clang libclang-rt-14-dev
            bash scripts/fuzz.sh "${ZARV_FUZZ_SECONDS:-60}"
            ;;
        bench)
            bash scripts/install-deps.sh cmake ninja-build g++ libbenchmark-dev libhamlib-dev \
                libcdb-dev libsqlite3-dev python3
            cmake --preset bench
            cmake --build --preset bench
            python3 bench/report.py --repetitions 1 --min-time 0.01
            ;;
        *)
            echo "unknown leg '$leg' (linux, windows, sanitize, fuzz, bench)" >&2
            exit 2
            ;;
    esac
done

echo "=== every leg passed: ${legs[*]}"
