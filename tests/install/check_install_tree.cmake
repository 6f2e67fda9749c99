# Installs the build in BUILD_DIR under PREFIX and compares the files there with
# the list in EXPECTED (one path a line, relative to PREFIX, sorted): the files of
# the package vextan, which have no component (the Python module's are another
# package's).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                        --component Unspecified
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)

set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  list(JOIN missing "\n  " missing_text)
  list(JOIN unexpected "\n  " unexpected_text)
  message(FATAL_ERROR "The install tree differs from ${EXPECTED}\n"
                      "missing:\n  ${missing_text}\nnot expected:\n  ${unexpected_text}")
endif()

# Spot checks of what the names alone do not show.
foreach(program bin/vextan bin/vextan-cli bin/vextan-emulator)
  execute_process(COMMAND test -x ${PREFIX}/${program} RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "${program} is not executable")
  endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/48x48/apps/vextan.png header LIMIT 24 HEX)
# PNG signature, IHDR, width 48 and height 48.
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452000000300000")
  message(FATAL_ERROR "the 48 pixel icon is no 48 pixel PNG: ${header}")
endif()
list(LENGTH installed count)
message(STATUS "${PREFIX}: ${count} files, as expected")
