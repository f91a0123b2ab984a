# SPDX-License-Identifier: GPL-3.0-or-later
# `make package`: a Debian package of what cmake/install.cmake installs, built by CPack's DEB
# generator. The version is the project's; the runtime dependencies come from the shared
# libraries the programs link (dpkg-shlibdeps, Debian package dpkg-dev); the binaries are
# stripped; the Debian changelog and the copyright go beside the README. The package has no
# maintainer scripts: nothing runs at install, and a recorder is started only when its
# instance is enabled (the README says how).
set(VELTRANO_DEBIAN_RELEASE 1)
set(VELTRANO_DEBIAN_VERSION ${PROJECT_VERSION}-${VELTRANO_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "veltrano maintainers <maintainers@users.noreply.c-seed-e729eacb.example>"
    CACHE STRING "Maintainer of the Debian package")

# Debian's changelog and copyright, installed with `make install` too.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in
               ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND ${GZIP_EXECUTABLE} -9 --no-name --force --keep
          ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
              ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrano)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "veltrano maintainers")
set(CPACK_PACKAGE_CONTACT ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line-signalling monitor for telephone trunks")
set(CPACK_PACKAGE_DESCRIPTION
    "veltrano watches the four line-signalling bits of a telephone trunk (forward
and backward a and b) on a parallel port, the modem-status inputs of a serial
port or GPIO lines, and shows every change with its time and its meaning under
R2 digital, CL/OCL or TCL signalling on an 80-column console, in a log file.
.
veltrano-record records a trunk unattended, as a systemd service, into dated
traces that lose nothing; veltrano-analyze turns a log file or a recording
into calls, dialled digits, metering pulses and timing findings, as a report,
CSV, JSON lines, timing diagrams or a VCD for waveform viewers; veltrano-serve
follows the recorded trunks live and serves them read-only as a web page,
JSON, server-sent events and Prometheus metrics.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELTRANO_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The decoder under share/libsigrokdecode/decoders is for PulseView and sigrok-cli.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, pulseview, sigrok-cli")

if(VELTRANO_MAN_PAGES)
  include(CPack)
else()
  # A package without its man pages is not a package to hand out.
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -E echo
            "package: the package needs its man pages: install pandoc and configure with -DVELTRANO_MAN_PAGES=ON"
    COMMAND false
    VERBATIM)
endif()

# The packaging tests, with the other tests (VELTRANO_TESTS, where the tree has that option).
if(NOT DEFINED VELTRANO_TESTS OR VELTRANO_TESTS)
  add_subdirectory(tests/packaging)
endif()
