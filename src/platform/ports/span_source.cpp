// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/span_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "formats/span_events.h"

namespace veltrano {
namespace {

using e1::Direction;

// Opens an E1 span from two raw octet files or from captured pseudowire packets and gives its
// events in time order. OpenSpanSource builds the source, has it check its input and wraps it in a
// CheckedSource, so that events decoded during the check are read first. Both sources feed octets
// by direction to a SpanDecoder, which dates the receivers' events by a timeline, holds them in
// pending_ and releases them once both directions have moved far enough past them. Index 0 is
// forward and 1 backward in all the arrays by direction.
constexpr std::size_t kRawChunkOctets = 64 * 1024;
// The octets behind the last one fed that a receiver may still report events of (a multiframe
// waits for the signal after it; the search window), and the segments of a pseudowire's timeline
// kept.
constexpr std::int64_t kReceiverLookbackOctets = (2 * e1::kMultiframeFrames + 4) * e1::kFrameOctets;
constexpr std::size_t kTimelineSegments = 64;
// Bounds one Read, so that a busy live interface still lets the caller have its events.
constexpr int kPacketsPerRead = 512;

// Owns the descriptor from construction on. Size and modification time are those at opening and do
// not follow a file that grows.
class LinuxOctetFile : public OctetFile {
 public:
  LinuxOctetFile(int fd, std::string path, std::int64_t size, std::int64_t modified_us)
      : fd_(fd), path_(std::move(path)), size_(size), modified_us_(modified_us) {}
  ~LinuxOctetFile() override { ::close(fd_); }
  LinuxOctetFile(const LinuxOctetFile&) = delete;
  LinuxOctetFile& operator=(const LinuxOctetFile&) = delete;
  // May give fewer octets than asked for; 0 means the end of the file. A read interrupted by a
  // signal is repeated.
  std::size_t Read(std::span<std::uint8_t> octets) override {
    while (true) {
      const ssize_t got = ::read(fd_, octets.data(), octets.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw CaptureError(path_ + ": cannot read: " + std::strerror(errno));
    }
  }
  std::int64_t size() const override { return size_; }
  std::int64_t modified_us() const override { return modified_us_; }

 private:
  int fd_;
  std::string path_;
  std::int64_t size_;
  std::int64_t modified_us_;
};

std::string PortName(std::uint16_t port) { return "UDP port " + std::to_string(port); }

}  // namespace

std::unique_ptr<OctetFile> LinuxOctetFileOpener::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CaptureError(path + ": cannot open: " + std::strerror(errno));
  struct stat status {};
  // Only a regular file has a length and a modification time from which a start can be derived. No
  // object owns the descriptor yet, so it is closed by hand before the throw.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw CaptureError(path + ": not a regular file");
  }
  const std::int64_t modified_us =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000 + status.st_mtim.tv_nsec / 1000;
  return std::make_unique<LinuxOctetFile>(fd, path, status.st_size, modified_us);
}

// The decoder.

std::int64_t SpanDecoder::TimeUs(const DirectionState& direction, std::int64_t octet) const {
  // The last segment that begins at or before octet (the first when none does).
  const Segment* segment = &direction.timeline.front();
  // Searched from the newest segment back, since events lie close behind the last octet fed.
  for (auto it = direction.timeline.rbegin(); it != direction.timeline.rend(); ++it) {
    if (it->first_octet <= octet) {
      segment = &*it;
      break;
    }
  }
  // Multiplied before dividing to keep the part of a frame: at 125,000 ns for 32 octets, 8 octets
  // are 31,250 ns. An octet before the first segment gets a negative offset and is dated backwards
  // from it.
  const std::int64_t ns = segment->first_time_ns +
                          (octet - segment->first_octet) * e1::kFrameNanoseconds / e1::kFrameOctets;
  // Rounds down on both sides of zero: -1500 ns gives -2 us, where plain division would give -1.
  return ns >= 0 ? ns / 1000 : -((-ns + 999) / 1000);
}

void SpanDecoder::Feed(Direction direction, std::span<const std::uint8_t> octets,
                       std::optional<std::int64_t> first_time_ns) {
  DirectionState& state = directions_[static_cast<int>(direction)];
  // Taken before the receiver is fed: it is the index of the first of these octets, where a new
  // segment begins.
  const std::int64_t first = state.receiver.octets_fed();
  // Without a time the octets run on from the segment before at the nominal rate. The very first
  // feed makes a segment in any case, because TimeUs needs one.
  if (first_time_ns || state.timeline.empty()) {
    state.timeline.push_back({first, first_time_ns.value_or(0)});
    if (state.timeline.size() > kTimelineSegments) state.timeline.pop_front();
  }
  state.events.clear();
  state.receiver.Feed(octets, state.events);
  for (const e1::ReceiverEvent& event : state.events) {
    pending_.push_back({TimeUs(state, event.octet), direction, event, false, {}});
  }
}

