# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the header that carries veltrano-serve's page: the HTML with its style sheet and its
# script put in their places, as the bytes of one constant, so that the program serves every
# asset from itself. Run as cmake -DPAGE_DIR=DIR -DOUTPUT=FILE -P embed_page.cmake.
file(READ ${PAGE_DIR}/index.html page)
file(READ ${PAGE_DIR}/page.css css)
file(READ ${PAGE_DIR}/page.js js)
string(REPLACE "/*@PAGE_CSS@*/" "${css}" page "${page}")
string(REPLACE "//@PAGE_JS@" "${js}" page "${page}")
string(HEX "${page}" hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Made by cmake/embed_page.cmake from src/apps/serve/page/: do not edit.\n"
  "#pragma once\n#include <string_view>\n"
  "namespace veltrano::serve {\n"
  "inline constexpr char kPageBytes[] = {\n${bytes}};\n"
  "inline constexpr std::string_view kPage(kPageBytes, sizeof kPageBytes);\n"
  "}  // namespace veltrano::serve\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
