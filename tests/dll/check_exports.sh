#!/usr/bin/env bash
# The shared library exports exactly the fourteen functions, and no other
# function or object.
#
#   check_exports.sh LIBRARY [NM]     (NM: the target's nm when cross-built)
set -euo pipefail
library=$1
nm=${2:-nm}
expected="uo_angle_CPP_CONSTRUCTOR
uo_angle_CPP_DESTRUCTOR
uo_anglecf_angle
uo_anglecf_ewinkel
uo_anglecf_r
uo_qrz_CPP_CONSTRUCTOR
uo_qrz_CPP_DESTRUCTOR
uo_qrzcf_get_qrz_data
uo_qrzcf_get_qrz_header_index
uo_qrzcf_get_qrz_index_block
uo_qrzcf_get_qrz_strcmp
zarv_dll_CPP_CONSTRUCTOR
zarv_dll_CPP_DESTRUCTOR
zarv_dllcf_angle"
# Every defined dynamic symbol but the absolute ones a version script adds.
actual=$("$nm" -D --defined-only "$library" | awk '$2 != "A" {print $2 " " $3}' | sort -k2)
functions=$(awk '$1 == "T" {print $2}' <<<"$actual" | LC_ALL=C sort)
others=$(awk '$1 != "T"' <<<"$actual")
status=0
if [[ "$functions" != "$(LC_ALL=C sort <<<"$expected")" ]]; then
    echo "exported functions differ from the fourteen:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$functions") || true
    status=1
fi
if [[ -n "$others" ]]; then
    echo "other exported symbols:"
    echo "$others"
    status=1
fi
[[ $status == 0 ]] && echo "exports: exactly the fourteen functions"
exit $status
