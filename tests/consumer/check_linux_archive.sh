#!/usr/bin/env bash
# Unpacks a Linux release archive into an empty folder, checks what it holds
# (its README at the top, the Python wheel for its platform with the
# archive's own libraries inside, installed into a bare virtual environment
# and run with no variable set) and runs the unpacked zarv-host from another
# folder with no path given
# (bearing, lookup QF2RS, beam DL1ABC): it must find the library through its
# run path and the sample and country indexes relative to itself. An ARM archive runs under qemu-user.
#
#   check_linux_archive.sh ARCHIVE.tar.gz [EMULATOR ARGUMENTS...]
#   e.g. check_linux_archive.sh zarv_dll-1.0.0-Linux-aarch64.tar.gz qemu-aarch64 -L /usr/aarch64-linux-gnu
set -euo pipefail
archive=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
version=$(basename "$archive" | sed -n 's/^zarv_dll-\([0-9.]*\)-Linux.*/\1/p')
# The wheel's platform tag, from the archive's name.
case $(basename "$archive" .tar.gz) in
    *-Linux-x86_64) tag=linux_x86_64 ;;
    *-Linux-aarch64) tag=linux_aarch64 ;;
    *-Linux-armhf) tag=linux_armv7l ;;
    *-Linux-i386) tag=linux_i686 ;;
    *) echo "FAIL: no wheel platform known for $(basename "$archive")"; exit 1 ;;
esac
wheel=share/zarv_dll/python/zarv-$version-py3-none-$tag.whl
expected_bearing=$(<"$(dirname "$0")/../data/bearing-berlin-paris.txt")
expected_beam=$(<"$(dirname "$0")/../data/beam-dl1abc-jo62qm.txt")
emulator=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-archive-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A user data folder of the check's own: nothing of the user's is read or
# written, and the note on an old country file counts as given today.
export ZARV_DATA_DIR="$work/user-data"
mkdir "$ZARV_DATA_DIR"
date +%s > "$ZARV_DATA_DIR/age-noted"
tar -xzf "$archive" -C "$work"
root=$work/$(basename "$archive" .tar.gz)
[[ -d $root ]] || { echo "FAIL: the archive has no folder $(basename "$root")"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for file in lib/libzarv_dll.so.1.0.0 include/zarv_dll_api.h lib/cmake/zarv_dll/zarv_dllConfig.cmake \
            lib/pkgconfig/zarv_dll.pc bin/zarv-host share/zarv_dll/sample.idx \
            lib/libzarv_station.so.1.0.0 include/zarv_station.hpp lib/pkgconfig/zarv_station.pc \
            share/zarv_dll/sample.dat share/zarv_dll/countries.idx share/zarv_dll/countries.dat \
            share/zarv_dll/cty.dat share/zarv_dll/cty.csv share/zarv_dll/land.txt share/doc/zarv_dll/LICENSE share/doc/zarv_dll/bindings.md README \
            "$wheel"; do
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
got=$("${emulator[@]}" "$root/bin/zarv-host" map --from JO62QM --out map.svg) || fail "zarv-host map: $got"
grep -q '<path id="land"' map.svg || fail "zarv-host map drew no land from share/zarv_dll/land.txt"
# The cross builds have no HTTP library: countries --update says so in one
# line and exits 3, downloading nothing.
if ((${#emulator[@]})); then
    code=0
    got=$("${emulator[@]}" "$root/bin/zarv-host" countries --update 2>&1) || code=$?
    [[ $code == 3 && $got == "countries: not installed: this build of zarv-host has no HTTP;"* &&
        $got != *$'\n'* ]] || fail "zarv-host countries --update without HTTP: exit $code, $got"
fi

# Every file and folder the README at the top lists is there.
listed=$(awk '/^What is here/ { on = 1; next } on && /^[^ -]/ { exit }
    on && /^  [^ ]/ { print $1 }' "$root/README")
[[ $(wc -w <<<"$listed") -ge 9 ]] || fail "README lists too little: $listed"
for named in $listed; do
    [[ -e $root/${named%/} ]] || fail "README lists $named, which the archive does not hold"
done

# The wheel carries this archive's libraries, and on the machine's own
# architecture it is installed into a fresh virtual environment that has pip
# and nothing else (no setuptools, no wheel, no network) and run with no
# variable set (tests/bindings/check_wheel.sh); elsewhere what it holds is checked.
/usr/bin/python3 - "$root/$wheel" "$root/lib" <<'PYTHON' || fail "the wheel's libraries are not the archive's"
import os, sys, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
for inside, beside in (("zarv/libzarv_station.so.1", "libzarv_station.so.1.0.0"),
                       ("zarv/libzarv_dll.so.1", "libzarv_dll.so.1.0.0")):
    with open(os.path.join(sys.argv[2], beside), "rb") as f:
        if wheel.read(inside) != f.read():
            sys.exit("%s differs from lib/%s" % (inside, beside))
PYTHON
if ((${#emulator[@]} == 0)); then
    bash "$here/../bindings/check_wheel.sh" "$root/$wheel" || fail "the wheel, installed and run"
else
    bash "$here/../bindings/check_wheel.sh" --contents "$root/$wheel" || fail "the wheel's contents"
fi

if ((failures > 0)); then
    exit 1
fi
echo "$(basename "$archive"): contents checked, the unpacked zarv-host ran${emulator:+ under ${emulator[0]}}"
