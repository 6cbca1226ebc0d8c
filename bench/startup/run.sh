#!/usr/bin/env bash
# Runs the start-up bench in a private D-Bus session with a throw-away keyring (it stores a
# session in the Secret Service), never the user's:
#   bash bench/startup/run.sh <build folder, e.g. build-rel> [pairs [data folder]]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
shift
exec dbus-run-session -- bash "$repo/scripts/with-test-keyring.sh" \
    env LAPIDOR_BENCH_PRIVATE_KEYRING=1 "$build/bin/lapidor_bench_startup" "$@"
