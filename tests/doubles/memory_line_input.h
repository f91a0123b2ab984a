// SPDX-License-Identifier: GPL-3.0-or-later
// Test doubles of the capture programs' files: named texts as lines (follow mode reads to the
// end, as if a stop came right then; a wait for a path runs what the test wants to happen
// meanwhile, then looks once), and an output that gathers bytes and knows whether it was
// committed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/line_input.h"
#include "platform/files/output_file.h"

namespace veltrano {

class MemoryLineInput : public LineInput {
 public:
  void Add(const std::string& name, std::string text) { files_[name] = std::move(text); }

  std::unique_ptr<TextLineReader> Open(const std::string& name, bool) override {
    const auto found = files_.find(name);
    if (found == files_.end()) {
      throw LineInputError("cannot open " + name + ": No such file or directory");
    }
    return std::make_unique<Reader>(found->second);
  }
  bool WaitUntil(const std::string& path, const std::function<bool()>& ready) override {
    if (ready()) return true;
    waited.push_back(path);
    if (meanwhile) meanwhile();
    return ready();
  }

  // What happens while a path is waited for (nothing: the wait ends as at a stop), and the paths
  // waited for.
  std::function<void()> meanwhile;
  std::vector<std::string> waited;

 private:
  class Reader : public TextLineReader {
   public:
    explicit Reader(std::string_view text) : text_(text), size_(text.size()) {}
    std::optional<std::string_view> NextLine() override {
      if (text_.empty()) return std::nullopt;
      const std::size_t feed = text_.find('\n');
      unended_ = feed == std::string_view::npos;
      const std::string_view line = text_.substr(0, feed);
      text_.remove_prefix(feed == std::string_view::npos ? text_.size() : feed + 1);
      return line;
    }

    bool LastLineUnended() const override { return unended_; }
    std::uint64_t BytesRead() const override { return size_ - text_.size(); }

   private:
    std::string_view text_;
    std::size_t size_;
    bool unended_ = false;
  };

  std::map<std::string, std::string> files_;
};

class MemoryOutputStream : public OutputStream {
 public:
  MemoryOutputStream(std::string& bytes, bool& committed, bool colour, bool terminal = false)
      : bytes_(bytes), committed_(committed), colour_(colour), terminal_(terminal) {}
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  void Commit() override { committed_ = true; }
  bool colour() const override { return colour_; }
  bool terminal() const override { return terminal_; }

 private:
  std::string& bytes_;
  bool& committed_;
  bool colour_;
  bool terminal_;
};

// Every Open gives a stream into the same bytes; `colour` is what the stream reports.
class MemoryOutputOpener : public OutputOpener {
 public:
  std::unique_ptr<OutputStream> Open(const std::string& path) override {
    path_ = path;
    bytes.clear();
    committed = false;
    return std::make_unique<MemoryOutputStream>(bytes, committed, colour, terminal);
  }
  // Paths are the files' identities here.
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  const std::string& path() const { return path_; }

  std::string bytes;
  bool committed = false;
  bool colour = false;
  bool terminal = false;  // the streams are a terminal

 private:
  std::string path_;
};

}  // namespace veltrano
