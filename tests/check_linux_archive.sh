#!/usr/bin/env bash
# Unpacks a Linux release archive into an empty folder, checks what it holds
# (its README at the top, the Python wheel, installed into a bare virtual
# environment and run) and runs the unpacked zarv-host from another folder
# with no path given
# (bearing, lookup QF2RS, beam DL1ABC): it must find the library through its
# run path and the sample and country indexes relative to itself. An ARM archive runs under qemu-user.
#
#   check_linux_archive.sh ARCHIVE.tar.gz [EMULATOR ARGUMENTS...]
#   e.g. check_linux_archive.sh zarv_dll-1.0.0-Linux-aarch64.tar.gz qemu-aarch64 -L /usr/aarch64-linux-gnu
set -euo pipefail
archive=$(realpath "$1")
shift
version=$(basename "$archive" | sed -n 's/^zarv_dll-\([0-9.]*\)-Linux.*/\1/p')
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
            lib/libzarv_station.a include/zarv_station.hpp lib/pkgconfig/zarv_station.pc \
            share/zarv_dll/sample.dat share/zarv_dll/countries.idx share/zarv_dll/countries.dat \
            share/zarv_dll/cty.dat share/zarv_dll/cty.csv share/zarv_dll/land.txt share/doc/zarv_dll/LICENSE share/doc/zarv_dll/hosts.md README \
            "share/zarv_dll/python/zarv-$version-py3-none-any.whl"; do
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

# Every file and folder the README at the top lists is there.
listed=$(awk '/^What is here/ { on = 1; next } on && /^[^ -]/ { exit }
    on && /^  [^ ]/ { print $1 }' "$root/README")
[[ $(wc -w <<<"$listed") -ge 9 ]] || fail "README lists too little: $listed"
for named in $listed; do
    [[ -e $root/${named%/} ]] || fail "README lists $named, which the archive does not hold"
done

# The wheel in a fresh virtual environment that has pip and nothing else (no
# setuptools, no wheel, no network), against the archive's library: on the
# machine's own architecture only.
if ((${#emulator[@]} == 0)); then
    /usr/bin/python3 -m venv "$work/venv" >/dev/null
    "$work/venv/bin/python" -m pip uninstall --quiet --yes setuptools wheel >/dev/null 2>&1 || true
    if "$work/venv/bin/python" -c "import setuptools" 2>/dev/null ||
       "$work/venv/bin/python" -c "import wheel" 2>/dev/null; then
        fail "the bare virtual environment still has setuptools or wheel"
    fi
    "$work/venv/bin/python" -m pip install --quiet --no-index \
        "$root/share/zarv_dll/python/zarv-$version-py3-none-any.whl" || fail "pip install the wheel"
    got=$(ZARV_DLL_LIBRARY=$root/lib/libzarv_dll.so.1 "$work/venv/bin/python" -m zarv bearing \
          52.52 13.405 48.8566 2.3522) || fail "python -m zarv bearing: $got"
    [[ $got == "$expected_bearing" ]] || fail "python -m zarv bearing from the wheel: $got"
    got=$(ZARV_DLL_LIBRARY=$root/lib/libzarv_dll.so.1 "$work/venv/bin/python" -m zarv beam \
          DL1ABC --from JO62QM) || fail "python -m zarv beam: $got"
    [[ $got == "$expected_beam" ]] || fail "python -m zarv beam from the wheel: $got"
fi

if ((failures > 0)); then
    exit 1
fi
echo "$(basename "$archive"): contents checked, the unpacked zarv-host ran${emulator:+ under ${emulator[0]}}"
