#!/usr/bin/env bash
# Runs the tests built by scripts/test.sh (build-test/) with three times as many at once as the
# machine has cores, twice in a row: a test that only passes on an idle machine (a wait on
# wall-clock time, a task left running at its end) fails here. Exits non-zero when a run fails.
#   bash scripts/test-oversubscribed.sh [RUNS] [CTEST ARGUMENTS...]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
runs="${1:-2}"
shift || true
if [[ ! -f build-test/CTestTestfile.cmake ]]; then
    echo "test-oversubscribed.sh: build the tests first (scripts/test.sh)" >&2
    exit 1
fi
source scripts/test-env.sh
jobs=$((3 * $(nproc)))

cd build-test
for run in $(seq 1 "$runs"); do
    echo "Oversubscribed run $run of $runs: ctest -j$jobs"
    dbus-run-session -- bash "$repo/scripts/with-test-keyring.sh" \
        ctest --output-on-failure --no-tests=error -j"$jobs" "$@"
done
