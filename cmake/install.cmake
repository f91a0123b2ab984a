# SPDX-License-Identifier: GPL-3.0-or-later
# Installing veltrano like a Linux tool: `make install` (PREFIX, DESTDIR) and the Debian package
# both come from these rules. The programs, their man pages (Markdown under man/, turned into
# roff by pandoc at build time), the systemd unit of the recorder, the bash completions, and
# the README with the documents it links to and the example traces under share/doc/veltrano. A
# program that is not in this tree yet installs nothing: every rule for it is guarded by its
# target.
include(GNUInstallDirs)

option(VELTRANO_MAN_PAGES "Build and install the man pages (needs pandoc)" ON)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs, each with its man page and, for those with options, its bash completion.
set(VELTRANO_PROGRAMS veltrano veltrano-record veltrano-analyze veltrano-serve)
set(VELTRANO_INSTALLED_PROGRAMS)
foreach(program IN LISTS VELTRANO_PROGRAMS)
  if(TARGET ${program})
    list(APPEND VELTRANO_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()

# Release hardening of what is installed: fortified string and memory calls where the build
# optimises (a Debug build would warn), and a read-only relocation table bound at start. The
# fortify level is the builder's where the flags choose one (Debian's dpkg-buildflags, or
# CXXFLAGS="-D_FORTIFY_SOURCE=3"): it is defined here only where they set none.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type_upper)
string(REGEX MATCH "_FORTIFY_SOURCE" VELTRANO_FORTIFY_GIVEN
       "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type_upper}} $ENV{CPPFLAGS}")
if(NOT VELTRANO_FORTIFY_GIVEN)
  target_compile_definitions(veltrano_core PUBLIC $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
foreach(program IN LISTS VELTRANO_INSTALLED_PROGRAMS)
  target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
# The modules (drawing, sigrok), where the programs look for them: lib/veltrano/modules beside
# the bin folder (a folder of its own, not one that ldconfig serves: the package needs no
# ldconfig call).
foreach(module IN LISTS VELTRANO_MODULES)
  target_link_options(${module} PRIVATE -Wl,-z,relro -Wl,-z,now)
  install(TARGETS ${module} LIBRARY DESTINATION lib/veltrano/modules)
endforeach()

# Man pages, section 1, compressed as Debian ships them. Every page is built (so that the
# packaging tests check them all); a page is installed with its program.
if(VELTRANO_MAN_PAGES)
  find_program(PANDOC_EXECUTABLE pandoc)
  if(NOT PANDOC_EXECUTABLE)
    message(FATAL_ERROR "pandoc not found: it turns man/*.md into the man pages. Install it "
                        "(scripts/install-deps) or configure with -DVELTRANO_MAN_PAGES=OFF")
  endif()
  set(VELTRANO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
  set(man_pages)
  foreach(program IN LISTS VELTRANO_PROGRAMS)
    set(source ${CMAKE_SOURCE_DIR}/man/${program}.1.md)
    set(page ${VELTRANO_MAN_DIR}/${program}.1)
    add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRANO_MAN_DIR}
      COMMAND ${PANDOC_EXECUTABLE} --standalone --to man
              --variable "footer=veltrano ${PROJECT_VERSION}" --output ${page} ${source}
      COMMAND ${GZIP_EXECUTABLE} -9 --no-name --force --keep ${page}
      DEPENDS ${source}
      COMMENT "Man page ${program}(1)"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
    if(TARGET ${program})
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
endif()

# The recorder's systemd unit (an instance per trunk), in PREFIX/lib/systemd/system: systemd
# reads /usr/lib/systemd/system for the package and /usr/local/lib/systemd/system for a
# `make install` under /usr/local.
set(VELTRANO_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the recorder's systemd unit is installed, under the prefix unless absolute")
# The unit names the recorder where this install puts it: the prefix is the one of the install
# (cmake --install --prefix, the package's /usr), so the unit is made when it is installed.
if(TARGET veltrano-record AND EXISTS ${CMAKE_SOURCE_DIR}/contrib/veltrano-record@.service.in)
  set(unit_source ${CMAKE_SOURCE_DIR}/contrib/veltrano-record@.service.in)
  set(unit_made ${CMAKE_BINARY_DIR}/contrib/veltrano-record@.service)
  install(CODE "
    set(VELTRANO_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${unit_source}\" \"${unit_made}\" @ONLY)")
  install(FILES ${unit_made} DESTINATION ${VELTRANO_SYSTEMD_UNIT_DIR})
endif()
# veltrano-serve's unit, beside it, made the same way.
if(TARGET veltrano-serve)
  set(serve_unit_source ${CMAKE_SOURCE_DIR}/contrib/veltrano-serve.service.in)
  set(serve_unit_made ${CMAKE_BINARY_DIR}/contrib/veltrano-serve.service)
  install(CODE "
    set(VELTRANO_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${serve_unit_source}\" \"${serve_unit_made}\" @ONLY)")
  install(FILES ${serve_unit_made} DESTINATION ${VELTRANO_SYSTEMD_UNIT_DIR})
endif()

# bash completions for the programs with options.
foreach(program veltrano-record veltrano-analyze veltrano-serve)
  if(TARGET ${program})
    install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
endforeach()

# The README, the documents it links to (so that its links hold where it is installed) and the
# example traces.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/architecture.md ${CMAKE_SOURCE_DIR}/docs/performance.md
              ${CMAKE_SOURCE_DIR}/docs/call.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
