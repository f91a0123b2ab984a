// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/files/line_input.h"

namespace veltrano {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  const std::string shown = ShownText(path);
  if (error) throw LineInputError("cannot open " + shown + ": " + error.message());
  if (!std::filesystem::is_regular_file(status)) {
    throw LineInputError(shown + ": not a regular file");
  }
  if (std::filesystem::file_size(path, error) > kWholeFileLimit) {
    throw LineInputError(shown + ": larger than " + std::to_string(kWholeFileLimit) + " bytes");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw LineInputError("cannot open " + shown + ": " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw LineInputError("cannot read " + shown + ": " + std::strerror(errno));
  return text;
}

}  // namespace veltrano
