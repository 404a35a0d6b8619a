#!/usr/bin/env bash
# zarv-host.exe (through zarv_station.dll beside it) never loads a
# zarv_dll.dll from the folder it is started in: with no zarv_dll.dll beside
# it, it fails to load the library (exit 3) and the planted DLL's entry never
# runs; with the real DLL beside it, it uses that one.
#
#   check_planted_dll.sh ZARV-HOST.EXE ZARV_STATION.dll REAL.dll PLANTED.dll WINE_HOME
set -euo pipefail
host=$(realpath "$1") station=$(realpath "$2") real=$(realpath "$3") planted=$(realpath "$4")
export ZARV_WINE_HOME=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-planted-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/app" "$work/start"
cp "$host" "$work/app/zarv-host.exe"
cp "$station" "$work/app/zarv_station.dll"
cp "$planted" "$work/start/zarv_dll.dll"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work/start"
status=0
out=$(bash "$here/wine-run.sh" "$work/app/zarv-host.exe" bearing 0 0 0 90 2>&1 | tr -d '\r') ||
    status=$?
[[ -e planted-dll-was-loaded ]] && fail "zarv-host.exe ran the entry of the DLL in its start folder"
((status == 3)) || fail "with no DLL beside it, exit code $status, not 3: $out"
[[ $out == *"cannot load zarv_dll.dll"* ]] || fail "no load failure named: $out"

cp "$real" "$work/app/zarv_dll.dll"
out=$(bash "$here/wine-run.sh" "$work/app/zarv-host.exe" bearing 0 0 0 90 2>&1 | tr -d '\r') ||
    fail "with the DLL beside it: $out"
[[ -e planted-dll-was-loaded ]] && fail "zarv-host.exe ran the planted DLL's entry"
[[ $out == *"bearing:            90.000 degrees"* ]] || fail "with the DLL beside it: $out"
((failures == 0)) && echo "zarv-host.exe loaded no planted DLL"
exit $((failures > 0))
