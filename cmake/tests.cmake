# vextan_test(NAME name LABEL unit|gui|e2e [REALTIME] SOURCES ... LIBS ...)
# One GoogleTest executable, registered test by test with its CTest label.
function(vextan_test)
  cmake_parse_arguments(T "REALTIME" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The shared test support (tests/support) is there for every test.
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  vextan_warnings(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  # The real-time tests (the emulator program or a pseudo-terminal in real time) run
  # one at a time: two at once on a busy two-core machine starve each other's
  # programs of the processor, and that is not what they test. REALTIME marks an
  # executable of another label with such tests (a window on a pseudo-terminal).
  set(lock "")
  if(T_LABEL STREQUAL "e2e" OR T_REALTIME)
    set(lock RESOURCE_LOCK vextan_realtime)
  endif()
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${lock}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;VEXTAN_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 30)
endfunction()
