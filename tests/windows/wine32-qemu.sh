#!/usr/bin/env bash
# Wine's 32-bit loader under qemu-i386, for a machine whose kernel runs no
# 32-bit programs ("32-bit emulation disabled").
#
#   wine32-qemu.sh FOLDER
#       makes FOLDER a loader folder, or brings it up to date: Wine's own
#       layout, with lib/i386-linux-gnu/wine and share/wine linked to
#       Debian's wine32, a copy of Wine's 32-bit loader (lib/wine/wine-i386),
#       the preload library built from wine32_qemu_preload.c with
#       i686-linux-gnu-gcc, and lib/wine/wine, a link to this script
#   FOLDER/lib/wine/wine [--bare | --desktop] [WINE ARGUMENTS...]
#       runs Wine's loader under qemu-i386, the preload library given to the
#       guest only
#
# Wine finds its libraries and data relative to its loader, and starts its
# other processes by running the file named like its own argv[0] in its
# loader's folder: that is this script again, so each of them runs under
# qemu-i386 too. How much of Wine starts:
#
#   (neither)  all of it, as on any machine: wineboot (which fills a new
#              prefix, some 30 seconds), services and drivers, explorer.
#              Some of Wine's services crash under qemu, and now and then
#              they take the desktop with them.
#   --bare     nothing but the program: the guest's argv[0] names no file in
#              the folder, so Wine finds nothing to start. About a second; a
#              window or message box cannot show.
#   --desktop  the program and explorer, which gives windows and message
#              boxes their desktop, but neither wineboot nor, through it, any
#              service; ZARV_WINE32_DESKTOP=1 passes this on to every process
#              Wine starts. About ten seconds with four message boxes.
#
# --bare and --desktop run in bootstrap mode (WINEBOOTSTRAPMODE=1): Wine takes
# its built-in DLLs from its library folder, so a program runs in a prefix
# that wineboot never filled. WINELOADERNOEXEC=1 keeps Wine from starting its
# loader anew at start-up, which the kernel could not run.
set -euo pipefail

name=$(basename "$0")
if [[ $name == wine ]]; then
    here=$(cd "$(dirname "$0")" && pwd)
    guest=(-E WINELOADERNOEXEC=1 -E "LD_PRELOAD=$here/wine32-qemu-preload.so")
    argv0=$here/wine
    case ${1:-} in
        --bare)
            shift
            guest+=(-E WINEBOOTSTRAPMODE=1)
            argv0=$here/wine-starts-nothing
            ;;
        --desktop)
            shift
            export ZARV_WINE32_DESKTOP=1
            ;;
    esac
    if [[ ${ZARV_WINE32_DESKTOP:-} == 1 ]]; then
        if [[ ${1:-} == *wineboot.exe ]]; then
            exit 1
        fi
        guest+=(-E WINEBOOTSTRAPMODE=1)
    fi
    exec qemu-i386 -0 "$argv0" "${guest[@]}" "$here/wine-i386" "$@"
fi

if (($# != 1)); then
    echo "usage: wine32-qemu.sh FOLDER" >&2
    exit 2
fi
folder=$1
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$folder/lib/wine" "$folder/lib/i386-linux-gnu" "$folder/share"
ln -sfn /usr/lib/i386-linux-gnu/wine "$folder/lib/i386-linux-gnu/wine"
ln -sfn /usr/share/wine "$folder/share/wine"
ln -sfn /usr/lib/wine/wineserver "$folder/lib/wine/wineserver"
ln -sfn "$source_dir/wine32-qemu.sh" "$folder/lib/wine/wine"
# A copy, not a link: Wine takes its folder from the path of its executable.
if ! cmp -s /usr/lib/wine/wine "$folder/lib/wine/wine-i386"; then
    cp /usr/lib/wine/wine "$folder/lib/wine/wine-i386.new"
    mv -f "$folder/lib/wine/wine-i386.new" "$folder/lib/wine/wine-i386"
fi
preload=$folder/lib/wine/wine32-qemu-preload.so
if [[ ! $preload -nt $source_dir/wine32_qemu_preload.c ]]; then
    i686-linux-gnu-gcc -std=gnu11 -shared -fPIC -O2 -Wall -Wextra -Wpedantic -Werror \
        -o "$preload.new" "$source_dir/wine32_qemu_preload.c"
    mv -f "$preload.new" "$preload"
fi
