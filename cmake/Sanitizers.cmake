add_library(lapidor_sanitizers INTERFACE)
if(LAPIDOR_SANITIZE)
    # A target with LAPIDOR_TEST_CODE set (the test programs) leaves out the checks on every
    # pointer use, which cost about a third of a test program's compile time; the code under
    # test, in the app library, keeps all of them. The benches (LAPIDOR_BENCH_CODE) measure
    # optimised builds without the sanitizers; here they are only compiled and linked, so their
    # own code leaves the checks out altogether.
    target_compile_options(lapidor_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
        $<$<BOOL:$<TARGET_PROPERTY:LAPIDOR_TEST_CODE>>:-fno-sanitize=vptr,alignment,null,pointer-overflow,function>
        $<$<BOOL:$<TARGET_PROPERTY:LAPIDOR_BENCH_CODE>>:-fno-sanitize=all>)
    target_link_options(lapidor_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
