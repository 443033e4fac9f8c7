#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan) into
# build-fuzz and runs each over a copy of its committed corpus
# (tests/fuzz/corpus/<target>), which it never writes to:
#
#   scripts/fuzz.sh [SECONDS]  every target for SECONDS (default 30), as CI does
#   scripts/fuzz.sh --long     the state loader for 10 million inputs
#                              ($TAVO_FUZZ_LONG_RUNS), the others for 15 minutes
#                              each ($TAVO_FUZZ_LONG_SECONDS)
#
# Prints each target's executions, coverage and crashes, and fails when any
# target crashed, leaked, tripped a sanitizer or broke an invariant; the input
# that did is kept in build-fuzz/artifacts. $TAVO_BUILD_JOBS limits the build's
# parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
runs=-1
long=false

case "${1:-}" in
    "") ;;
    --long) long=true ;;
    *[!0-9]* | 0) echo "usage: scripts/fuzz.sh [SECONDS | --long]" >&2; exit 2 ;;
    *) seconds=$1 ;;
esac

scripts/install-deps.sh --fuzz

build_dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_FUZZ=ON \
    -DTAVO_BUILD_PLUGIN=OFF -DTAVO_BUILD_EDITOR=OFF -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target tavo_fuzzers ${TAVO_BUILD_JOBS:+-j "$TAVO_BUILD_JOBS"}

work=$(mktemp -d)
# The fuzzers' private home folders, where the settings fuzzer writes a file
# per input: in memory where the system has it.
homes=$(mktemp -d -p /dev/shm tavo-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$homes"' EXIT
mkdir -p "$build_dir/artifacts"
export TAVO_FUZZ_HOME="$homes"

# Every sanitizer report ends the run, and so counts as a crash. The sanitizer
# keeps the stack of every allocation for the whole run: five frames each
# keep that within bounds over millions of inputs.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:malloc_context_size=5"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# target, the longest input it is given
targets=(
    "state_loader 4096"
    "settings_file 4096"
    "update_answer 9000"
    "track_arguments 1024"
)

# One target: its summary line goes to $work/result-NAME, and NAME to
# $work/failed-NAME when it failed.
fuzz_one() {
    local name=$1 max_len=$2
    local corpus="$work/corpus-$name" log="$work/$name.log" status=0
    cp -r "tests/fuzz/corpus/$name" "$corpus"
    mkdir -p "$work/artifacts-$name"

    local limit=(-max_total_time="$seconds")
    if $long; then
        if [ "$name" = state_loader ]; then
            limit=(-runs="${TAVO_FUZZ_LONG_RUNS:-10000000}")
        else
            limit=(-max_total_time="${TAVO_FUZZ_LONG_SECONDS:-900}")
        fi
    fi

    local options=(-max_len="$max_len" -timeout=25 -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/")
    [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")

    echo "fuzz: $name (${limit[*]})"
    "$build_dir/tests/fuzz/fuzz_$name" "${options[@]}" "${limit[@]}" "$corpus" >"$log" 2>&1 || status=$?

    local executions rate coverage cov ft crashes
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
    cov=$(awk '{ print $2 }' <<<"$coverage")
    ft=$(awk '{ print $4 }' <<<"$coverage")
    crashes=$(find "$work/artifacts-$name" -type f | wc -l)

    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
        touch "$work/failed-$name"
        [ "$crashes" -eq 0 ] && crashes=1 # ended abnormally without an input to show
        tail -n 60 "$log" >&2
        cp "$work/artifacts-$name"/* "$build_dir/artifacts/" 2>/dev/null || true
        echo "fuzz: $name failed (exit $status); inputs kept in $build_dir/artifacts" >&2
    fi

    echo "fuzz: $name: ${executions:-?} executions (${rate:-?}/s), cov: ${cov:-?} ft: ${ft:-?}, crashes: $crashes"
    printf '%-16s %12s %8s %6s %6s %8s\n' "$name" "${executions:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$crashes" \
        >"$work/result-$name"
}

# As many targets at once as there are cores ($TAVO_FUZZ_JOBS): each runs
# for its own time, so the run takes that time per round of targets.
parallel=${TAVO_FUZZ_JOBS:-$(nproc)}
running=0
for entry in "${targets[@]}"; do
    read -r name max_len <<<"$entry"
    fuzz_one "$name" "$max_len" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=()
table=$(printf '%-16s %12s %8s %6s %6s %8s' target executions exec/s cov ft crashes)
for entry in "${targets[@]}"; do
    read -r name max_len <<<"$entry"
    table+=$'\n'$(cat "$work/result-$name")
    [ -e "$work/failed-$name" ] && failed+=("$name")
done

echo "$table"

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