void SpanDecoder::Add(const Observation& event) {
  pending_.push_back({event.time, event.alarm().direction, {}, true, event});
}

void SpanDecoder::Release(std::vector<Observation>& out, bool finished) {
  std::int64_t horizon = INT64_MAX;
  if (!finished) {
    for (const DirectionState& state : directions_) {
      if (state.timeline.empty()) {
        horizon = INT64_MIN;
        break;
      }
      horizon =
          std::min(horizon, TimeUs(state, state.receiver.octets_fed() - kReceiverLookbackOctets));
    }
  }
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Timed& a, const Timed& b) { return a.time_us < b.time_us; });
  std::size_t released = 0;
  for (; released < pending_.size() && pending_[released].time_us < horizon; ++released) {
    const Timed& timed = pending_[released];
    if (timed.pseudowire) {
      out.push_back(timed.span_event);
    } else if (timed.event.kind == e1::ReceiverEvent::Kind::kChannel) {
      channels_.Take(timed.direction, timed.event, timed.time_us, out);
    } else {
      out.push_back(e1::AlarmObservation(timed.direction, timed.event, timed.time_us));
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(released));
}

namespace {

// Two raw files.
class E1RawSource : public SpanSource {
 public:
  E1RawSource(std::unique_ptr<OctetFile> forward, std::unique_ptr<OctetFile> backward,
              std::int64_t start_us)
      : start_ns_(start_us * 1000), buffer_(kRawChunkOctets) {
    files_[0] = std::move(forward);
    files_[1] = std::move(backward);
  }

  bool Read(std::vector<Observation>& out) override {
    bool any = false;
    for (int d = 0; d < e1::kDirections; ++d) {
      if (ended_[d]) continue;
      const std::size_t got = files_[d]->Read(buffer_);
      if (got == 0) {
        ended_[d] = true;
        continue;
      }
      any = true;
      const Direction direction = static_cast<Direction>(d);
      const bool first = decoder_.receiver(direction).octets_fed() == 0;
      decoder_.Feed(direction, std::span(buffer_).first(got),
                    first ? std::optional<std::int64_t>(start_ns_) : std::nullopt);
    }
    decoder_.Release(out, !any);
    return any;
  }

  // Decodes the first second of both directions: each must show E1 frames.
  void Check(const E1RawSetting& raw, std::vector<Observation>& early) {
    while (decoder_.receiver(Direction::kForward).octets_fed() < kSpanCheckOctets ||
           decoder_.receiver(Direction::kBackward).octets_fed() < kSpanCheckOctets) {
      if (!Read(early)) break;
    }
    const std::string* names[2] = {&raw.forward, &raw.backward};
    for (int d = 0; d < e1::kDirections; ++d) {
      const e1::Receiver& receiver = decoder_.receiver(static_cast<Direction>(d));
      if (receiver.octets_fed() == 0) throw CaptureError(*names[d] + ": empty");
      if (receiver.alignments() == 0) {
        throw CaptureError(*names[d] + ": no E1 frames (no frame alignment signal in its first " +
                           "second)");
      }
    }
  }

 private:
  std::int64_t start_ns_;
  std::unique_ptr<OctetFile> files_[2];
  bool ended_[2] = {false, false};
  std::vector<std::uint8_t> buffer_;
  SpanDecoder decoder_;
};

// A capture of two pseudowires.
class SatopSource : public SpanSource {
 public:
  // The source is not ready to be read after construction: Start must settle the ports first.
  SatopSource(std::unique_ptr<PacketCapture> capture, std::string name)
      : capture_(std::move(capture)), name_(std::move(name)) {}

  // Finds the ports when they are not given, and checks that both directions carry E1.
  void Start(const SatopSetting& setting, std::vector<Observation>& early) {
    ports_[0] = setting.forward_port;
    ports_[1] = setting.backward_port;
    if (ports_[0] == 0) Discover();
    if (setting.live) return;
    while (Octets(0) < kSpanCheckOctets || Octets(1) < kSpanCheckOctets) {
      if (!Read(early)) break;
    }
    for (int d = 0; d < e1::kDirections; ++d) {
      const e1::Receiver& receiver = decoder_.receiver(static_cast<Direction>(d));
      const std::string what = name_ + ": the " +
                               std::string(DirectionName(static_cast<Direction>(d))) +
                               " pseudowire (" + PortName(ports_[d]) + ")";
      if (receiver.octets_fed() == 0) throw CaptureError(what + " has no SAToP packets");
      if (receiver.alignments() == 0) {
        throw CaptureError(what + " carries no E1 frames (no frame alignment signal in its first " +
                           "second)");
      }
    }
  }

