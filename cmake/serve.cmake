# SPDX-License-Identifier: GPL-3.0-or-later
# veltrano-serve: the serve subsystem (src/apps/serve) on the core, with the HTTP server library
# (cpp-httplib) and the Prometheus client library (prometheus-cpp), and its page embedded as a
# header made at build time from src/apps/serve/page/.
find_package(prometheus-cpp CONFIG REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)

file(GLOB VELTRANO_SERVE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/apps/serve/*.cpp)
add_library(veltrano_serve STATIC ${VELTRANO_SERVE_SOURCES})
target_link_libraries(veltrano_serve PUBLIC veltrano_core prometheus-cpp::core PkgConfig::HTTPLIB
                      Threads::Threads)

set(VELTRANO_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/apps/serve/page)
set(VELTRANO_PAGE_HEADER ${CMAKE_BINARY_DIR}/generated/serve/page_bytes.h)
add_custom_command(
  OUTPUT ${VELTRANO_PAGE_HEADER}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${VELTRANO_PAGE_DIR} -DOUTPUT=${VELTRANO_PAGE_HEADER}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  DEPENDS ${VELTRANO_PAGE_DIR}/index.html ${VELTRANO_PAGE_DIR}/page.css
          ${VELTRANO_PAGE_DIR}/page.js ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  COMMENT "Embedding the page of veltrano-serve"
  VERBATIM)
add_custom_target(veltrano_page DEPENDS ${VELTRANO_PAGE_HEADER})

veltrano_program(veltrano-serve)
add_dependencies(veltrano-serve veltrano_page veltrano-draw veltrano-sigrok veltrano-pcap)  # its modules
target_include_directories(veltrano-serve PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(veltrano-serve PRIVATE veltrano_serve CLI11::CLI11)
