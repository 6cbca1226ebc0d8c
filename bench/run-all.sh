#!/usr/bin/env bash
# Builds the benchmarks optimised and runs each against its bare baseline, one after another:
#   bash bench/run-all.sh [build folder, default build-rel]
# Ends non-zero when a benchmark that checks its goals misses one; the others print theirs.
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-rel}"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAPIDOR_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" || exit 1
bin="$build/bench"
missed=()

run() {
    local name="$1"
    shift
    echo "=== $name"
    if ! "$@"; then
        missed+=("$name")
    fi
}

keyring() { dbus-run-session -- bash "$repo/scripts/with-test-keyring.sh" "$@"; }
offscreen() { QT_QPA_PLATFORM=offscreen "$@"; }

run "start-up and configurator open" bash "$repo/bench/startup/run.sh" "$build" 15
run "replay" keyring "$bin/lapidor_bench_replay" both 7
run "leads list" offscreen "$bin/lapidor_bench_leads_list"
run "site visits period" offscreen "$bin/lapidor_bench_visits_period"
run "map pan" offscreen "$bin/lapidor_bench_map_pan"
run "timesheet XLSX" offscreen "$bin/lapidor_bench_timesheet_xlsx"
run "orders search" "$bin/lapidor_bench_orders_search"
run "kanban" offscreen "$bin/lapidor_bench_kanban_screen"
run "sync stall" "$bin/lapidor_bench_sync_stall"
run "sync page" "$bin/lapidor_bench_sync_page"
run "cache writes" "$bin/lapidor_bench_cache"
run "customers search" "$bin/lapidor_bench_customers_search"
run "tasks board" "$bin/lapidor_bench_tasks_board"
run "orders pull" "$bin/lapidor_bench_orders_pull"
run "tasks pull" "$bin/lapidor_bench_tasks_pull"
run "catalogue grid" offscreen "$bin/lapidor_bench_catalog_grid"
run "invoice PDF" offscreen "$bin/lapidor_bench_order_pdf"
run "drawing PDF" offscreen "$bin/lapidor_bench_drawing_pdf"

if ((${#missed[@]})); then
    printf 'goals missed: %s\n' "${missed[*]}"
    exit 1
fi
echo "every benchmark ran; each printed its goals"
