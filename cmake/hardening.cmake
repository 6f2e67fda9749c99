# The Debian package is built with the distribution's hardening flags, as
# dpkg-buildflags gives them: fortified functions, the stack protector, a read-only
# relocation table resolved at start (RELRO and BIND_NOW). Taken from dpkg-buildflags
# itself, so that the package follows the distribution's defaults.
option(VEXTAN_DEB_HARDENING "Build with the flags of dpkg-buildflags (hardening=+all)" OFF)
if(VEXTAN_DEB_HARDENING)
  find_program(VEXTAN_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${VEXTAN_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
