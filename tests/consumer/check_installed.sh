#!/usr/bin/env bash
# Installs the built tree into a temporary prefix, moves the prefix elsewhere
# (an installed tree must not depend on where it was put, nor on the build
# tree), then uses it as a host developer would:
#   - a CMake project: find_package(zarv_dll 1 CONFIG REQUIRED), zarv_dll::zarv_dll
#     and zarv::station; the same project with the sources as its subproject;
#   - plain compiler lines with pkg-config --cflags --libs zarv_dll, zarv_station;
#   - the installed zarv-host: --version, bearing, lookup QF2RS;
#   - the Python package zarv from the sources installed with pip into a
#     virtual environment, over the installed zarv_station, its python -m zarv
#     and console script running the installed zarv-host; the installed
#     wheel, with pip alone (tests/bindings/check_wheel.sh);
#   - exactly fourteen exports, and no path of the build tree in any file.
#
#   check_installed.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A user data folder of the check's own: nothing of the user's is read or
# written, and the note on an old country file counts as given today.
export ZARV_DATA_DIR="$work/user-data"
mkdir "$ZARV_DATA_DIR"
date +%s > "$ZARV_DATA_DIR/age-noted"
cd "$work"
unset LD_LIBRARY_PATH ZARV_DLL_LIBRARY ZARV_STATION_LIBRARY PKG_CONFIG_PATH CMAKE_PREFIX_PATH

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # expect WHAT WANTED-OUTPUT COMMAND...
    local what=$1 wanted=$2 got
    shift 2
    if ! got=$("$@" 2>&1); then
        fail "$what: exit status $? ($got)"
    elif [[ $got != "$wanted" ]]; then
        fail "$what: got '$got', wanted '$wanted'"
    else
        echo "ok: $what"
    fi
}

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

for file in lib/libzarv_dll.so.1.0.0 include/zarv_dll_api.h lib/cmake/zarv_dll/zarv_dllConfig.cmake \
            lib/libzarv_station.so.1.0.0 include/zarv_station.h include/zarv_station.hpp \
            lib/pkgconfig/zarv_station.pc \
            lib/cmake/zarv_dll/zarv_dllConfigVersion.cmake lib/pkgconfig/zarv_dll.pc bin/zarv-host \
            share/zarv_dll/sample.idx share/zarv_dll/sample.dat share/zarv_dll/countries.idx \
            share/zarv_dll/countries.dat share/doc/zarv_dll/LICENSE; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done
[[ $(readlink "$prefix/lib/libzarv_dll.so.1") == libzarv_dll.so.1.0.0 ]] || fail "libzarv_dll.so.1 link"
[[ $(readlink "$prefix/lib/libzarv_dll.so") == libzarv_dll.so.1 ]] || fail "libzarv_dll.so link"
[[ $(readlink "$prefix/lib/libzarv_station.so.1") == libzarv_station.so.1.0.0 ]] ||
    fail "libzarv_station.so.1 link"
