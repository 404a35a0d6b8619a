#!/usr/bin/env bash
# Checks a Python wheel of the package zarv for this machine as a user gets
# it: what it holds (the package, zarv_station, zarv_dll and zarv-host, the
# station's data), then installs it with pip alone into a fresh virtual
# environment that has no setuptools, no wheel and no network, and runs it
# from an empty folder with a clean environment (no ZARV_* variables, no
# LD_LIBRARY_PATH, no PYTHONPATH, no zarv-host on PATH): the console script
# zarv-host and python -m zarv (the arguments, standard input and output,
# standard error, exit codes and a SIGTERM passed through), and a program
# that imports zarv.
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
# A user data folder of the check's own: nothing of the user's is read or
# written, and the note on an old country file counts as given today.
export ZARV_DATA_DIR="$work/user-data"
mkdir "$ZARV_DATA_DIR"
date +%s > "$ZARV_DATA_DIR/age-noted"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case $(basename "$wheel") in
    *-win32.whl | *-win_amd64.whl)
        host=zarv/zarv-host.exe
        libraries="zarv/zarv_station.dll zarv/zarv_dll.dll $host" ;;
    *)
        host=zarv/zarv-host
        libraries="zarv/libzarv_station.so.1 zarv/libzarv_dll.so.1 $host" ;;
esac
held=$(/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
       "$wheel")
for file in zarv/__init__.py zarv/__main__.py zarv/_station.py $libraries zarv/countries.idx \
            zarv/countries.dat zarv/sample.idx zarv/sample.dat zarv/land.txt; do
    grep -qxF "$file" <<<"$held" || fail "the wheel holds no $file"
done
# zarv-host as a program: the one for this wheel's platform, and (where the
# mode counts) one pip installs as a program.
/usr/bin/python3 - "$wheel" "$host" <<'PYTHON' || fail "the wheel's $host"
import sys, zipfile
wheel, name = sys.argv[1:]
with zipfile.ZipFile(wheel) as held:
    info = held.getinfo(name)
    body = held.read(info)
if name.endswith(".exe"):
    machine = {"win32": 0x14C, "win_amd64": 0x8664}[wheel.rsplit("-", 1)[1][:-len(".whl")]]
    pe = int.from_bytes(body[0x3C:0x40], "little")
    assert body[:2] == b"MZ" and body[pe:pe + 4] == b"PE\0\0", "no Windows program"
    got = int.from_bytes(body[pe + 4:pe + 6], "little")
    assert got == machine, "a program for the machine %#x, not %#x" % (got, machine)
else:
    assert body[:4] == b"\x7fELF", "no ELF program"
    mode = info.external_attr >> 16
    assert mode & 0o111, "not marked as a program (mode %o)" % mode
PYTHON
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
    # With no variable the user data folder is HOME's: the note on an old
    # country file counts as given today there too.
    mkdir -p "$work/.local/share/zarv"
    date +%s > "$work/.local/share/zarv/age-noted"
    # The console script and python -m zarv: zarv-host, its words, streams and
    # exit codes.
    for command in "$work/venv/bin/zarv-host" "$work/venv/bin/python -m zarv"; do
        read -ra run <<<"$command"
        got=$("${clean[@]}" "${run[@]}" beam DL1ABC --from JO62QM 2>&1) ||
            fail "$command beam: $got"
        [[ $got == "$expected_beam" ]] || fail "$command beam DL1ABC --from JO62QM: $got"
        got=$("${clean[@]}" "${run[@]}" lookup qf2rs 2>&1) || fail "$command lookup: $got"
        [[ $got == "QF2RS: 47.498,19.040" ]] || fail "$command lookup qf2rs: $got"
        got=$(printf 'DL1ABC\nQ1ABC\n' | "${clean[@]}" "${run[@]}" beam - 2>"$work/err" | wc -l)
        [[ $got == 3 && $(<"$work/err") == "zarv-host: 2 calls: 1 with a country, 1 without, 0 not calls" ]] ||
            fail "$command beam -: $got rows, $(<"$work/err")"
        for case in "1|beam Q1ABC" "2|beam DL1ABC --from JO6" "3|lookup QA1 --index missing.idx"; do
            read -ra words <<<"${case#*|}"
            status=0
            "${clean[@]}" "${run[@]}" "${words[@]}" >/dev/null 2>"$work/err" || status=$?
            [[ $status == "${case%%|*}" && $(<"$work/err") != *Traceback* ]] ||
                fail "$command ${words[*]}: exit status $status, $(<"$work/err")"
        done
        # A cluster's feed held open, stopped by SIGTERM once the first spot is
        # answered: zarv-host ends by the signal, and nothing is left running
        # that holds its output open.
        rm -f "$work/feed" "$work/answers" && mkfifo "$work/feed" "$work/answers"
        "${clean[@]}" "${run[@]}" spots <"$work/feed" >"$work/answers" 2>/dev/null &
        pid=$!
        exec 3>"$work/feed" 4<"$work/answers"
        echo "DX de W3LPL:     14025.0  DL1ABC       cq cq                          0912Z" >&3
        answer=
        read -r -t 60 answer <&4 || true
        kill -TERM "$pid"
        status=0
        wait "$pid" || status=$?
        ended=0
        read -r -t 10 _ <&4 || ended=$?
        exec 3>&- 4<&-
        [[ $status == 143 && $ended == 1 && $answer == *"[DL Fed. Rep. of Germany]" ]] ||
            fail "$command spots stopped by SIGTERM: exit status $status, '$answer'," \
                 "the output's end $ended"
    done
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
