#!/usr/bin/env bash
# Runs a Windows test program under Wine inside a virtual X display, so that
# message boxes are real windows. The Wine prefix lives in the build folder
# and is made once; its first start takes some seconds.
set -euo pipefail
program=$1
shift
build=$(cd "$(dirname "$program")/.." && pwd)
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w 2>/dev/null || /usr/lib/wine/wineserver64 -w
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$wine" "$program" "$@"
