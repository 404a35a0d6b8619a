#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds,
# default 60) from its committed seed corpus. New inputs and any crash go
# under build/fuzz; the figures of each run go to build/fuzz/report.txt.
# Every target runs even when one fails; the script then fails, naming each.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
report=build/fuzz/report.txt
: >"$report"
failed=()
# Every target: fuzz/fuzz_NAME.cpp, seeds in fuzz/corpus/NAME/.
for source in fuzz/fuzz_*.cpp; do
    target=${source#fuzz/fuzz_}
    target=${target%.cpp}
    work=build/fuzz/corpus/$target
    mkdir -p "$work" build/fuzz/artifacts
    echo "=== fuzz_$target, $seconds s"
    log=build/fuzz/$target.log
    if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz_$target failed: the input is in build/fuzz/artifacts" >&2
        echo "fuzz_$target: FAILED, $(grep -m1 -E '^oracle: |ERROR: ' "$log" || echo 'see its log')" \
            >>"$report"
        failed+=("fuzz_$target")
        continue
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    done_line=$(grep -E '^#[0-9]+\s+DONE' "$log" | tail -n 1)
    echo "fuzz_$target: $execs inputs in $seconds s; ${done_line#*DONE   }" | tee -a "$report"
done
if ((${#failed[@]})); then
    echo "failed: ${failed[*]} (build/fuzz/report.txt, build/fuzz/artifacts)" >&2
    exit 1
fi
