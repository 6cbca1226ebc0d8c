add_library(lapidor_warnings INTERFACE)
target_compile_options(lapidor_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