  bool Read(std::vector<Observation>& out) override {
    for (int n = 0; n < kPacketsPerRead; ++n) {
      if (!held_.empty()) {
        Held packet = std::move(held_.front());
        held_.pop_front();
        Take(packet.time_us, packet.bytes);
        continue;
      }
      CapturedPacket packet;
      const PacketCapture::Status status = capture_->Next(packet);
      if (status == PacketCapture::Status::kIdle) break;
      if (status == PacketCapture::Status::kEnd) {
        Finish(out);
        return false;
      }
      Take(packet.time_us, packet.bytes);
    }
    decoder_.Release(out, false);
    return true;
  }

  std::string notice() const override { return notice_; }

 private:
  // A packet with its own copy of the bytes, so that it outlasts the next call to the capture.
  struct Held {
    std::int64_t time_us;
    std::vector<std::uint8_t> bytes;
  };

  std::int64_t Octets(int d) const {
    return decoder_.receiver(static_cast<Direction>(d)).octets_fed();
  }

  void Discover() {
    // The first packets, kept to be decoded after.
    std::map<std::uint16_t, std::set<std::size_t>> flows;  // port: payload sizes
    int seen = 0;
    while (seen < kFlowDiscoveryPackets) {
      CapturedPacket packet;
      const PacketCapture::Status status = capture_->Next(packet);
      if (status == PacketCapture::Status::kEnd) break;
      if (status == PacketCapture::Status::kIdle) continue;
      // Kept before it is judged; Take later skips whatever does not belong to the pair.
      held_.push_back({packet.time_us, {packet.bytes.begin(), packet.bytes.end()}});
      const auto satop = e1::ParseSatopFrame(held_.back().bytes, capture_->link_type());
      if (!satop || satop->payload.empty()) continue;
      // The set of sizes is compared below to tell whether two flows belong together.
      flows[satop->destination_port].insert(satop->payload.size());
      ++seen;
    }
    if (flows.empty()) throw CaptureError(name_ + ": no SAToP packets (UDP with a control word)");
    std::string ports;
    for (const auto& [port, sizes] : flows)
      ports += (ports.empty() ? "" : ", ") + std::to_string(port);
    if (flows.size() != 2) {
      throw CaptureError(name_ + ": " + std::to_string(flows.size()) + " SAToP flows (UDP ports " +
                         ports + "), not a pair; name the pair with fwd=PORT,bwd=PORT");
    }
    // The map is sorted by port, so the first flow has the lower port: of 5000 and 5002, 5000 is
    // forward.
    const auto& forward = *flows.begin();
    const auto& backward = *flows.rbegin();
    if (forward.second != backward.second) {
      throw CaptureError(name_ + ": the two SAToP flows (UDP ports " + ports +
                         ") are not a pair: their payloads differ in size");
    }
    ports_[0] = forward.first;
    ports_[1] = backward.first;
    notice_ = name_ + ": forward is " + PortName(ports_[0]) + " (the lower), backward " +
              PortName(ports_[1]);
  }

  void Take(std::int64_t time_us, std::span<const std::uint8_t> bytes) {
    const auto satop = e1::ParseSatopFrame(bytes, capture_->link_type());
    if (!satop) return;
    int d = satop->destination_port == ports_[0]   ? 0
            : satop->destination_port == ports_[1] ? 1
                                                   : -1;
    // A capture file is opened without a filter, so packets for other ports do turn up here.
    if (d < 0) return;
    pieces_.clear();
    // pieces_ is shared scratch, cleared for each packet. Deliver runs even when it stays empty,
    // since the counts may have changed.
    order_[d].Take(*satop, time_us, pieces_);
    Deliver(d, time_us);
  }

  void Deliver(int d, std::int64_t time_us) {
    const Direction direction = static_cast<Direction>(d);
    for (const e1::PseudowireOrder::Piece& piece : pieces_) {
      Flag(direction, 'L', piece.local_failure, piece.time_us, local_[d]);
      Flag(direction, 'R', piece.remote_failure, piece.time_us, remote_[d]);
      std::optional<std::int64_t> first_ns;
      if (!piece.lost) {
        first_ns = piece.time_us * 1000 - static_cast<std::int64_t>(piece.octets.size()) *
                                              e1::kFrameNanoseconds / e1::kFrameOctets;
      }
      if (piece.local_failure && !piece.lost) {
        // Not E1 data: the attachment circuit has failed; all ones stand in for it.
        filler_.assign(piece.octets.size(), e1::kLostOctet);
        decoder_.Feed(direction, filler_, first_ns);
      } else {
        decoder_.Feed(direction, piece.octets, first_ns);
      }
    }
    const e1::PseudowireOrder::Counts& counts = order_[d].counts();
    Count(direction, AlarmKind::kPacketsLost, counts.lost, lost_[d], time_us);
    Count(direction, AlarmKind::kPacketsReordered, counts.reordered, reordered_[d], time_us);
  }

