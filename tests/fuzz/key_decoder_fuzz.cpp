// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the key decoder: whatever bytes a terminal sends, in whatever pieces, decoding
// ends without a crash or a sanitizer report, holds no more than a key's sequence, yields only
// keystrokes, and gives the same keys whether the bytes come at once or piece by piece (for input
// that never overflows what the decoder holds: where an overflow drops bytes depends on the
// pieces). After the escape timeout nothing is held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "platform/terminal/key_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte is the size of the pieces the rest arrives in.
  const std::size_t piece = data[0] % 8 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  veltrano::KeyDecoder whole;
  std::deque<veltrano::Keystroke> keys_whole;
  whole.Feed(bytes, keys_whole);

  veltrano::KeyDecoder pieces;
  std::deque<veltrano::Keystroke> keys_pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pieces.Feed(bytes.substr(at, piece), keys_pieces);
  }
  if (bytes.size() <= veltrano::kMaxHeldBytes) {
    Check(keys_pieces == keys_whole);
    Check(pieces.Holding() == whole.Holding());
  }

  whole.EscapeTimeoutPassed(keys_whole);
  Check(!whole.Holding());
  for (const veltrano::Keystroke& key : keys_whole) {
    Check(key.kind == veltrano::KeyKind::kKey);
  }
  return 0;
}
