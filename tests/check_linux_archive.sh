#!/usr/bin/env bash
# Unpacks a Linux release archive into an empty folder, checks what it holds
# and runs the unpacked zarv-host from another folder with no path given
# (bearing, lookup QF2RS, beam DL1ABC): it must find the library through its
# run path and the sample and country indexes relative to itself. An ARM archive runs under qemu-user.
#
#   check_linux_archive.sh ARCHIVE.tar.gz [EMULATOR ARGUMENTS...]
#   e.g. check_linux_archive.sh zarv_dll-1.0.0-Linux-aarch64.tar.gz qemu-aarch64 -L /usr/aarch64-linux-gnu
set -euo pipefail
archive=$(realpath "$1")
shift
expected_bearing=$(<"$(dirname "$0")/data/bearing-berlin-paris.txt")
expected_beam=$(<"$(dirname "$0")/data/beam-dl1abc-jo62qm.txt")
emulator=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-archive-XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xzf "$archive" -C "$work"
root=$work/$(basename "$archive" .tar.gz)
[[ -d $root ]] || { echo "FAIL: the archive has no folder $(basename "$root")"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for file in lib/libzarv_dll.so.1.0.0 include/zarv_dll_api.h lib/cmake/zarv_dll/zarv_dllConfig.cmake \
            lib/pkgconfig/zarv_dll.pc bin/zarv-host share/zarv_dll/sample.idx \
            share/zarv_dll/sample.dat share/zarv_dll/countries.idx share/zarv_dll/countries.dat \
            share/zarv_dll/cty.csv share/doc/zarv_dll/LICENSE; do
    [[ -f $root/$file ]] || fail "the archive holds no $file"
done
[[ $(readlink "$root/lib/libzarv_dll.so.1") == libzarv_dll.so.1.0.0 ]] || fail "libzarv_dll.so.1 link"
[[ $(readlink "$root/lib/libzarv_dll.so") == libzarv_dll.so.1 ]] || fail "libzarv_dll.so link"

cd "$work"
unset LD_LIBRARY_PATH
got=$("${emulator[@]}" "$root/bin/zarv-host" bearing 52.52 13.405 48.8566 2.3522) ||
    fail "zarv-host bearing: $got"
[[ $got == "$expected_bearing" ]] || fail "zarv-host bearing: $got"
got=$("${emulator[@]}" "$root/bin/zarv-host" lookup QF2RS) || fail "zarv-host lookup: $got"
[[ $got == "QF2RS: 47.498,19.040" ]] || fail "zarv-host lookup QF2RS: $got"
got=$("${emulator[@]}" "$root/bin/zarv-host" beam DL1ABC --from JO62QM) || fail "zarv-host beam: $got"
[[ $got == "$expected_beam" ]] || fail "zarv-host beam DL1ABC: $got"

if ((failures > 0)); then
    exit 1
fi
echo "$(basename "$archive"): contents checked, the unpacked zarv-host ran${emulator:+ under ${emulator[0]}}"
