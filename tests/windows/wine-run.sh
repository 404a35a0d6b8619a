#!/usr/bin/env bash
# Runs a Windows program under Wine inside a virtual X display, so that
# message boxes are real windows. A 32-bit program runs under Debian's wine32
# in a 32-bit prefix, a 64-bit one under wine64 in a 64-bit prefix; each
# prefix lives in the build folder above the program's and is made once (its
# first start takes some seconds).
#
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
program=$1
shift
# The prefixes live in ZARV_WINE_HOME, or in the build folder above the program.
build=${ZARV_WINE_HOME:-$(cd "$(dirname "$program")/.." && pwd)}
# The PE header's machine field: 0x014c is 32-bit x86, 0x8664 x86-64.
pe_offset=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$program" | tr -d ' ')
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ $machine == 014c ]]; then
    export WINEARCH=win32 WINEPREFIX="$build/wineprefix32"
    wine=/usr/lib/wine/wine
else
    export WINEARCH=win64 WINEPREFIX="$build/wineprefix"
    wine=/usr/lib/wine/wine64
fi
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w 2>/dev/null || /usr/lib/wine/wineserver64 -w
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$wine" "$program" "$@"
