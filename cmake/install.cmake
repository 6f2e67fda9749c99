# The install tree: the three programs, the desktop entry, the icons, the AppStream
# metadata, the manual pages, bash completion and the documentation, laid out by
# GNUInstallDirs for a Linux distribution.
include(GNUInstallDirs)
# The documentation folder is named after the package, not after project() (Qt's
# packages may have included GNUInstallDirs, and cached its default, before us).
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vextan)

# The application id: the desktop entry, the AppStream metadata and the window's
# desktop file name (src/app/app_style.cpp) are all named by it.
set(VEXTAN_APP_ID com.vextan.vextan)
set(VEXTAN_RELEASE_DATE "2026-12-16")
set(VEXTAN_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")
# Whoever builds the package signs it, as Debian's own tools do: from DEBFULLNAME and
# DEBEMAIL when they are set.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(vextan_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(vextan_default_maintainer "Vextan <$ENV{DEBEMAIL}>")
  endif()
else()
  set(vextan_default_maintainer "Vextan <packages@vextan.example>")
endif()
set(VEXTAN_MAINTAINER "${vextan_default_maintainer}"
    CACHE STRING "Maintainer of the package, as Name <address>")
set(VEXTAN_VERSION ${PROJECT_VERSION})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(data_dir ${PROJECT_SOURCE_DIR}/data)
set(gen_dir ${PROJECT_BINARY_DIR}/data)

foreach(program vextan vextan-cli vextan-emulator)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${data_dir}/${VEXTAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${data_dir}/${VEXTAN_APP_ID}.metainfo.xml.in
               ${gen_dir}/${VEXTAN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${gen_dir}/${VEXTAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons in the hicolor theme, drawn from the logo by the tool that draws the logo.
set(icons)
foreach(size 48 128 256)
  set(icon ${gen_dir}/icons/${size}/vextan.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}/icons/${size}
    COMMAND vextan_logo --icon ${size} ${icon}
    DEPENDS vextan_logo
    COMMENT "Drawing the ${size} pixel icon"
    VERBATIM)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND icons ${icon})
endforeach()

# Manual pages and the changelog, with the version filled in, compressed as Debian
# wants them (gzip -9n: no name or time stamp, so the files are the same each build).
set(compressed)
function(vextan_gzip source output)
  configure_file(${source} ${gen_dir}/${output} @ONLY)
  add_custom_command(OUTPUT ${gen_dir}/${output}.gz
    COMMAND gzip -9nkf ${gen_dir}/${output}
    DEPENDS ${gen_dir}/${output}
    VERBATIM)
  set(compressed ${compressed} ${gen_dir}/${output}.gz PARENT_SCOPE)
endfunction()
foreach(page vextan vextan-cli vextan-emulator)
  vextan_gzip(${data_dir}/man/${page}.1 man/${page}.1)
  install(FILES ${gen_dir}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
vextan_gzip(${data_dir}/changelog.in changelog)
# The README as it is (no version to fill in), compressed like the rest of the
# package's documentation.
configure_file(${PROJECT_SOURCE_DIR}/README.md ${gen_dir}/README.md COPYONLY)
add_custom_command(OUTPUT ${gen_dir}/README.md.gz
  COMMAND gzip -9nkf ${gen_dir}/README.md
  DEPENDS ${gen_dir}/README.md
  VERBATIM)
list(APPEND compressed ${gen_dir}/README.md.gz)
configure_file(${data_dir}/copyright ${gen_dir}/copyright @ONLY)

add_custom_target(vextan_data ALL DEPENDS ${icons} ${compressed})

install(FILES ${data_dir}/completion/vextan-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${gen_dir}/copyright ${gen_dir}/changelog.gz ${gen_dir}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${data_dir}/99-vextan-modem.rules DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
