#!/usr/bin/env bash
# Windows names are the same in any case: `build CALLS`, then `build calls`,
# must leave the live CALLS.dat as it was (never opened for writing, never
# truncated, never removed while an index names it), and the index answer.
#
#   check_case_rebuild.sh zarv-host.exe WORK_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
run() { bash "$here/wine-run.sh" "$host" "$@" 2>/dev/null | tr -d '\r'; }
printf 'QF2RS,old\n' >"$work/old.csv"
printf 'QF2RS,new\nQA1AA,more\n' >"$work/new.csv"
run build "Z:$work/old.csv" "Z:$work/CALLS" >/dev/null
[[ -f $work/CALLS.dat ]] || { echo "FAIL: no CALLS.dat"; exit 1; }
before=$(stat -c '%i %s %Y' "$work/CALLS.dat"; md5sum <"$work/CALLS.dat")
out=$(run build "Z:$work/new.csv" "Z:$work/calls")
[[ $out == *"calls.1.dat: 2 keys"* ]] || { echo "FAIL: build calls: $out"; exit 1; }
after=$(stat -c '%i %s %Y' "$work/CALLS.dat"; md5sum <"$work/CALLS.dat")
[[ $before == "$after" ]] || { echo "FAIL: the live CALLS.dat was written: $before / $after"; exit 1; }
got=$(run lookup QF2RS --index "Z:$work/CALLS.idx")
[[ $got == "QF2RS: new" ]] || { echo "FAIL: lookup after the rebuild: $got"; exit 1; }
run build "Z:$work/old.csv" "Z:$work/CaLLs" >/dev/null
got=$(run lookup QF2RS --index "Z:$work/calls.idx")
[[ $got == "QF2RS: old" ]] || { echo "FAIL: lookup after the second rebuild: $got"; exit 1; }
echo "ok: builds of CALLS, calls and CaLLs never wrote the live data file"
