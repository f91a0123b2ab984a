# SPDX-License-Identifier: GPL-3.0-or-later
# The sigrok protocol decoder (contrib/sigrok/veltrano): its Python files beside the tables that
# write_decoder_tables writes from the analysis's own (and from the shipped variants of the
# signalling systems, cmake/system_variants.cmake), in build/decoders/veltrano (the tests give
# sigrok-cli that folder in SIGROKDECODE_DIR), installed where libsigrokdecode, and so PulseView
# and sigrok-cli, finds its decoders.
include(GNUInstallDirs)
set(VELTRANO_DECODER_SOURCE ${CMAKE_SOURCE_DIR}/contrib/sigrok/veltrano)
set(VELTRANO_DECODERS_DIR ${CMAKE_BINARY_DIR}/decoders)
set(decoder_dir ${VELTRANO_DECODERS_DIR}/veltrano)
set(decoder_sources ${VELTRANO_DECODER_SOURCE}/__init__.py ${VELTRANO_DECODER_SOURCE}/pd.py)

add_executable(write_decoder_tables ${CMAKE_SOURCE_DIR}/contrib/sigrok/write_decoder_tables.cpp)
target_link_libraries(write_decoder_tables PRIVATE veltrano_core)
add_custom_command(
  OUTPUT ${decoder_dir}/tables.py ${decoder_dir}/__init__.py ${decoder_dir}/pd.py
  COMMAND ${CMAKE_COMMAND} -E make_directory ${decoder_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${decoder_sources} ${decoder_dir}
  COMMAND write_decoder_tables ${decoder_dir}/tables.py ${VELTRANO_SYSTEM_VARIANTS}
  DEPENDS write_decoder_tables ${decoder_sources} ${VELTRANO_SYSTEM_VARIANTS}
  COMMENT "Writing the sigrok decoder's tables from the analysis's")
add_custom_target(sigrok_decoder ALL DEPENDS ${decoder_dir}/tables.py ${decoder_dir}/pd.py
                                             ${decoder_dir}/__init__.py)

install(FILES ${decoder_dir}/__init__.py ${decoder_dir}/pd.py ${decoder_dir}/tables.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/libsigrokdecode/decoders/veltrano)
