#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, in build-test/)
# and runs all tests. Exits non-zero when the build or any test fails.
set -euo pipefail

start=$SECONDS
report_time() {
    local status=$?
    local elapsed=$((SECONDS - start))
    printf 'Elapsed: %dm %02ds\n' $((elapsed / 60)) $((elapsed % 60))
    exit "$status"
}
trap report_time EXIT

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="$(nproc)"

bash scripts/install-deps.sh
bash scripts/install-node-deps.sh
bash scripts/lint.sh
# Cache hits across clones in other folders, precompiled headers included.
export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# -O0: quicker to compile, and stack-use-after-return in coroutines only shows unoptimised.
# Line tables are all the sanitizers' reports need, and compile a sixth faster than full debug
# information; LAPIDOR_TEST_DEBUG_INFO=-g brings the full information back for a debugger.
# A clean build (CI) compiles the application library in batches of thirty-two files of a module
# (app/CMakeLists.txt) and each test program in batches of thirty-two of its files: a template
# the batch uses is made and compiled once per batch. Side by side, the library took 11 % less
# processor time than in batches of thirty-two of a folder, and less than in batches of sixteen
# or twenty-four of a module; batches of sixty-four saved 2 % more, but their longest unit ran
# alone at the end. Day to day, batches of eight keep an edit's rebuild short.
unity_batch=8
if [[ -n "${CI:-}" ]]; then
    unity_batch=32
fi
cmake -S . -B build-test -G Ninja \
    -DLAPIDOR_UNITY_BATCH="$unity_batch" \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="${LAPIDOR_TEST_DEBUG_INFO:--gline-tables-only} -O0" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DLAPIDOR_SANITIZE=ON
cmake --build build-test -j"$jobs"

# The Windows host: cross-built with MinGW-w64 and tested under wine, on a private X server large
# enough for its window at 144 DPI.
cmake -S host/win32 -B build-win -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build-win -j"$jobs"
xvfb-run -a -s "-screen 0 2560x1600x24" bash scripts/with-wine.sh \
    ctest --test-dir build-win --output-on-failure --no-tests=error -j2

source scripts/test-env.sh

cd build-test
# Two tests per core: many wait on processes of their own (the web engine, servers), and the
# suite passes at three per core (scripts/test-oversubscribed.sh).
# The secure store's tests need a real Secret Service: run the tests in a private D-Bus session
# with a throw-away, unlocked keyring.
dbus-run-session -- bash "$repo/scripts/with-test-keyring.sh" \
    ctest --output-on-failure --no-tests=error -j"$((2 * jobs))"
# Two test files per core, as above: each spends much of its time waiting on its own server's
# answers (on two cores: 46 s against 78 s one file at a time, node's default there).
node --test --test-concurrency="$((2 * jobs))" "$repo/devserver/test"
