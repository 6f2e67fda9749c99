# The Debian packages, built from the install tree by `cpack -G DEB` in the build
# folder: vextan (every file of no component) and, when the Python module is
# built, python3-vextan (the component "python"). Their dependencies are the shared
# libraries' packages, found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME vextan)
set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
if(TARGET vextan_python_engine)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-vextan)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${vextan_next_minor})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "vextan (= ${PROJECT_VERSION})")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python 3 module to configure serial radio modems
The vextan module configures serial radio modems of the 2.4 GHz, 868 MHz and
920 MHz families from Python scripts, test benches and notebooks: identify,
read, write, verify and restore a modem, send AT commands and find its baud
rate and parity, with the engine of vextan-cli and the same settings files.
.
It runs emulated modems on pseudo-terminals for tests without hardware, with
the vextan-emulator program of the vextan package.")
endif()
set(CPACK_PACKAGE_NAME vextan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vextan)
set(CPACK_PACKAGE_CONTACT ${VEXTAN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure serial radio modems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VEXTAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vextan reads, writes, verifies and restores the settings of serial radio
modems of the 2.4 GHz, 868 MHz and 920 MHz families over their AT command
language, through an on-board serial port or a USB serial adapter. It can
force a modem's RS485 or RS422 interface mode and find the baud rate and
parity a modem is set to.
.
A provisioning station sets up many modems at once from a template and a
units file and records each unit in SQLite or PostgreSQL. Two-modem tools
compare two modems, make the second match the first and test the radio link
between them; an AT console sends commands by hand.
.
The package holds the window (vextan), the same work for a shell or a script
(vextan-cli, whose doctor command checks the machine's serial ports) and a
modem emulator on a pseudo-terminal for trying it all without hardware
(vextan-emulator).")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
include(CPack)
