#include "platform/ports/gpio_port.h"

#include <gpiod.h>

#include <cerrno>

#include "platform/ports/device_open_messages.h"
#include "platform/ports/line_levels.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

// The name the requested lines carry in the kernel (gpioinfo shows it).
constexpr const char* kGpioConsumer = "veltrano";

constexpr std::string_view kMissingAdvice = "gpiodetect lists the chips there are";
constexpr std::string_view kDeniedAdvice =
    "join the group that owns the chip device (often gpio: sudo usermod -aG gpio $USER, then log "
    "in again), or add a udev rule that gives a group of yours access to it";
constexpr std::string_view kNotChipReason = "not a GPIO chip";
constexpr std::string_view kBusyReason = "a line is held by another program";
constexpr std::string_view kBusyAdvice = "gpioinfo shows which; end that program first";
// What an open that failed tells the operator, by errno.
constexpr OpenErrorText kOpenErrorTexts[] = {
    {ENOENT, {}, kMissingAdvice},
    {ENODEV, {}, kMissingAdvice},
    {ENXIO, {}, kMissingAdvice},
    {EACCES, {}, kDeniedAdvice},
    {EPERM, {}, kDeniedAdvice},
    {ENOTTY, kNotChipReason, kMissingAdvice},
    {EINVAL, kNotChipReason, kMissingAdvice},
    {EBUSY, kBusyReason, kBusyAdvice},
};

[[noreturn]] void RefuseOpen(const std::string& chip, std::string_view setting_value, int error) {
  throw SettingsError(DeviceOpenErrorMessage(chip, setting_value, error, kOpenErrorTexts));
}

gpiod_chip* OpenChip(const std::string& chip) {
  if (chip.front() == '/') return gpiod_chip_open(chip.c_str());
  gpiod_chip* opened = gpiod_chip_open_by_name(chip.c_str());
  if (opened != nullptr || errno != ENOENT) return opened;
  // Not a device name: a chip label, which stays the same when the chips are numbered anew.
  return gpiod_chip_open_by_label(chip.c_str());
}

// The four lines of one request on an open chip, released with the chip.
class GpiodLineReader : public LineReader {
 public:
  explicit GpiodLineReader(gpiod_chip* chip) : chip_(chip) { gpiod_line_bulk_init(&lines_); }
  ~GpiodLineReader() override {
    if (requested_) gpiod_line_release_bulk(&lines_);
    gpiod_chip_close(chip_);
  }
  GpiodLineReader(const GpiodLineReader&) = delete;
  GpiodLineReader& operator=(const GpiodLineReader&) = delete;

  // Takes the lines at the offsets; 0 or an errno.
  int Request(std::array<unsigned, kSignallingLineCount> offsets) {
    if (gpiod_chip_get_lines(chip_, offsets.data(), offsets.size(), &lines_) == -1) return errno;
    int result = gpiod_line_request_bulk_input_flags(&lines_, kGpioConsumer,
                                                     GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_DOWN);
    // A kernel older than the bias flags refuses them: take the lines as they are wired.
    if (result == -1 && errno == EINVAL) {
      result = gpiod_line_request_bulk_input(&lines_, kGpioConsumer);
    }
    if (result == -1) return errno;
    requested_ = true;
    return 0;
  }

  unsigned LineCount() { return gpiod_chip_num_lines(chip_); }

  LineValues GetValues() override {
    LineValues reading;
    if (gpiod_line_get_value_bulk(&lines_, reading.values.data()) == -1) reading.error = errno;
    return reading;
  }

 private:
  gpiod_chip* chip_;
  gpiod_line_bulk lines_;
  bool requested_ = false;
};

}  // namespace

GpioStatusPort::GpioStatusPort(std::unique_ptr<LineReader> lines, std::string chip)
    : lines_(std::move(lines)), chip_(std::move(chip)) {}

std::uint8_t GpioStatusPort::ReadStatusPort() {
  const LineValues reading =
      ReadFromDevice([this] { return lines_->GetValues(); }, "GPIO chip", chip_);
  return ComposeStatusByte({.forward_a = reading.values[0] != 0,
                            .forward_b = reading.values[1] != 0,
                            .backward_a = reading.values[2] != 0,
                            .backward_b = reading.values[3] != 0});
}

std::unique_ptr<LineReader> OpenGpioLines(const GpioSetting& setting,
                                          std::string_view setting_value) {
  gpiod_chip* chip = OpenChip(setting.chip);
  if (chip == nullptr) RefuseOpen(setting.chip, setting_value, errno);
  auto reader = std::make_unique<GpiodLineReader>(chip);
  unsigned line_count = reader->LineCount();
  for (unsigned offset : setting.offsets) {
    if (offset >= line_count) {
      RefuseGpioSetting(setting_value, "line offset " + std::to_string(offset) + " is beyond the " +
                                           std::to_string(line_count) + " lines of " +
                                           setting.chip + " (gpioinfo lists them)");
    }
  }
  if (int error = reader->Request(setting.offsets); error != 0) {
    RefuseOpen(setting.chip, setting_value, error);
  }
  return reader;
}

}  // namespace veltrano