  void Flag(Direction direction, char flag, bool on, std::int64_t time_us, bool& shown) {
    if (on == shown) return;
    shown = on;
    decoder_.Add(Observation::OfAlarm(
        time_us,
        {flag == 'L' ? AlarmKind::kPseudowireLocalFailure : AlarmKind::kPseudowireRemoteFailure,
         direction, static_cast<std::uint16_t>(on ? 1 : 0)}));
  }

  void Count(Direction direction, AlarmKind kind, std::int64_t now, std::int64_t& shown,
             std::int64_t time_us) {
    if (now == shown) return;
    // Fewer than 32768 since the last (AlarmChange::amount).
    decoder_.Add(
        Observation::OfAlarm(time_us, {kind, direction, static_cast<std::uint16_t>(now - shown)}));
    shown = now;
  }

  void Finish(std::vector<Observation>& out) {
    for (int d = 0; d < e1::kDirections; ++d) {
      pieces_.clear();
      order_[d].Finish(pieces_);
      Deliver(d, last_time_us_);
    }
    decoder_.Release(out, true);
  }

  std::unique_ptr<PacketCapture> capture_;
  std::string name_;
  std::string notice_;
  // Both 0 until Start has set or found them; Take compares each packet's destination port with
  // them.
  std::uint16_t ports_[2] = {0, 0};
  std::deque<Held> held_;
  e1::PseudowireOrder order_[2];
  std::vector<e1::PseudowireOrder::Piece> pieces_;
  std::vector<std::uint8_t> filler_;
  // The flag states last reported for each direction, kept so that Flag can tell a change.
  bool local_[2] = {false, false};
  bool remote_[2] = {false, false};
  std::int64_t lost_[2] = {0, 0};
  std::int64_t reordered_[2] = {0, 0};
  std::int64_t last_time_us_ = 0;
  SpanDecoder decoder_;
};

// A source whose first events were read while it was checked.
class CheckedSource : public SpanSource {
 public:
  CheckedSource(std::unique_ptr<SpanSource> source, std::vector<Observation> early)
      : source_(std::move(source)), early_(std::move(early)) {}
  bool Read(std::vector<Observation>& out) override {
    if (!early_.empty()) {
      out.insert(out.end(), early_.begin(), early_.end());
      early_.clear();
      early_.shrink_to_fit();
      return true;
    }
    return source_->Read(out);
  }
  std::string notice() const override { return source_->notice(); }

 private:
  std::unique_ptr<SpanSource> source_;
  std::vector<Observation> early_;
};

}  // namespace

std::unique_ptr<SpanSource> OpenSpanSource(const SpanSetting& span, std::string_view value,
                                           SpanOpeners openers) {
  (void)value;
  std::vector<Observation> early;
  if (const auto* raw = std::get_if<E1RawSetting>(&span.source)) {
    std::unique_ptr<OctetFile> forward = openers.files.Open(raw->forward);
    std::unique_ptr<OctetFile> backward = openers.files.Open(raw->backward);
    const std::int64_t start_us = raw->start ? *ParseLocalDateTime(*raw->start)
                                             : forward->modified_us() - forward->size() *
                                                                            e1::kFrameNanoseconds /
                                                                            e1::kFrameOctets / 1000;
    auto source = std::make_unique<E1RawSource>(std::move(forward), std::move(backward), start_us);
    source->Check(*raw, early);
    return std::make_unique<CheckedSource>(std::move(source), std::move(early));
  }
  const auto& satop = std::get<SatopSetting>(span.source);
  std::unique_ptr<PacketCapture> capture;
  std::string name = satop.capture;
  if (satop.live) {
    std::string filter = "udp";
    if (satop.forward_port != 0) {
      filter = "udp and (dst port " + std::to_string(satop.forward_port) + " or dst port " +
               std::to_string(satop.backward_port) + ")";
    }
    capture = openers.captures.OpenLive(satop.capture, filter);
    name = "interface " + satop.capture;
  } else {
    capture = openers.captures.OpenFile(satop.capture);
  }
  auto source = std::make_unique<SatopSource>(std::move(capture), name);
  source->Start(satop, early);
  return std::make_unique<CheckedSource>(std::move(source), std::move(early));
}

}  // namespace veltrano
