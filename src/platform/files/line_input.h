// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of a named file or of standard input, for the programs that read captures. In follow
// mode the end of a file is not its end: the reader waits for more, as `tail -f` does, until a
// request to end (SIGINT, SIGTERM, SIGHUP) asks it to stop. While it waits it is woken by the
// file's growth, by the moment its reader asked to be woken at (a change that is recognised
// when it has stood long enough) and by a request to end, and by nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "platform/process/wait.h"
#include "text/quoted_text.h"

namespace veltrano {

// The name that stands for standard input, and how messages and reports call it.
inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::string_view kStandardInputText = "standard input";

// An input's name as messages and reports show it: "standard input", or the name as ShownText
// shows outside text (quoted when it holds anything that could drive a terminal).
inline std::string ShownInputName(std::string_view name) {
  return name == kStandardInputName ? std::string(kStandardInputText) : ShownText(name);
}

// A file that cannot be opened or read: the text names it and says why.
class LineInputError : public InputError {
 public:
  using InputError::InputError;
};

class TextLineReader {
 public:
  virtual ~TextLineReader() = default;
  // The next line without its line feed (a carriage return before it stays); nothing at the end
  // of the input, or in follow mode once a stop was asked for. The text holds until the next call.
  virtual std::optional<std::string_view> NextLine() = 0;
  // Whether the line NextLine gave last was the input's last and had no line feed: cut short,
  // perhaps, by a write that failed or a power cut.
  virtual bool LastLineUnended() const { return false; }
  // Asked after NextLine gave nothing: whether that was no end but a followed file that shrank
  // (truncated, or written anew in place), whose lines begin again at its start with the next
  // call, as `tail -f` reads it.
  virtual bool StartedOver() { return false; }
  // Asked after NextLine gave nothing: whether that was because a stop was asked for while
  // following (not the end of the input, nor a later file taking over).
  virtual bool Stopped() const { return false; }
  // The bytes of the input that the lines given so far took, line feeds included.
  virtual std::uint64_t BytesRead() const { return 0; }
  // Following: called each time the reader has given every complete line and is about to wait.
  void set_wait_hook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
  // Following: asked after the wait hook for the moment to wake at though nothing was written
  // (none: wait for the file alone). When that moment comes the wait hook is called again, and
  // this asked again.
  void set_wake_time(std::function<std::optional<WaitClock::time_point>()> wake_time) {
    wake_time_ = std::move(wake_time);
  }
  // Following: the file is taken over by another (the next day's file of a folder of day files)
  // once `superseded` says so. It is asked when the reader first has nothing more to read, and
  // again whenever `folder` changes; once it says so, the reader reads the file to its end (a
  // last line without its line feed included) and gives nothing more.
  void set_superseded(std::string folder, std::function<bool()> superseded) {
    superseding_folder_ = std::move(folder);
    superseded_ = std::move(superseded);
  }

 protected:
  // Calls the wait hook; gives the moment to wake at.
  std::optional<WaitClock::time_point> BeforeWait() {
    if (wait_hook_) wait_hook_();
    return wake_time_ ? wake_time_() : std::nullopt;
  }
  bool can_be_superseded() const { return static_cast<bool>(superseded_); }
  const std::string& superseding_folder() const { return superseding_folder_; }
  bool Superseded() const { return superseded_ && superseded_(); }

 private:
  std::function<void()> wait_hook_;
  std::function<std::optional<WaitClock::time_point>()> wake_time_;
  std::string superseding_folder_;
  std::function<bool()> superseded_;
};

class LineInput {
 public:
  virtual ~LineInput() = default;
  // Opens the file, or standard input for kStandardInputName; a device is refused, and a FIFO
  // is opened without waiting for a writer. Throws LineInputError; so does NextLine on a line
  // longer than the reader's limit.
  virtual std::unique_ptr<TextLineReader> Open(const std::string& name, bool follow) = 0;
  // Following a path that is not there yet (a file, or a folder that holds no day file yet):
  // waits until `ready` holds, asking it again whenever the path or the folder it is in changes,
  // or until a stop is asked for. Gives whether it holds (false: a stop came first). Never waits
  // when it holds at once.
  virtual bool WaitUntil(const std::string& /*path*/, const std::function<bool()>& ready) {
    return ready();
  }
};

}  // namespace veltrano
