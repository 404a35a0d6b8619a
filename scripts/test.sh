#!/usr/bin/env bash
# Every test. Installs what is missing (Debian packages), then runs each leg:
#   linux    the shared library and its test suite (ctest), and the installed
#            tree used by a CMake project, a pkg-config line, zarv-host and
#            the Python package; the C# and Pascal examples against zarv-host
#   windows  the 32-bit and 64-bit DLLs: their export and import tables, the
#            DLL's tests under Wine with real message boxes, hosts linked at
#            build time through the MinGW and the MSVC import library, the
#            release archives unpacked and used, and a table of export calls
#            in both DLLs set beside the x86-64 Linux library's (32-bit Wine
#            runs natively where the kernel runs 32-bit programs, elsewhere
#            under qemu-i386; a line says which)
#   arm      the library and its test suite cross-built for aarch64 and armhf
#            and run under qemu-user, and their release archives unpacked and
#            run
#   i386     the same for 32-bit x86 Linux under qemu-i386: the 32-bit x86
#            code (SSE2 arithmetic, the x87 guard, the realigned stack) runs
#            on every machine, also where the kernel runs no 32-bit programs
#   sanitize the whole suite under AddressSanitizer with UndefinedBehavior-
#            Sanitizer, and the threaded tests under ThreadSanitizer (clang)
#   fuzz     each libFuzzer target for ZARV_FUZZ_SECONDS (default 60)
#   bench    the benchmarks built, the in-memory resolvers they measure
#            against checked to answer every call of MASTER.SCP as the
#            library does, and the benchmarks run once briefly through their
#            report script, so that they cannot rot (docs/performance.md)
# With no argument every leg runs; name legs to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
legs=("$@")
((${#legs[@]})) || legs=(linux windows arm i386 sanitize fuzz bench)

# As many tests at once as there are cores: most suites are one process on
# one core (Python, a program under qemu), and some mostly wait, so one at a
# time leaves cores idle. Each test works in a folder of its own.
# (The Windows tests run one at a time: the runs under Wine share a prefix
# and a display that they would race to make.)
test_jobs=$(nproc)

# Configures, builds and tests each preset named.
presets() {
    for preset in "$@"; do
        cmake --preset "$preset"
        cmake --build --preset "$preset"
        ctest --preset "$preset" --parallel "$test_jobs"
    done
}

# How 32-bit Windows programs run here: natively under Wine where this
# machine's kernel runs 32-bit programs, otherwise under qemu-i386
# (tests/windows/wine32-qemu.sh). Says which in one line, and why; exports
# ZARV_WINE32 for tests/windows/wine-run.sh.
how_32_bit_runs() {
    local out status=0
    out=$(/usr/lib/wine/wine --version 2>&1) || status=$?
    if ((status == 0)); then
        export ZARV_WINE32=native
        echo "=== windows: the 32-bit DLL runs natively under Wine ($out)"
        return
    fi
    if [[ $out != *"Exec format error"* ]]; then
        echo "Wine's 32-bit loader fails: $out" >&2
        exit 1
    fi
    export ZARV_WINE32=qemu
    echo "=== windows: the 32-bit DLL runs under Wine in qemu-i386" \
         "($(qemu-i386 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')): this machine's kernel" \
         "runs no 32-bit programs ($(dmesg 2>/dev/null | grep -m1 -o '32-bit emulation disabled.*' ||
         echo 'Exec format error'))"
}

# Both DLLs: their tables, the DLL's tests and the link-time hosts under
# Wine, the release archives unpacked and used, then the table of export
# calls in both against the x86-64 Linux library.
windows_leg() {
    local bits
    how_32_bit_runs
    for bits in 32 64; do
        cmake --preset "win$bits"
        cmake --build --preset "win$bits"
        ctest --preset "win$bits"
        cmake --build --preset "win$bits" --target package
        bash tests/windows/check_archive.sh "build/win$bits/zarv_dll-$version-win$bits.zip" \
            "$bits" "build/win$bits"
    done
    bash tests/windows/check_export_table.sh build/export-table build/win32 build/win64
}

version=$(sed -n 's/^project(zarv_dll VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

for leg in "${legs[@]}"; do
    echo "=== $leg"
    case $leg in
        linux)
            bash scripts/install-deps.sh cmake ninja-build g++ gcc libgtest-dev binutils \
                python3 hamradio-files pkg-config python3-venv python3-setuptools python3-wheel \
                mono-mcs mono-runtime libmono-system-numerics4.0-cil fpc libhamlib-dev \
                librsvg2-bin python3-build locales libhamlib-utils libcurl4-openssl-dev openssl \
                wsjtx
            presets linux
            cmake --build --preset linux --target package
            bash tests/consumer/check_linux_archive.sh "build/linux/zarv_dll-$version-Linux-x86_64.tar.gz"
            ;;
        windows)
            # wine32 is an i386 package; under qemu-i386 Wine's 32-bit loader
            # gets a preload library built with the i686 cross compiler; g++
            # builds the Linux library the table of export calls is set beside.
            bash scripts/install-deps.sh cmake ninja-build g++ g++-mingw-w64-i686 \
                g++-mingw-w64-x86-64 wine64 wine32:i386 qemu-user g++-i686-linux-gnu xvfb xauth \
                clang lld llvm binutils python3 python3-build python3-setuptools python3-wheel \
                mono-mcs mono-runtime libmono-system-numerics4.0-cil
            windows_leg
            ;;
        arm)
            bash scripts/install-deps.sh cmake ninja-build g++-aarch64-linux-gnu \
                g++-arm-linux-gnueabihf qemu-user googletest binutils python3 python3-build \
                python3-setuptools python3-wheel locales
            presets aarch64 armhf
            cmake --build --preset aarch64 --target package
            bash tests/consumer/check_linux_archive.sh "build/aarch64/zarv_dll-$version-Linux-aarch64.tar.gz" \
                qemu-aarch64 -L /usr/aarch64-linux-gnu
            cmake --build --preset armhf --target package
            bash tests/consumer/check_linux_archive.sh "build/armhf/zarv_dll-$version-Linux-armhf.tar.gz" \
                qemu-arm -L /usr/arm-linux-gnueabihf
            ;;
        i386)
            bash scripts/install-deps.sh cmake ninja-build g++-i686-linux-gnu qemu-user \
                googletest binutils python3 python3-build python3-setuptools python3-wheel locales
            presets i386
            cmake --build --preset i386 --target package
            # The cross libraries first, as in cmake/i686-linux-gnu.cmake.
            bash tests/consumer/check_linux_archive.sh "build/i386/zarv_dll-$version-Linux-i386.tar.gz" \
                qemu-i386 -L /usr/i686-linux-gnu -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib
            ;;
        sanitize)
            bash scripts/install-deps.sh cmake ninja-build clang libclang-rt-14-dev \
                libgtest-dev binutils python3 hamradio-files libhamlib-dev librsvg2-bin locales \
                libhamlib-utils wsjtx
            presets asan
            # ThreadSanitizer runs the threaded tests only (the tsan test
            # preset's filter): it builds the programs that hold them.
            cmake --preset tsan
            cmake --build --preset tsan --target zarv_dll_tests zarv_station_tests \
                zarv_c_face_tests zarv_c_face_log_tests zarv_data
            ctest --preset tsan --parallel "$test_jobs"
            ;;
        fuzz)
            bash scripts/install-deps.sh cmake ninja-build clang libclang-rt-14-dev
            bash scripts/fuzz.sh "${ZARV_FUZZ_SECONDS:-60}"
            ;;
        bench)
            bash scripts/install-deps.sh cmake ninja-build g++ libbenchmark-dev libhamlib-dev time \
                libcdb-dev libsqlite3-dev python3 hamradio-files
            cmake --preset bench
            cmake --build --preset bench
            build/bench/bench/zarv_bench --check-reference
            python3 bench/report.py --repetitions 1 --min-time 0.01 --growth-max 200000 --long-line-max 25
            ;;
        *)
            echo "unknown leg '$leg' (linux, windows, arm, i386, sanitize, fuzz, bench)" >&2
            exit 2
            ;;
    esac
done

echo "=== every leg passed: ${legs[*]}"
