#!/usr/bin/env bash
# Runs a Windows program under Wine inside a virtual X display, so that
# message boxes are real windows. A 64-bit program runs under wine64 in a
# 64-bit prefix, a 32-bit one under Debian's wine32 in a 32-bit prefix: where
# this machine's kernel runs 32-bit programs natively, elsewhere under
# qemu-i386 through tests/windows/wine32-qemu.sh. Each prefix lives in the
# build folder above the program's and is made once (its first start takes
# some seconds).
#
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
#
# ZARV_WINE_HOME  the folder for the prefixes (default: the build folder)
# ZARV_WINE32     native or qemu: how 32-bit programs run (default: natively
#                 when the kernel runs Wine's 32-bit loader, else qemu)
# ZARV_WINE_DESKTOP  1: under qemu-i386, Wine starts explorer, which gives
#                 message boxes their desktop (a run takes some ten seconds);
#                 otherwise a program runs bare, in about a second, and a
#                 message box cannot show (wine32-qemu.sh --desktop, --bare).
#
# Under qemu-i386 the runs in one prefix take turns, each with a Wine
# session of its own, and the program's output is passed on once it has
# ended: Wine's own processes would hold a pipe open after the program.
set -euo pipefail
program=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
# The prefixes live in ZARV_WINE_HOME, or in the build folder above the program.
build=${ZARV_WINE_HOME:-$(cd "$(dirname "$program")/.." && pwd)}
# The PE header's machine field: 0x014c is 32-bit x86, 0x8664 x86-64.
pe_offset=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$program" | tr -d ' ')
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
display=(xvfb-run -a -s "-screen 0 1024x768x24")
wineserver=/usr/lib/wine/wineserver

# Makes the prefix with WINE when it has not been made yet.
make_prefix() {
    local wine=$1
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        mkdir -p "$WINEPREFIX"
        "$wine" wineboot --init >/dev/null 2>&1 || true
        "$wineserver" -w 2>/dev/null || /usr/lib/wine/wineserver64 -w
    fi
}

if [[ $machine != 014c ]]; then
    export WINEARCH=win64 WINEPREFIX="$build/wineprefix"
    make_prefix /usr/lib/wine/wine64
    exec "${display[@]}" /usr/lib/wine/wine64 "$program" "$@"
fi

export WINEARCH=win32 WINEPREFIX="$build/wineprefix32"
way=${ZARV_WINE32:-}
if [[ -z $way ]]; then
    way=qemu
    if /usr/lib/wine/wine --version >/dev/null 2>&1; then
        way=native
    fi
fi
if [[ $way == native ]]; then
    make_prefix /usr/lib/wine/wine
    exec "${display[@]}" /usr/lib/wine/wine "$program" "$@"
fi
if [[ $way != qemu ]]; then
    echo "wine-run.sh: ZARV_WINE32 is native or qemu, not '$way'" >&2
    exit 2
fi

# Under qemu-i386: one run at a time in this prefix.
mkdir -p "$build"
exec 9>"$build/wineprefix32.lock"
flock 9
bash "$here/wine32-qemu.sh" "$build/wine32-qemu"
wine=$build/wine32-qemu/lib/wine/wine
# Ends the session: Wine's own processes (explorer) may outlive the
# program, and the next run must not join this session, where it would wait
# for a wineboot that never comes.
end_session() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}
mkdir -p "$WINEPREFIX"
run=$(mktemp -d "${TMPDIR:-/tmp}/zarv-wine32-XXXXXX")
trap 'end_session; rm -rf "$run"' EXIT
status=0
if [[ ${ZARV_WINE_DESKTOP:-} == 1 ]]; then
    ZARV_WINE_EXIT_STATUS=$run/status "${display[@]}" "$wine" --desktop "$program" "$@" \
        >"$run/out" 2>"$run/err" </dev/null || status=$?
else
    ZARV_WINE_EXIT_STATUS=$run/status "$wine" --bare "$program" "$@" \
        >"$run/out" 2>"$run/err" </dev/null || status=$?
fi
end_session
cat "$run/out"
cat "$run/err" >&2
# Killed by Wine's server after it had ended (wine32_qemu_preload.c): the
# status the program ended with.
if ((status == 128 + 9)) && [[ -s $run/status ]]; then
    status=$(<"$run/status")
    echo "wine-run.sh: $(basename "$program") ended with status $status; Wine's server then" \
         "killed qemu-i386, which took longer to exit than the server waits" >&2
fi
exit "$status"
