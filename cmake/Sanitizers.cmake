add_library(lapidor_sanitizers INTERFACE)
if(LAPIDOR_SANITIZE)
    target_compile_options(lapidor_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(lapidor_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
