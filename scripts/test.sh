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
cmake -S . -B build-test -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O0" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DLAPIDOR_SANITIZE=ON
cmake --build build-test -j"$jobs"

# Symbolize sanitizer reports with the symbolizer of the compiler that built the tests; an older
# one on the PATH cannot read its debug information and prints bare addresses.
compiler="$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' build-test/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)"
symbolizer="$(dirname "$(readlink -f "$compiler")")/llvm-symbolizer"
if [[ -n "$compiler" && -x "$symbolizer" ]]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
fi

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: clang 16's runtime guesses the size of each thread-local block that
# glibc allocates for a library loaded at run time (image-format plugins and what they load,
# such as libjpeg) from the 16 bytes before it. When such a block starts 16 bytes into a page,
# those bytes are the allocator's own chunk header, the guess is a wild range, and the leak
# check at exit dies reading it ("Tracer caught signal 11", "DTLS ... at ..."), on some
# machines every time. Without the interception those blocks are simply not scanned; static
# thread-local storage, stacks, globals and the heap still are, so leak checking stays whole.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside system libraries only; our own code is never suppressed.
export LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp:print_suppressions=0"

cd build-test
# The secure store's tests need a real Secret Service: run the tests in a private D-Bus session
# with a throw-away, unlocked keyring.
dbus-run-session -- bash "$repo/scripts/with-test-keyring.sh" \
    ctest --output-on-failure --no-tests=error -j"$jobs"
node --test "$repo/devserver/test"
