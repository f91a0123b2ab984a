# SPDX-License-Identifier: GPL-3.0-or-later
# The project's version (the project() line of CMakeLists.txt) as a header for the programs:
# #include "version.h" gives VELTRANO_VERSION and veltrano::kVersion to everything that links
# veltrano_core.
configure_file(${CMAKE_SOURCE_DIR}/src/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
target_include_directories(veltrano_core PUBLIC ${CMAKE_BINARY_DIR}/generated)
