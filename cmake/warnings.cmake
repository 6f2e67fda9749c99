# Warnings for every target of the project.
function(vextan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           -Wnon-virtual-dtor -Wcast-align -Wconversion
                                           -Wsign-conversion -Wnull-dereference)
  if(VEXTAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
