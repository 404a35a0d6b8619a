#!/usr/bin/env bash
# Rebuilds an index under Wine while two readers look keys up in it, as
# separate Windows programs in one Wine session: every build must go through,
# every answer be right, and no reader stop at a message box (a reader that
# does not end in time).
#
#   rebuild_under_readers.sh rebuild_race.exe WORK_FOLDER [ROUNDS]
set -euo pipefail
race=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rounds=${3:-20}
rm -rf "$work" && mkdir -p "$work"
build=$(cd "$(dirname "$race")/.." && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 WINEPREFIX="$build/wineprefix"
wine=/usr/lib/wine/wine64
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w 2>/dev/null || /usr/lib/wine/wineserver64 -w
fi
name="Z:$work/calls"
"$wine" "$race" build "$name" 1 >/dev/null
export race wine name rounds work
status=0
timeout 600 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$wine" "$race" read "$name.idx" "Z:$work/stop" >"$work/read1.txt" 2>"$work/read1.err" &
    r1=$!
    "$wine" "$race" read "$name.idx" "Z:$work/stop" >"$work/read2.txt" 2>"$work/read2.err" &
    r2=$!
    "$wine" "$race" build "$name" "$rounds" >"$work/build.txt" 2>"$work/build.err" || true
    touch "$work/stop"
    # A reader waiting at a message box never ends.
    for reader in $r1 $r2; do
        for _ in $(seq 120); do kill -0 $reader 2>/dev/null || break; sleep 1; done
        if kill -0 $reader 2>/dev/null; then echo "a reader did not end: a message box?"; exit 1; fi
    done
    wait $r1 $r2
' || status=$?
tr -d '\r' <"$work/build.txt"; tr -d '\r' <"$work/read1.txt"; tr -d '\r' <"$work/read2.txt"
head -5 "$work/build.err" "$work/read1.err" "$work/read2.err" | tr -d '\r'
grep -q "builds $rounds, failed 0" "$work/build.txt" || { echo "FAIL: builds failed"; exit 1; }
for r in read1 read2; do
    grep -Eq "look-ups [1-9][0-9]*, wrong 0" "$work/$r.txt" || { echo "FAIL: $r"; exit 1; }
done
((status == 0)) || { echo "FAIL: the session ended with status $status"; exit 1; }
echo "ok: $rounds builds under two readers, none failed, no wrong answer, no message box"
