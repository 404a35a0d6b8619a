#!/usr/bin/env bash
# The table of export calls (export_table.c) run in each DLL under Wine and
# set beside the same table run in the x86-64 Linux library
# (compare_export_tables.py): keys, header fields, values, comparisons and
# objects bit-identical, geometry within the tolerances README.md states.
#
#   check_export_table.sh REFERENCE_BUILD DLL_BUILD...
#
# REFERENCE_BUILD is a folder for the Linux library and the table's Linux
# build, made there with this machine's compilers; each DLL_BUILD is the
# build folder of the win32 or the win64 preset (bin/zarv_dll.dll,
# bin/export_table.exe), whose Wine prefix the run uses.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
reference=$(realpath -m "$1")
shift
cmake -S "$root" -B "$reference" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARV_WERROR=ON \
    -DZARV_BUILD_TESTS=OFF -DZARV_BUILD_EXAMPLES=OFF -DZARV_STATION=OFF -DZARV_INSTALL=OFF \
    >"$reference.log" 2>&1 || { cat "$reference.log"; exit 1; }
cmake --build "$reference" --target zarv_dll >>"$reference.log" 2>&1 || { cat "$reference.log"; exit 1; }
"${CC:-cc}" -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I "$root/include" "$here/export_table.c" \
    -ldl -o "$reference/export_table"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarv-export-table-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Each run in a folder of its own: the table writes its files there.
mkdir "$work/linux"
(cd "$work/linux" && "$reference/export_table" "$reference/src/libzarv_dll.so") >"$work/linux.txt"
tables=()
for build in "$@"; do
    build=$(realpath "$build")
    name=$(basename "$build")
    mkdir "$work/$name"
    (cd "$work/$name" &&
        bash "$here/wine-run.sh" "$build/bin/export_table.exe" "Z:$build/bin/zarv_dll.dll") \
        >"$work/$name.txt"
    tables+=("$name=$work/$name.txt")
done
# The comparison first shows that it catches faults made in the reference.
python3 "$here/compare_export_tables.py" --check-itself "$work/linux.txt"
python3 "$here/compare_export_tables.py" "$work/linux.txt" "${tables[@]}"
