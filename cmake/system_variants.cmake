# SPDX-License-Identifier: GPL-3.0-or-later
# The variants of the signalling systems shipped with the programs (data/systems/NAME.json, one
# file a variant, --system NAME): copied into build/share/veltrano/systems, where the programs
# of the build tree and the tests find them, and installed into share/veltrano/systems, where
# the installed programs do (platform/process/program_data.h).
include(GNUInstallDirs)
file(GLOB VELTRANO_SYSTEM_VARIANTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/systems/*.json)
set(VELTRANO_SYSTEMS_DIR ${CMAKE_BINARY_DIR}/share/veltrano/systems)
foreach(variant IN LISTS VELTRANO_SYSTEM_VARIANTS)
  get_filename_component(variant_name ${variant} NAME)
  configure_file(${variant} ${VELTRANO_SYSTEMS_DIR}/${variant_name} COPYONLY)
endforeach()
install(FILES ${VELTRANO_SYSTEM_VARIANTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrano/systems)
