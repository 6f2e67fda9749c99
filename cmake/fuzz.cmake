# libFuzzer harnesses (fuzz/): clang only. Every target gets the coverage
# instrumentation so that the fuzzer sees into the libraries; only the harnesses
# link the fuzzer's own main.
option(VEXTAN_FUZZ "Build the libFuzzer harnesses (clang)" OFF)
if(VEXTAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEXTAN_FUZZ needs clang (libFuzzer); use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
