#!/usr/bin/env bash
# Runs the whole test suite N times in a row (the test command's ctest part, after one build),
# with busy processes beside it as on a loaded machine, to show the suite passes every time.
#
#   scripts/soak.sh [--double] [--no-load] [--no-build] [N]     (N: 5 unless given)
#
# Beside each run: one busy process per core (--double or KVR_SOAK_LOAD=2: two per core;
# --no-load or KVR_SOAK_LOAD=0: none). Each run's output goes to build/soak/run-<i>.log; a line
# per run says pass or fail, its time, the load average at its end and the tests that failed.
# The exit status is 1 when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
per_core=${KVR_SOAK_LOAD:-1}
build=1
for arg in "$@"; do
    case "$arg" in
        --double) per_core=2 ;;
        --no-load) per_core=0 ;;
        --no-build) build=0 ;;
        ''|*[!0-9]*) echo "usage: $0 [--double] [--no-load] [--no-build] [N]" >&2; exit 2 ;;
        *) runs=$arg ;;
    esac
done
cores=$(nproc)

if [ "$build" = 1 ]; then
    bash scripts/bootstrap.sh
fi
mkdir -p build/soak

busy=()
stop_load() {
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    busy=()
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

for _ in $(seq $((cores * per_core))); do
    bash -c 'while :; do :; done' &
    busy+=($!)
done
echo "soak: $runs runs of the suite, ${#busy[@]} busy processes beside it on $cores cores"

passed=0
failed=0
slowest=0
for i in $(seq "$runs"); do
    log=build/soak/run-$i.log
    start=$(date +%s)
    status=0
    (cd build && ctest --output-on-failure -j "$cores" --timeout 600) >"$log" 2>&1 || status=$?
    seconds=$(( $(date +%s) - start ))
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    [ "$seconds" -gt "$slowest" ] && slowest=$seconds
    if [ "$status" = 0 ]; then
        passed=$((passed + 1))
        echo "run $i/$runs: pass  ${seconds} s  load $load"
    else
        failed=$((failed + 1))
        # The test programs that failed, and the tests inside them.
        programs=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (\(.*\))$/\1 (\2)/p' "$log" | tr '\n' ' ')
        tests=$(grep -o '^\[  FAILED  \] [A-Za-z_][A-Za-z0-9_/.]*' "$log" | cut -c14- | sort -u | tr '\n' ' ' || true)
        echo "run $i/$runs: FAIL  ${seconds} s  load $load  failed: ${programs:-?} ${tests} (see $log)"
    fi
done

echo "soak: $passed of $runs runs passed, $failed failed; slowest run ${slowest} s; load ${#busy[@]} busy processes on $cores cores"
[ "$failed" = 0 ]
