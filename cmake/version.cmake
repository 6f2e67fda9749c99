# The project's version, as a header that every program prints for --version, so
# that the programs and the package carry the one version set in project().
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PROJECT_BINARY_DIR}/generated/vextan/version.h @ONLY)
add_library(vextan_version INTERFACE)
target_include_directories(vextan_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
