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
# One libFuzzer process keeps one core busy: as many targets run at once as
# this machine has cores, so the leg's time shrinks with the cores it is given.
jobs=$(nproc)

# Runs one target, fuzz/fuzz_NAME.cpp with its seeds in fuzz/corpus/NAME/;
# its line of figures (or of failure) goes to build/fuzz/NAME.result.
run_target() {
    local target=$1 work=build/fuzz/corpus/$1 log=build/fuzz/$1.log result=build/fuzz/$1.result
    mkdir -p "$work" build/fuzz/artifacts
    echo "=== fuzz_$target, $seconds s"
    if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz_$target failed: the input is in build/fuzz/artifacts" >&2
        echo "fuzz_$target: FAILED, $(grep -m1 -E '^oracle: |ERROR: ' "$log" || echo 'see its log')" \
            >"$result"
        return 1
    fi
    local execs done_line
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    done_line=$(grep -E '^#[0-9]+\s+DONE' "$log" | tail -n 1)
    echo "fuzz_$target: $execs inputs in $seconds s; ${done_line#*DONE   }" >"$result"
}

targets=()
for source in fuzz/fuzz_*.cpp; do
    target=${source#fuzz/fuzz_}
    targets+=("${target%.cpp}")
done
declare -A pid_of
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    run_target "$target" &
    pid_of[$target]=$!
done
failed=()
for target in "${targets[@]}"; do
    wait "${pid_of[$target]}" || failed+=("fuzz_$target")
    tee -a "$report" <"build/fuzz/$target.result"
done
if ((${#failed[@]})); then
    echo "failed: ${failed[*]} (build/fuzz/report.txt, build/fuzz/artifacts)" >&2
    exit 1
fi
