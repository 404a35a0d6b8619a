#!/usr/bin/env bash
# Unpacks a Windows release archive into an empty folder and uses it as a
# Windows host developer would, from the archive's files alone: checks what
# it holds (the bindings for C#, Pascal and VB, the VB module against the
# header, the header as C89 to C++11, the Python wheel), configures CMake
# projects of both ABIs against its package, builds the link-time host
# against its MinGW and its MSVC import library, and runs those hosts and
# the unpacked zarv-host.exe under Wine with no path given.
#
#   check_archive.sh ARCHIVE.zip 32|64 WINE_HOME [--no-run]
#
# WINE_HOME is the folder whose Wine prefixes to use (the build folder);
# --no-run builds and checks everything but runs nothing, for a machine
# without Wine. The programs run through wine-run.sh (32-bit ones under
# qemu-i386 where the kernel runs no 32-bit programs).
set -euo pipefail
archive=$(realpath "$1") bits=$2 wine_home=$(realpath "$3") run=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
version=$(basename "$archive" | sed -n 's/^zarv_dll-\([0-9.]*\)-win.*/\1/p')
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-archive-XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$archive")
root=$work/$(basename "$archive" .zip)
[[ -d $root ]] || { echo "FAIL: the archive has no folder $(basename "$root")"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if [[ $bits == 32 ]]; then
    prefix=i686-w64-mingw32
else
    prefix=x86_64-w64-mingw32
fi
wheel_tag=$([[ $bits == 32 ]] && echo win32 || echo win_amd64)

for file in bin/zarv_dll.dll bin/zarv-host.exe lib/zarv_dll.dll.a lib/zarv_dll.lib \
            lib/zarv_dll.def include/zarv_dll_api.h share/zarv_dll/sample.idx \
            bin/zarv_station.dll lib/zarv_station.dll.a lib/zarv_station.lib \
            lib/zarv_station.def include/zarv_station.h include/zarv_station.hpp \
            lib/pkgconfig/zarv_station.pc bindings/vb/zarv_station.bas \
            share/zarv_dll/sample.dat share/zarv_dll/countries.idx share/zarv_dll/countries.dat \
            share/zarv_dll/cty.dat share/zarv_dll/cty.csv share/zarv_dll/land.txt LICENSE.txt README.txt bindings/csharp/Zarv.cs \
            bindings/csharp/Beam.cs bindings/pascal/zarv.pas bindings/pascal/beam.pas \
            bindings/vb/zarv_dll.bas bindings/vb/Beam.bas share/doc/zarv_dll/bindings.md \
            "share/zarv_dll/python/zarv-$version-py3-none-$wheel_tag.whl"; do
    [[ -f $root/$file ]] || fail "the archive holds no $file"
done
bash "$here/../bindings/check_wheel.sh" --contents "$root/share/zarv_dll/python/zarv-$version-py3-none-$wheel_tag.whl" ||
    fail "the wheel holds not what it must (tests/bindings/check_wheel.sh --contents)"
# Every file and folder README.txt's "What is here" lists is in the archive.
# awk reads the file itself and to its end: a pipe into an awk that left early
# would end its writer by SIGPIPE, which pipefail turns into a failed check.
listed=$(awk '{ sub(/\r$/, "") } /^What is here/ { on = 1; next }
    on && /^[^ -]/ { on = 0 } on && /^  [^ ]/ { gsub(/\\/, "/", $1); print $1 }' "$root/README.txt")
[[ $(wc -w <<<"$listed") -ge 14 ]] || fail "README.txt lists too little: $listed"
for named in $listed; do
    [[ -e $root/${named%/} ]] || fail "README.txt lists $named, which the archive does not hold"
done
python3 "$here/../bindings/check_vb_module.py" "$root/bindings/vb/zarv_dll.bas" \
    "$root/include/zarv_dll_api.h" >/dev/null || fail "bindings/vb/zarv_dll.bas against the header"
python3 "$here/../bindings/check_station_bindings.py" "$root/include/zarv_station.h" \
    "$here/../../station/c_face/exports.txt" "$root/bindings/vb/zarv_station.bas" "$root/bindings/csharp/Zarv.cs" \
    "$root/bindings/pascal/zarv.pas" >/dev/null || fail "the bindings against zarv_station.h"
python3 "$here/../c_face/check_station_exports.py" "$here/../../station/c_face/exports.txt" \
    "$root/include/zarv_station.h" --def "$root/lib/zarv_station.def" \
    --library "$root/bin/zarv_station.dll" --tool "$prefix-objdump" >/dev/null ||
    fail "bin/zarv_station.dll or lib/zarv_station.def exports otherwise than station/c_face/exports.txt"

# The header as old and new C and C++ compilers for Windows see it.
for language in c:c89 c:c99 c++:c++98 c++:c++11; do
    "$prefix-gcc" -x "${language%%:*}" -std="${language#*:}" -Wall -Wextra -pedantic -Werror \
        -fsyntax-only -I "$root/include" "$here/../dll/c_header_check.c" ||
        fail "the header as ${language#*:}"
    "$prefix-gcc" -x "${language%%:*}" -std="${language#*:}" -Wall -Wextra -pedantic -Werror \
        -fsyntax-only -I "$root/include" "$here/../c_face/station_header_check.c" ||
        fail "zarv_station.h as ${language#*:}"
done

# The CMake package from the unpacked archive: MinGW projects get the MinGW
# import library and link; projects with the MSVC ABI get zarv_dll.lib.
consumer() {  # NAME TOOLCHAIN [ARGUMENTS...] -> the import library it got
    local name=$1 toolchain=$2
    shift 2
    cmake -S "$here/cmake_consumer" -B "$work/consumer-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$root" "$@" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; fail "the CMake package for a $name consumer"; return; }
    cat "$work/consumer-$name/import-library.txt"
}
[[ $(consumer mingw "$here/../../cmake/mingw-w64-$([[ $bits == 32 ]] && echo i686 || echo x86_64).cmake") == \
   "$root/lib/zarv_dll.dll.a" ]] || fail "a MinGW consumer does not get lib/zarv_dll.dll.a"
cmake --build "$work/consumer-mingw" >/dev/null || fail "a MinGW consumer of the CMake package links"
[[ -f $work/consumer-mingw/station_consumer.exe && -f $work/consumer-mingw/station_consumer_c.exe ]] ||
    fail "a MinGW consumer does not get zarv::station, or cannot link it"
[[ $(<"$work/consumer-mingw/station-import-library.txt") == "$root/lib/zarv_station.dll.a" ]] ||
    fail "a MinGW consumer does not get lib/zarv_station.dll.a"
[[ $(consumer msvc "$here/clang-msvc.cmake" -DZARV_MSVC_BITS="$bits") == \
   "$root/lib/zarv_dll.lib" ]] || fail "an MSVC-ABI consumer does not get lib/zarv_dll.lib"
# zarv::station is a C face with a header-only C++ face: offered to MSVC too.
[[ $(<"$work/consumer-msvc/station-import-library.txt") == "$root/lib/zarv_station.lib" ]] ||
    fail "an MSVC-ABI consumer does not get lib/zarv_station.lib"

# The C# binding and its example compile as a Windows developer would take them.
mcs -nologo -warnaserror -out:"$work/Beam.exe" "$root/bindings/csharp/Zarv.cs" \
    "$root/bindings/csharp/Beam.cs" || fail "bindings/csharp does not compile"
sections=$("$prefix-objdump" -h "$root/bin/zarv_dll.dll")
grep -q '\.debug' <<<"$sections" && fail "the DLL is not stripped"
bash "$here/check_dll.sh" "$root/bin/zarv_dll.dll" "$prefix-objdump" "$bits" ||
    fail "the DLL's tables"

# The link-time host, built from the archive's header and import libraries.
"$prefix-gcc" -Wall -Werror -I "$root/include" "$here/link_host.c" "$root/lib/zarv_dll.dll.a" \
    -o "$root/bin/link_host_mingw.exe" || fail "linking with MinGW against lib/zarv_dll.dll.a"
bash "$here/build_msvc_host.sh" "$bits" "$here/link_host.c" "$root/include" \
    "$root/lib/zarv_dll.lib" "$root/bin/link_host_msvc.exe" ||
    fail "linking for the MSVC ABI against lib/zarv_dll.lib"
"$prefix-gcc" -Wall -Werror -I "$root/include" "$here/link_station_host.c" \
    "$root/lib/zarv_station.dll.a" -o "$root/bin/link_station_host_mingw.exe" ||
    fail "linking with MinGW against lib/zarv_station.dll.a"
bash "$here/build_msvc_host.sh" "$bits" "$here/link_station_host.c" "$root/include" \
    "$root/lib/zarv_station.lib" "$root/bin/link_station_host_msvc.exe" ||
    fail "linking for the MSVC ABI against lib/zarv_station.lib"

if [[ $run == --no-run ]]; then
    echo "$(basename "$archive"): contents checked, link-time hosts built (not run)"
    exit $((failures > 0))
fi

export ZARV_WINE_HOME=$wine_home
# A program under Wine: its standard output. A run that printed nothing and
# failed is Wine that did not start (seen once in many runs): what it said
# is shown, and the program is run once more; a fault of the program's own
# fails again.
wine() {
    local out status=0
    out=$(bash "$here/wine-run.sh" "$@" 2>"$work/wine-err" | tr -d '\r') || status=$?
    if ((status != 0)) && [[ -z $out ]]; then
        echo "wine-run.sh $(basename "$1"): no output, exit status $status;" \
             "once more. It said: $(head -c 2000 "$work/wine-err")" >&2
        status=0
        out=$(bash "$here/wine-run.sh" "$@" 2>"$work/wine-err" | tr -d '\r') || status=$?
    fi
    printf '%s\n' "$out"
    return "$status"
}
index="Z:$root/share/zarv_dll/sample.idx"
for host in link_host_mingw link_host_msvc link_station_host_mingw link_station_host_msvc; do
    out=$(wine "$root/bin/$host.exe" "$index") || fail "$host: $out"
    [[ $out == *" passed, 0 failed" ]] || fail "$host: $out"
done
# zarv-host.exe from another folder: it finds the DLL beside itself and the
# sample index in ../share/zarv_dll/.
cd "$work"
got=$(wine "$root/bin/zarv-host.exe" bearing 52.52 13.405 48.8566 2.3522) || fail "zarv-host bearing"
[[ $got == "$(<"$here/../data/bearing-berlin-paris.txt")" ]] || fail "zarv-host bearing: $got"
got=$(wine "$root/bin/zarv-host.exe" lookup QF2RS) || fail "zarv-host lookup: $got"
[[ $got == "QF2RS: 47.498,19.040" ]] || fail "zarv-host lookup QF2RS: $got"
got=$(wine "$root/bin/zarv-host.exe" beam DL1ABC --from JO62QM) || fail "zarv-host beam: $got"
[[ $got == "$(<"$here/../data/beam-dl1abc-jo62qm.txt")" ]] || fail "zarv-host beam: $got"
got=$(wine "$root/bin/zarv-host.exe" map --from JO62QM --out map.svg) || fail "zarv-host map: $got"
grep -q '<path id="land"' map.svg || fail "zarv-host map drew no land from share/zarv_dll/land.txt"
# The C++ and the C host of zarv::station, linked from the archive's package,
# with nothing named: both DLLs and the data beside them.
for consumer in station_consumer station_consumer_c; do
    got=$(wine "$work/consumer-mingw/$consumer.exe") || fail "$consumer: $got"
    [[ $got == "DL1ABC/P: Fed. Rep. of Germany, CQ 14, 235.3 degrees, 287 km" ]] ||
        fail "$consumer: $got"
done

if ((failures > 0)); then
    exit 1
fi
echo "$(basename "$archive"): contents checked, link-time hosts and zarv-host.exe ran from it"
