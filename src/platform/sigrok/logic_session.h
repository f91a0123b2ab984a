// SPDX-License-Identifier: GPL-3.0-or-later
// Logic analysers and their session files, as libsigrok reaches them: an acquisition from a
// device that one of its drivers finds, the reading of a session file (.sr, as PulseView and
// sigrok-cli save them) and the writing of one. LogicLibrary is the interface, so that a test
// double can stand in; platform/sigrok/linux_sigrok.h is libsigrok's, and the process's
// (platform/sigrok/sigrok_module.h) is libsigrok's in the module the programs load.
//
// Samples come as libsigrok hands them on: `unitsize` bytes a sample, little-endian, bit i of a
// sample the level of the logic channel whose index is i (1 = high).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace veltrano {

// The sample rate a device is asked for when none is given: the lowest it offers at or above
// this. A signalling state lasts tens of milliseconds; a tenth of a millisecond resolves it.
inline constexpr std::uint64_t kLowestDefaultSampleRate = 10'000;

// The logic channels of a stream and its sample rate.
struct LogicLayout {
  // The channels' names by index: the name of the channel on bit i of a sample is names[i]
  // (empty where no logic channel has that index).
  std::vector<std::string> names;
  std::uint64_t samplerate = 0;  // samples a second
  friend bool operator==(const LogicLayout&, const LogicLayout&) = default;
};

// The channel names of a layout, as refusals list them ("D0, D1, D2"; "none").
std::string ChannelNameList(const std::vector<std::string>& names);

// What libsigrok refused, in one line without the setting or file it is about (the caller
// names that).
class LogicError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

// Receives one stream of samples.
class LogicSink {
 public:
  virtual ~LogicSink() = default;
  // Whole samples, unitsize bytes each.
  virtual void Samples(std::span<const std::uint8_t> data, unsigned unitsize) = 0;
  // The stream ended by itself: a file read to its end, a device that stopped giving samples
  // (unplugged). Not called after Stop.
  virtual void End() {}
};

// An acquisition from a device that is open: the four probes enabled, the rate set.
class LogicAcquisition {
 public:
  virtual ~LogicAcquisition() = default;  // stops the acquisition when it runs, closes the device
  virtual const LogicLayout& layout() const = 0;
  // Starts it: from now until Stop or End, sink receives the samples, on a thread of the
  // acquisition's own. Throws LogicError when the device does not start.
  virtual void Start(LogicSink& sink) = 0;
  // Stops it; once this returns the sink receives nothing more.
  virtual void Stop() = 0;
};

// Which device to open and how.
struct DeviceRequest {
  std::string driver;                       // a libsigrok driver name, such as demo or fx2lafw
  std::string conn;                         // the driver's conn option; empty: none
  std::vector<std::string> channels;        // the logic channels to enable, by name
  std::optional<std::uint64_t> samplerate;  // none: the lowest at or above the default's floor
};

// A session file being written: one logic stream at a rate.
class SessionFileWriter {
 public:
  virtual ~SessionFileWriter() = default;
  // One byte a sample (up to eight channels). Throws LogicError.
  virtual void Write(std::span<const std::uint8_t> samples) = 0;
  // Writes what is left and closes the file. Throws LogicError.
  virtual void Finish() = 0;
};

class LogicLibrary {
 public:
  virtual ~LogicLibrary() = default;
  // Reads the session file at path: its layout, then its samples to sink, then End. Throws
  // LogicError when it is not one or cannot be read.
  virtual void ReadSessionFile(const std::string& path,
                               const std::function<void(const LogicLayout&)>& begin,
                               LogicSink& sink) = 0;
  // Finds the device, opens it, enables the channels and sets the rate. Throws LogicError that
  // says what failed (no such driver, no device found, a channel or a rate the device lacks).
  virtual std::unique_ptr<LogicAcquisition> OpenDevice(const DeviceRequest& request) = 0;
  // Creates the session file at path (replacing one there) for channels named as the layout
  // names them, at its rate. Throws LogicError.
  virtual std::unique_ptr<SessionFileWriter> CreateSessionFile(const std::string& path,
                                                               const LogicLayout& layout) = 0;
  // A rate as the library writes it ("10 kHz", "1 MHz").
  virtual std::string SampleRateText(std::uint64_t samplerate) const = 0;
};

}  // namespace veltrano
