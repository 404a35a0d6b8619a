#!/usr/bin/env bash
# Reads a zarv_dll.dll's tables with objdump -p and checks them: exactly the
# fourteen names, undecorated, at ordinals 1 to 14 in order; only Windows'
# own DLLs imported; on 32-bit every export __stdcall (the callee pops its
# arguments: the symbol carries @bytes and the function returns with ret $bytes).
set -euo pipefail
dll=$1 objdump=$2 bits=$3

names=(zarv_dllcf_angle zarv_dll_CPP_CONSTRUCTOR zarv_dll_CPP_DESTRUCTOR
       uo_anglecf_ewinkel uo_anglecf_angle uo_anglecf_r uo_angle_CPP_CONSTRUCTOR
       uo_angle_CPP_DESTRUCTOR uo_qrzcf_get_qrz_header_index uo_qrzcf_get_qrz_index_block
       uo_qrzcf_get_qrz_strcmp uo_qrzcf_get_qrz_data uo_qrz_CPP_CONSTRUCTOR
       uo_qrz_CPP_DESTRUCTOR)
# Bytes of arguments each export takes on 32-bit: a handle is 4, a double 8.
arg_bytes=(36 0 4 36 28 20 0 4 28 20 12 16 0 4)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

table=$("$objdump" -p "$dll")
stripped=no
# Read whole before it is searched: grep -q leaving a pipe early would end
# objdump by SIGPIPE, and pipefail would take that for no match.
symbols=$("$objdump" -t "$dll")
grep -q '\[ *[0-9]*\](sec' <<<"$symbols" || stripped=yes
base=$(awk '/^ImageBase/ {print $2}' <<<"$table")
ordinal_base=$(awk '/Export Address Table -- Ordinal Base/ {print $NF}' <<<"$table")
[[ $ordinal_base == 1 ]] || fail "ordinal base is '$ordinal_base', not 1"

# Name -> ordinal from the name table ("[   6] uo_angle_CPP_CONSTRUCTOR", the
# number counted from the base), ordinal -> address from the address table.
declare -A ordinal_of address_of
while read -r index name; do
    ordinal_of[$name]=$((index + ordinal_base))
done < <(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
         sed -n 's/^\s*\[\s*\([0-9]*\)\] \(\S*\)$/\1 \2/p')
while read -r ordinal rva; do
    address_of[$ordinal]=$rva
done < <(sed -n 's/^\s*\[\s*[0-9]*\] +base\[\s*\([0-9]*\)\] \([0-9a-f]*\) Export RVA/\1 \2/p' <<<"$table")

((${#ordinal_of[@]} == 14)) || fail "${#ordinal_of[@]} exported names, not 14: ${!ordinal_of[*]}"
((${#address_of[@]} == 14)) || fail "${#address_of[@]} exported addresses, not 14"

for i in "${!names[@]}"; do
    name=${names[$i]} want=$((i + 1))
    got=${ordinal_of[$name]:-none}
    [[ $got == "$want" ]] || { fail "$name at ordinal $got, not $want"; continue; }
    if [[ $bits == 32 ]]; then
        start=$((0x$base + 0x${address_of[$got]}))
        code=$("$objdump" -d "$dll" --start-address=$start --stop-address=$((start + 256)))
        label="_${name}@${arg_bytes[$i]}"
        # A stripped DLL (the release archive's) has no symbols to name.
        if [[ $stripped == no ]]; then
            grep -q "<$label>:" <<<"$code" || fail "$name: no stdcall symbol $label at its address"
        fi
        first_ret=$(grep -m1 -E '\sret' <<<"$code" | sed 's/.*\sret\s*//')
        if ((arg_bytes[i] == 0)); then
            [[ -z $first_ret ]] || fail "$name returns with ret $first_ret, not a plain ret"
        else
            [[ $first_ret == "\$$(printf '0x%x' "${arg_bytes[$i]}")" ]] ||
                fail "$name returns with ret '$first_ret', not ret \$${arg_bytes[$i]}"
        fi
    fi
done

# No name but the fourteen (the loader's entry and internal symbols stay
# private).
for name in "${!ordinal_of[@]}"; do
    [[ " ${names[*]} " == *" $name "* ]] || fail "unexpected export $name"
done

# Self-contained: Windows' own DLLs only, never the MinGW run-time DLLs.
while read -r imported; do
    case ${imported,,} in
        kernel32.dll | user32.dll | msvcrt.dll) ;;
        *) fail "imports $imported" ;;
    esac
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$table")

grep -q "DLL Name" <<<"$table" || fail "no import table found"
if ((failures == 0)); then
    echo "$bits-bit $dll: fourteen undecorated exports at ordinals 1 to 14$([[ $bits == 32 ]] && echo ', all stdcall'), imports only Windows' own DLLs"
fi
exit $((failures > 0))
