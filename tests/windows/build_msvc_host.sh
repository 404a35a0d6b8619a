#!/usr/bin/env bash
# Builds link_host.c for the MSVC ABI with clang and lld-link, linked at build
# time against zarv_dll.lib, with no MSVC headers or libraries: the host needs
# no C run-time, and the three kernel32 functions it calls come from an
# import library made here.
#
#   build_msvc_host.sh 32|64 SOURCE.c INCLUDE_DIR ZARV_DLL_LIB OUTPUT.exe
set -euo pipefail
bits=$1 source=$2 include=$3 zarv_lib=$4 output=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $bits == 32 ]]; then
    target=i686-pc-windows-msvc machine=i386 kill_at=-k
    kernel32="GetStdHandle@4 WriteFile@20 GetCommandLineA@0 ExitProcess@4"
else
    target=x86_64-pc-windows-msvc machine=i386:x86-64 kill_at=
    kernel32="GetStdHandle WriteFile GetCommandLineA ExitProcess"
fi
{
    echo "LIBRARY kernel32.dll"
    echo "EXPORTS"
    for name in $kernel32; do echo "    $name"; done
} >"$work/kernel32.def"
llvm-dlltool -m "$machine" -d "$work/kernel32.def" -l "$work/kernel32.lib" $kill_at
clang --target="$target" -ffreestanding -fno-stack-protector -O1 -Wall -Werror -DZARV_NO_CRT \
    -I "$include" -c "$source" -o "$work/link_host.obj"
lld-link /nologo /entry:host_start /subsystem:console /nodefaultlib "/out:$output" \
    "$work/link_host.obj" "$zarv_lib" "$work/kernel32.lib"
