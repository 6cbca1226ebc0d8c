# The environment the tests run in (sourced by test.sh and test-oversubscribed.sh, from the
# repository's root, after build-test/ is configured): the sanitizers' options and their
# symbolizer, and the offscreen platform.

# Symbolize sanitizer reports with the symbolizer of the compiler that built the tests; an older
# one on the PATH cannot read its debug information and prints bare addresses.
compiler="$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' build-test/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)"
symbolizer="$(dirname "$(readlink -f "$compiler")")/llvm-symbolizer"
if [[ -n "$compiler" && -x "$symbolizer" ]]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside system libraries only; our own code is never suppressed.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
