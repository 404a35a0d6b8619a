#!/usr/bin/env bash
# Unpacks a Windows release archive into an empty folder and uses it as a
# Windows host developer would, from the archive's files alone: checks what
# it holds, builds the link-time host against its MinGW and its MSVC import
# library, and runs those hosts and the unpacked zarv-host.exe under Wine
# with no path given.
#
#   check_archive.sh ARCHIVE.zip 32|64 WINE_HOME [--no-run]
#
# WINE_HOME is the folder whose Wine prefixes to use (the build folder);
# --no-run builds and checks everything but runs nothing, for a machine whose
# kernel runs no 32-bit programs.
set -euo pipefail
archive=$(realpath "$1") bits=$2 wine_home=$(realpath "$3") run=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-archive-XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$archive")
root=$work/$(basename "$archive" .zip)
[[ -d $root ]] || { echo "FAIL: the archive has no folder $(basename "$root")"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for file in bin/zarv_dll.dll bin/zarv-host.exe lib/zarv_dll.dll.a lib/zarv_dll.lib \
            lib/zarv_dll.def include/zarv_dll_api.h share/zarv_dll/sample.idx \
            share/zarv_dll/sample.dat share/zarv_dll/countries.idx share/zarv_dll/countries.dat \
            share/zarv_dll/cty.csv LICENSE.txt README.txt; do
    [[ -f $root/$file ]] || fail "the archive holds no $file"
done
if [[ $bits == 32 ]]; then
    prefix=i686-w64-mingw32
else
    prefix=x86_64-w64-mingw32
fi
"$prefix-objdump" -h "$root/bin/zarv_dll.dll" | grep -q '\.debug' && fail "the DLL is not stripped"
bash "$here/check_dll.sh" "$root/bin/zarv_dll.dll" "$prefix-objdump" "$bits" ||
    fail "the DLL's tables"

# The link-time host, built from the archive's header and import libraries.
"$prefix-gcc" -Wall -Werror -I "$root/include" "$here/link_host.c" "$root/lib/zarv_dll.dll.a" \
    -o "$root/bin/link_host_mingw.exe" || fail "linking with MinGW against lib/zarv_dll.dll.a"
bash "$here/build_msvc_host.sh" "$bits" "$here/link_host.c" "$root/include" \
    "$root/lib/zarv_dll.lib" "$root/bin/link_host_msvc.exe" ||
    fail "linking for the MSVC ABI against lib/zarv_dll.lib"

if [[ $run == --no-run ]]; then
    echo "$(basename "$archive"): contents checked, link-time hosts built (not run)"
    exit $((failures > 0))
fi

export ZARV_WINE_HOME=$wine_home
wine() { bash "$here/wine-run.sh" "$@" 2>/dev/null | tr -d '\r'; }
index="Z:$root/share/zarv_dll/sample.idx"
for host in link_host_mingw link_host_msvc; do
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

if ((failures > 0)); then
    exit 1
fi
echo "$(basename "$archive"): contents checked, link-time hosts and zarv-host.exe ran from it"
