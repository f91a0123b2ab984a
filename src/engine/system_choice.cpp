// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system_choice.h"

#include "core/errors.h"
#include "engine/limits.h"
#include "engine/system_variant.h"
#include "systems/signalling_systems.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// Turns the text given to --system into a signalling type. A short number is taken first, then a
// name that SystemNamed knows; what is left is read as a variant file, at the path given or in the
// shipped folder, and handed to LoadVariant, which registers it. InputError from reading and
// AnalysisError from loading come out as SettingError with the option in front.
constexpr std::string_view kVariantEnding = ".json";

// At most four digits keep std::stoi in ChooseSystem within range; a longer run of digits is
// looked up as a name.
bool IsNumber(std::string_view text) {
  return !text.empty() && text.size() <= 4 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A value that is a path rather than a name: it has a folder or the variant files' ending.
bool IsPath(std::string_view value) {
  return value.find('/') != std::string_view::npos || value.ends_with(kVariantEnding);
}

}  // namespace

SignallingType ChooseSystem(std::string_view value, const SystemFileReader& read,
                            const std::string& shipped) {
  const std::string option = "--system " + ShownText(value);
  if (IsNumber(value)) {
    const int number = std::stoi(std::string(value));
    if (IsSignallingType(number)) return static_cast<SignallingType>(number);
    throw SettingError(option + ": the systems are numbered 1 to 3 (1 R2 digital, 2 CL/OCL, " +
                       "3 TCL)");
  }
  if (const std::optional<SignallingType> named = SystemNamed(value)) return *named;
  // A bare name such as fast becomes fast.json in the shipped folder; a file of the current folder
  // needs a slash or the ending, as in ./fast or fast.json.
  const std::string path =
      IsPath(value) ? std::string(value) : shipped + "/" + std::string(value) + ".json";
  std::optional<std::string> text;
  try {
    text = read(path);
  } catch (const InputError& error) {  // there, but not a file to read
    throw SettingError("--system: " + std::string(error.what()));
  }
  if (!text) {
    throw SettingError(option + ": " +
                       (IsPath(value) ? std::string("no such file")
                                      : "no system is named so (r2, cl, tcl, a variant in " +
                                            ShownText(shipped) + ", or a variant FILE)"));
  }
  SignallingType type = 0;
  try {
    type = LoadVariant(path, *text);
  } catch (const AnalysisError& error) {
    throw SettingError("--system: " + std::string(error.what()));
  }
  // A shipped variant is the one its file is named after.
  if (!IsPath(value) && SystemOf(type).name != value) {
    // With --system fast, a fast.json that names itself slow is refused here; given as a path, the
    // same file passes this test.
    throw SettingError("--system: " + ShownText(path) + ": the variant names itself " +
                       ShownText(SystemOf(type).name));
  }
  return type;
}

}  // namespace veltrano::analysis