soname=$(readelf -d "$prefix/lib/libzarv_dll.so.1.0.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ $soname == libzarv_dll.so.1 ]] || fail "SONAME is '$soname', not libzarv_dll.so.1"
bash "$source/tests/dll/check_exports.sh" "$prefix/lib/libzarv_dll.so.1" >/dev/null ||
    fail "the installed library does not export exactly the fourteen functions"
# Debug information names the build folder, as it should; nothing else may.
while IFS= read -r -d '' file; do
    if [[ $(head -c 4 "$file") == $'\x7fELF' || $(head -c 7 "$file") == '!<arch>' ]]; then
        strip --strip-debug -o "$work/stripped" "$file"
        grep -qF "$build" "$work/stripped" && fail "a path of the build tree is in ${file#"$prefix"/}"
    elif grep -qF "$build" "$file"; then
        fail "a path of the build tree is in ${file#"$prefix"/}"
    fi
done < <(find "$prefix" -type f -print0)
rm -f "$work/stripped"

berlin_paris="zarv_dll 1.0.0: 877.463 km, bearing 246.743 degrees"
# What zarv-host prints for bearing 52.52 13.405 48.8566 2.3522.
berlin_paris_bearing=$(<"$source/tests/data/bearing-berlin-paris.txt")

# CMake: the package, its version check and the imported target.
cmake -S "$source/tests/consumer" -B cmake-consumer -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >cmake-consumer.log 2>&1 || { cat cmake-consumer.log; fail "find_package"; }
cmake --build cmake-consumer >>cmake-consumer.log 2>&1 || { cat cmake-consumer.log; fail "CMake build"; }
expect "find_package(zarv_dll 1) and zarv_dll::zarv_dll" "$berlin_paris" cmake-consumer/consumer
dl1abc_p="DL1ABC/P: Fed. Rep. of Germany, CQ 14, 235.3 degrees, 287 km"
countries=$prefix/share/zarv_dll/countries.idx
expect "find_package(zarv_dll 1) and zarv::station" "$dl1abc_p" cmake-consumer/station_consumer \
    "$prefix/lib/libzarv_dll.so.1" "$countries"
# With a clean environment and nothing named: the program's run path finds
# the installed library, the library its zarv_dll and its country index.
expect "zarv::station, C++, nothing named" "$dl1abc_p" env -i cmake-consumer/station_consumer
expect "zarv::station, C, nothing named" "$dl1abc_p" env -i cmake-consumer/station_consumer_c
mkdir -p major2
printf 'cmake_minimum_required(VERSION 3.16)\nproject(p C)\nfind_package(zarv_dll 2 CONFIG REQUIRED)\n' \
    >major2/CMakeLists.txt
if cmake -S major2 -B major2/build -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
    fail "find_package(zarv_dll 2) accepted version 1"
else
    echo "ok: find_package(zarv_dll 2) refuses version 1"
fi

# The sources as a subproject: the same target, and no tests or hosts along.
# No build type: unoptimised, the quickest build of the whole station, which
# is all this check needs of it.
cmake -S "$source/tests/consumer" -B subproject -DZARV_SOURCE_DIR="$source" -G Ninja \
    -DCMAKE_BUILD_TYPE= >subproject.log 2>&1 || { cat subproject.log; fail "add_subdirectory"; }
cmake --build subproject >>subproject.log 2>&1 || { cat subproject.log; fail "subproject build"; }
expect "add_subdirectory and zarv_dll::zarv_dll" "$berlin_paris" subproject/consumer
expect "add_subdirectory and zarv::station" "$dl1abc_p" subproject/station_consumer \
    "$prefix/lib/libzarv_dll.so.1" "$countries"

# pkg-config and a plain compiler line.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
expect "pkg-config --modversion" "1.0.0" pkg-config --modversion zarv_dll
# shellcheck disable=SC2046
cc -o pc-consumer "$source/tests/consumer/consumer.c" $(pkg-config --cflags --libs zarv_dll) \
    -Wl,-rpath,"$prefix/lib" || fail "cc with pkg-config"
expect "cc \$(pkg-config --cflags --libs zarv_dll)" "$berlin_paris" ./pc-consumer
# shellcheck disable=SC2046
c++ -std=c++17 -o pc-station "$source/tests/consumer/station_consumer.cpp" \
    $(pkg-config --cflags --libs zarv_station) || fail "c++ with pkg-config zarv_station"
expect "c++ \$(pkg-config --cflags --libs zarv_station)" "$dl1abc_p" env -i ./pc-station
# shellcheck disable=SC2046
cc -o pc-station-c "$source/tests/consumer/station_consumer.c" \
    $(pkg-config --cflags --libs zarv_station) || fail "cc with pkg-config zarv_station"
expect "cc \$(pkg-config --cflags --libs zarv_station)" "$dl1abc_p" env -i ./pc-station-c
unset PKG_CONFIG_PATH

# The installed zarv-host, from another folder, with no path given.
expect "zarv-host --version" "zarv-host 1.0.0
country file: release VER20230502, $prefix/share/zarv_dll/countries.idx" \
    "$prefix/bin/zarv-host" --version
expect "zarv-host bearing" "$berlin_paris_bearing" "$prefix/bin/zarv-host" bearing 52.52 13.405 48.8566 2.3522
expect "zarv-host lookup QF2RS" "QF2RS: 47.498,19.040" "$prefix/bin/zarv-host" lookup QF2RS
beam_dl1abc=$(<"$source/tests/data/beam-dl1abc-jo62qm.txt")
expect "zarv-host beam DL1ABC" "$beam_dl1abc" "$prefix/bin/zarv-host" beam DL1ABC --from JO62QM

# The Python package from the sources, installed with Debian's setuptools and
# no network: it holds no library and no zarv-host. The library is told where
# the installed zarv_station is (ZARV_STATION_LIBRARY) or finds it by the
# loader's name; the station finds zarv_dll beside itself and its indexes in
# ../share/zarv_dll/. python3 -m zarv and the console script zarv-host run
# the zarv-host that ZARV_HOST names, else the one on PATH (never the console
# script itself), else say that there is none.
/usr/bin/python3 -m venv --system-site-packages venv >/dev/null
venv/bin/pip install --quiet --no-index --no-build-isolation "$source/bindings/python" >pip.log 2>&1 ||
    { cat pip.log; fail "pip install bindings/python"; }
rm -rf venv-src && mkdir venv-src  # run from a folder with no sources in it
station=$prefix/lib/libzarv_station.so.1
expect "python3 -m zarv --version (ZARV_HOST)" "zarv-host 1.0.0
country file: release VER20230502, $prefix/share/zarv_dll/countries.idx" \
    env -C venv-src ZARV_HOST="$prefix/bin/zarv-host" "$work/venv/bin/python" -m zarv --version
expect "python3 -m zarv bearing (zarv-host on PATH)" "$berlin_paris_bearing" \
    env -C venv-src PATH="$prefix/bin:$PATH" "$work/venv/bin/python" -m zarv bearing 52.52 13.405 \
    48.8566 2.3522
expect "the console script zarv-host, first on PATH, runs the next" "$beam_dl1abc" \
    env -C venv-src PATH="$work/venv/bin:$prefix/bin:$PATH" zarv-host beam DL1ABC --from JO62QM
expect "the console script zarv, the earlier name, runs the same" "$beam_dl1abc" \
    env -C venv-src PATH="$work/venv/bin:$prefix/bin:$PATH" zarv beam DL1ABC --from JO62QM
expect "python3 -m zarv with no zarv-host: exit status 3" "zarv: no zarv-host to run: this package \
holds none (a wheel of a release archive does), ZARV_HOST names none, and there is none on PATH
3" sh -c 'cd venv-src && PATH="$1/venv/bin:/usr/bin:/bin" "$1/venv/bin/python" -m zarv beam DL1ABC \
    2>&1; echo $?' sh "$work"
expect "import zarv (the installed country index)" "Fed. Rep. of Germany 235.3" \
    env -C venv-src ZARV_STATION_LIBRARY="$station" "$work/venv/bin/python" -c \
    'import zarv; b = zarv.beam("DL1ABC", "JO62QM"); print(b.country.name, "%.1f" % b.short_path.bearing)'
for named in "ZARV_STATION_LIBRARY=$station ZARV_DLL_LIBRARY=$prefix/lib/libzarv_dll.so.1" \
             "LD_LIBRARY_PATH=$prefix/lib"; do
    read -ra variables <<<"$named"
    expect "import zarv, the installed sample ($named)" "QF2RS 47.498,19.040" \
        env -C venv-src "${variables[@]}" "$work/venv/bin/python" -c \
        'import zarv; print("QF2RS", zarv.Index().lookup("QF2RS"))'
done

# The wheel the tree holds (built with the libraries where the build had
# Python's build tools), installed with pip alone and run with nothing named.
if grep -q '^ZARV_PYTHON_WHEEL:BOOL=ON$' "$build/CMakeCache.txt"; then
    wheels=("$prefix"/share/zarv_dll/python/zarv-*-py3-none-*.whl)
    if [[ ${#wheels[@]} -ne 1 || ! -f ${wheels[0]} ]]; then
        fail "not installed: share/zarv_dll/python/zarv-VERSION-py3-none-TAG.whl (${wheels[*]})"
    elif bash "$source/tests/bindings/check_wheel.sh" "${wheels[0]}" >wheel.log 2>&1; then
        echo "ok: the installed wheel installs with pip and runs"
    else
        cat wheel.log
        fail "the installed wheel"
    fi
fi

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
echo "installed, moved and used: CMake package, pkg-config, zarv-host, Python package and wheel"
