#!/usr/bin/env bash
# Checks a Python wheel of the package zarv for this machine as a user gets
# it: what it holds (the package, zarv_station and zarv_dll, the station's
# data), then installs it with pip alone into a fresh virtual environment
# that has no setuptools, no wheel and no network, and runs it from an empty
# folder with a clean environment (no ZARV_* variables, no LD_LIBRARY_PATH,
# no PYTHONPATH): python -m zarv beam, and a program that imports zarv.
#
#   check_wheel.sh WHEEL
#   check_wheel.sh --contents WHEEL    what it holds only (a wheel of another machine)
set -euo pipefail
contents_only=
if [[ ${1:-} == --contents ]]; then
    contents_only=1
    shift
fi
wheel=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
expected_beam=$(<"$here/../data/beam-dl1abc-jo62qm.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-wheel-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case $(basename "$wheel") in
    *-win32.whl | *-win_amd64.whl) libraries="zarv/zarv_station.dll zarv/zarv_dll.dll" ;;
    *) libraries="zarv/libzarv_station.so.1 zarv/libzarv_dll.so.1" ;;
esac
held=$(/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
       "$wheel")
for file in zarv/__init__.py zarv/__main__.py zarv/_station.py $libraries zarv/countries.idx \
            zarv/countries.dat zarv/sample.idx zarv/sample.dat zarv/land.txt; do
    grep -qxF "$file" <<<"$held" || fail "the wheel holds no $file"
done
for gone in zarv/countries.py zarv/index.py zarv/logs.py zarv/locator.py zarv/values.py; do
    grep -qxF "$gone" <<<"$held" && fail "the wheel still holds $gone"
done

if [[ -z $contents_only ]]; then
    /usr/bin/python3 -m venv "$work/venv" >/dev/null
    "$work/venv/bin/python" -m pip uninstall --quiet --yes setuptools wheel >/dev/null 2>&1 || true
    if "$work/venv/bin/python" -c "import setuptools" 2>/dev/null ||
       "$work/venv/bin/python" -c "import wheel" 2>/dev/null; then
        fail "the bare virtual environment still has setuptools or wheel"
    fi
    "$work/venv/bin/python" -m pip install --quiet --no-index "$wheel" || fail "pip install the wheel"
    mkdir "$work/empty"
    clean=(env -i -C "$work/empty" "PATH=/usr/bin:/bin" "HOME=$work")
    got=$("${clean[@]}" "$work/venv/bin/python" -m zarv beam DL1ABC --from JO62QM 2>&1) ||
        fail "python -m zarv beam: $got"
    [[ $got == "$expected_beam" ]] || fail "python -m zarv beam DL1ABC --from JO62QM: $got"
    got=$("${clean[@]}" "$work/venv/bin/zarv" lookup qf2rs 2>&1) || fail "zarv lookup: $got"
    [[ $got == "QF2RS: 47.498,19.040" ]] || fail "zarv lookup qf2rs: $got"
    # shellcheck disable=SC2016
    program='
import os, zarv
here = os.path.dirname(zarv.__file__)
b = zarv.beam("DL1ABC", "JO62QM")
print(b.country.name, "%.1f" % b.short_path.bearing, "%.0f" % b.short_path.distance)
with zarv.Countries(mode="snapshot") as countries:
    print(countries.release(), countries.path == os.path.join(here, "countries.idx"))
    print(countries.beam_map("map.svg", "JO62QM", date="2026-01-01").countries)
print(zarv.lookup(None, "QF2RS", zarv.sample_index()))
print(zarv._station.station().zarv_path.startswith(here))
'
    got=$("${clean[@]}" "$work/venv/bin/python" -c "$program" 2>&1) || fail "import zarv: $got"
    [[ $got == "Fed. Rep. of Germany 235.3 287
VER20230502 True
346
47.498,19.040
True" ]] || fail "import zarv: $got"
    grep -q '<path id="land"' "$work/empty/map.svg" 2>/dev/null ||
        fail "the map drew no land from the wheel's land.txt"
fi

if ((failures > 0)); then
    exit 1
fi
if [[ -n $contents_only ]]; then
    echo "$(basename "$wheel"): contents checked"
else
    echo "$(basename "$wheel"): checked, installed with pip alone and run with a clean environment"
fi
