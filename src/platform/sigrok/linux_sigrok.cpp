// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sigrok/linux_sigrok.h"

#include <libsigrok/libsigrok.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "version.h"

namespace veltrano {
namespace {

// Reads and writes sigrok session files and captures from logic devices through libsigrok.
// OpenDevice and ReadSessionFile describe the channels and rate in a LogicLayout; samples then go
// from libsigrok through TakePacket and a Feed to the caller's LogicSink, on the caller's thread
// for a file and on a thread of its own for a device. The log callback keeps libsigrok's last
// error line under a mutex, and Failure adds it to the thrown text, so the line is cleared before
// steps whose failure is to be reported.
constexpr const char* kSessionFileModule = "srzip";
constexpr const char* kDeviceVendor = "veltrano";
constexpr const char* kDeviceModel = "line";
// Added to the whole path, so "a.sr" is written as "a.sr.partial" in the same directory, where a
// rename can put it in place.
constexpr std::string_view kTemporarySuffix = ".partial";
// Room for one line of libsigrok's log.
constexpr std::size_t kLogLineSize = 512;

// The last error libsigrok logged, from any thread.
std::mutex g_log_mutex;
std::string g_last_error;

int KeepLastError(void*, int loglevel, const char* format, va_list args) {
  // Higher levels are less severe, so warnings and chatter never replace a kept error.
  if (loglevel > SR_LOG_ERR) return SR_OK;
  char line[kLogLineSize];
  // A longer line is cut to 511 characters and its terminating zero.
  std::vsnprintf(line, sizeof line, format, args);
  const std::lock_guard lock(g_log_mutex);
  g_last_error = line;
  return SR_OK;
}

// Call before a step that may end in Failure; otherwise an error logged by earlier work would be
// given as its reason.
void ForgetLastError() {
  const std::lock_guard lock(g_log_mutex);
  g_last_error.clear();
}

// what, and what libsigrok logged about it.
LogicError Failure(const std::string& what) {
  // With "no session" and a logged line "busy" the text is "no session (busy)"; with nothing
  // logged it is "no session" alone.
  const std::lock_guard lock(g_log_mutex);
  if (g_last_error.empty()) return LogicError(what);
  return LogicError(what + " (" + g_last_error + ")");
}

class Context {
 public:
  Context() {
    // The level and callback are set before sr_init, so that an error logged while libsigrok
    // starts is kept too.
    sr_log_loglevel_set(SR_LOG_ERR);
    sr_log_callback_set(KeepLastError, nullptr);
    if (sr_init(&context_) != SR_OK) context_ = nullptr;
  }
  ~Context() {
    if (context_ != nullptr) sr_exit(context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  sr_context* get() const {
    // The constructor only notes a failed start; the throw comes here, at each use.
    if (context_ == nullptr) throw Failure("libsigrok does not start");
    return context_;
  }

 private:
  sr_context* context_ = nullptr;
};

// One context for the process, made at the first call and ended with the static objects at exit.
sr_context* TheContext() {
  static Context context;
  return context.get();
}

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Names are placed by channel index, not by list order, because the index is the channel's bit in
// a sample. Logic channels 0, 1 and 3 give four names, the one at 2 empty.
std::vector<std::string> LogicNames(const sr_dev_inst* sdi) {
  std::vector<std::string> names;
  for (GSList* l = sr_dev_inst_channels_get(sdi); l != nullptr; l = l->next) {
    const auto* channel = static_cast<const sr_channel*>(l->data);
    if (channel->type != SR_CHANNEL_LOGIC || channel->index < 0) continue;
    const auto index = static_cast<std::size_t>(channel->index);
    if (names.size() <= index) names.resize(index + 1);
    names[index] = channel->name;
  }
  return names;
}

// Gives nothing when the driver cannot tell the rate; a reported rate of 0 is passed on, and the
// callers refuse it.
std::optional<std::uint64_t> SampleRateOf(const sr_dev_inst* sdi) {
  GVariant* value = nullptr;
  if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, nullptr, SR_CONF_SAMPLERATE, &value) !=
      SR_OK) {
    return std::nullopt;
  }
  const Variant held(value);
  return g_variant_get_uint64(value);
}

// A rate as libsigrok writes it.
std::string RateText(std::uint64_t samplerate) {
  char* text = sr_samplerate_string(samplerate);
  std::string result = text != nullptr ? text : std::to_string(samplerate) + " Hz";
  // The text has been copied by now; g_free does nothing on null.
  g_free(text);
  return result;
}

// The rates a device offers: a list, or steps from a lowest to a highest.
struct OfferedRates {
  std::vector<std::uint64_t> list;
  std::uint64_t lowest = 0, highest = 0, step = 0;  // step 0: the list holds them
  // Stays false when the device lists no rates in a form RatesOf understands.
  bool known = false;

  bool Offers(std::uint64_t rate) const {
    if (!known) return true;  // the device's own check decides
    if (step == 0) return std::find(list.begin(), list.end(), rate) != list.end();
    // The lower bound is tested first, so the unsigned difference cannot wrap. From 100 to 900 in
    // steps of 200, 500 is offered (400 % 200 is 0) and 450 is not (350 % 200 is 150).
    return rate >= lowest && rate <= highest && (rate - lowest) % step == 0;
  }
  // The lowest at or above floor, or the highest when none is.
  std::optional<std::uint64_t> LowestFrom(std::uint64_t floor) const {
    if (!known) return std::nullopt;
    if (step == 0) {
      std::optional<std::uint64_t> best;
      // The list need not be sorted: the smallest rate that reaches the floor is kept.
      for (std::uint64_t rate : list) {
        if (rate >= floor && (!best || rate < *best)) best = rate;
      }
      if (!best && !list.empty()) best = *std::max_element(list.begin(), list.end());
      return best;
    }
    if (floor <= lowest) return lowest;
    if (floor >= highest) return highest;
    // Rounds up to the next step. From 100 to 900 in steps of 200, a floor of 350 gives (250 +
    // 199) / 200 = 2 steps, so 500.
    return lowest + (floor - lowest + step - 1) / step * step;
  }
  std::string Text() const {
    if (step != 0) {
      return RateText(lowest) + " to " + RateText(highest) + " in steps of " + RateText(step);
    }
    std::string text;
    for (std::uint64_t rate : list) {
      if (!text.empty()) text += ", ";
      text += RateText(rate);
    }
    return text;
  }
};

// Tries the list form first, then the steps form; when neither can be read, the result stays
// unknown and Offers lets any rate through.
OfferedRates RatesOf(const sr_dev_inst* sdi) {
  OfferedRates rates;
  GVariant* value = nullptr;
  if (sr_config_list(sr_dev_inst_driver_get(sdi), sdi, nullptr, SR_CONF_SAMPLERATE, &value) !=
      SR_OK) {
    return rates;
  }
  const Variant held(value);
  if (GVariant* list = g_variant_lookup_value(value, "samplerates", G_VARIANT_TYPE("at"))) {
    // The lookup gives a reference of its own, released here; items points into this variant, so
    // the values are copied out while it is held.
    const Variant list_held(list);
    gsize count = 0;
    const auto* items =
        static_cast<const guint64*>(g_variant_get_fixed_array(list, &count, sizeof(guint64)));
    rates.list.assign(items, items + count);
    rates.known = true;
  } else if (GVariant* steps =
                 g_variant_lookup_value(value, "samplerate-steps", G_VARIANT_TYPE("at"))) {
    const Variant steps_held(steps);
    gsize count = 0;
    const auto* items =
        static_cast<const guint64*>(g_variant_get_fixed_array(steps, &count, sizeof(guint64)));
    // Three values are lowest, highest and step. A step of 0 must not get in: in OfferedRates it
    // means that the list holds the rates.
    if (count == 3 && items[2] > 0) {
      rates.lowest = items[0];
      rates.highest = items[1];
      rates.step = items[2];
      rates.known = true;
    }
  }
  return rates;
}

sr_dev_driver* FindDriver(const std::string& name) {
  sr_dev_driver** drivers = sr_driver_list(TheContext());
  // The driver list ends with a null pointer; the name must match exactly.
  for (int i = 0; drivers != nullptr && drivers[i] != nullptr; ++i) {
    if (name == drivers[i]->name) return drivers[i];
  }
  return nullptr;
}

// Hands the logic packets of a session to a sink; the first exception the sink throws stops the
// session and is thrown again once it has stopped.
struct Feed {
  sr_session* session = nullptr;
  LogicSink* sink = nullptr;
  // Once set, it makes TakePacket drop what still arrives.
  std::exception_ptr error;
  std::atomic<bool> quiet{false};  // stopped from outside: nothing more reaches the sink
};

// libsigrok calls this for each packet of a session; packets other than logic data are passed
// over.
void TakePacket(const sr_dev_inst*, const sr_datafeed_packet* packet, void* data) {
  auto* feed = static_cast<Feed*>(data);
  if (packet->type != SR_DF_LOGIC || feed->error || feed->quiet) return;
  const auto* logic = static_cast<const sr_datafeed_logic*>(packet->payload);
  if (logic->unitsize == 0 || logic->length < logic->unitsize) return;
  // Only whole samples are handed on: 10 bytes in units of 4 give 8.
  const std::size_t whole = logic->length / logic->unitsize * logic->unitsize;
  try {
    feed->sink->Samples({static_cast<const std::uint8_t*>(logic->data), whole},
                        static_cast<unsigned>(logic->unitsize));
  } catch (...) {
    // An exception must not pass through libsigrok's C frames, so it is kept here and the session
    // is asked to stop.
    feed->error = std::current_exception();
    sr_session_stop(feed->session);
  }
}

// A loaded session's end: its devices (opened by the loader) closed, then the session destroyed.
struct LoadedSessionEnd {
  void operator()(sr_session* session) const {
    GSList* devices = nullptr;
    sr_session_dev_list(session, &devices);
    for (GSList* l = devices; l != nullptr; l = l->next) {
      sr_dev_close(static_cast<sr_dev_inst*>(l->data));
    }
    // Frees the list's cells only, not the devices.
    g_slist_free(devices);
    sr_session_destroy(session);
  }
};

// A capture from one open device, which it owns and closes at its end. Start runs the session on a
// thread of its own, and the sink is called from that thread, so it must outlive the capture.
class LinuxAcquisition : public LogicAcquisition {
 public:
  LinuxAcquisition(sr_dev_inst* sdi, LogicLayout layout) : sdi_(sdi), layout_(std::move(layout)) {}
  ~LinuxAcquisition() override {
    // The session has to be over before its device is closed.
    Stop();
    sr_dev_close(sdi_);
  }

  const LogicLayout& layout() const override { return layout_; }
  void set_samplerate(std::uint64_t samplerate) { layout_.samplerate = samplerate; }

  void Start(LogicSink& sink) override {
    feed_.sink = &sink;
    ForgetLastError();
    if (sr_session_new(TheContext(), &session_) != SR_OK) throw Failure("no session");
    sr_session_dev_add(session_, sdi_);
    feed_.session = session_;
    sr_session_datafeed_callback_add(session_, TakePacket, &feed_);
    std::promise<bool> started;
    // Start waits for this answer, so a session that does not start is reported to the caller as
    // an exception, and the promise may live on Start's stack.
    std::future<bool> started_future = started.get_future();
    thread_ = std::thread([this, &started] {
      if (sr_session_start(session_) != SR_OK) {
        started.set_value(false);
        return;
      }
      started.set_value(true);
      // Blocks until the session ends; an end that did not come from Stop is then told to the
      // sink.
      sr_session_run(session_);
      if (!feed_.quiet) feed_.sink->End();
    });
    if (!started_future.get()) {
      thread_.join();
      sr_session_destroy(session_);
      // Leaves Stop nothing to do, so the thread is not joined a second time.
      session_ = nullptr;
      throw Failure("the acquisition does not start");
    }
  }

  void Stop() override {
    if (session_ == nullptr) return;
    // Quiet comes first, so that packets arriving during the stop are dropped. The thread is
    // joined before the session is destroyed, because it still uses it. A second call returns at
    // the null session_.
    feed_.quiet = true;
    sr_session_stop(session_);
    thread_.join();
    sr_session_destroy(session_);
    session_ = nullptr;
  }

 private:
  sr_dev_inst* sdi_;
  LogicLayout layout_;
  sr_session* session_ = nullptr;
  Feed feed_;
  std::thread thread_;
};

// Writes under the temporary name, and only Finish gives the file its real one. A writer destroyed
// before that removes what it wrote.
class LinuxSessionFileWriter : public SessionFileWriter {
 public:
  LinuxSessionFileWriter(std::string path, const LogicLayout& layout) : path_(std::move(path)) {
    temporary_ = path_ + std::string(kTemporarySuffix);
    sdi_ = sr_dev_inst_user_new(kDeviceVendor, kDeviceModel, std::string(kVersion).c_str());
    for (std::size_t i = 0; i < layout.names.size(); ++i) {
      // The position in names becomes the channel index, as LogicNames reads it back.
      sr_dev_inst_channel_add(sdi_, static_cast<int>(i), SR_CHANNEL_LOGIC, layout.names[i].c_str());
    }
    const sr_output_module* module = sr_output_find(const_cast<char*>(kSessionFileModule));
    if (module == nullptr) throw Failure("libsigrok has no srzip output");
    output_ = sr_output_new(module, nullptr, sdi_, temporary_.c_str());
    if (output_ == nullptr) throw Failure("cannot create the session file");
    // The rate goes ahead of the samples in a meta packet. ref_sink turns the new variant's
    // floating reference into one owned here, released after the send and before a possible throw.
    sr_config rate{SR_CONF_SAMPLERATE, g_variant_ref_sink(g_variant_new_uint64(layout.samplerate))};
    GSList config{&rate, nullptr};
    sr_datafeed_meta meta{&config};
    sr_datafeed_packet packet{SR_DF_META, &meta};
    const bool sent = Send(packet);
    g_variant_unref(rate.data);
    if (!sent) throw Failure("cannot write the session file");
  }
  ~LinuxSessionFileWriter() override {
    if (output_ != nullptr) sr_output_free(output_);
    if (!finished_) ::unlink(temporary_.c_str());
  }

  void Write(std::span<const std::uint8_t> samples) override {
    if (samples.empty()) return;
    // The unit size is 1: one byte per sample, one bit per channel. The cast only meets the
    // struct's non-const pointer.
    sr_datafeed_logic logic{samples.size(), 1, const_cast<std::uint8_t*>(samples.data())};
    sr_datafeed_packet packet{SR_DF_LOGIC, &logic};
    if (!Send(packet)) throw Failure("cannot write the session file");
  }

  void Finish() override {
    sr_datafeed_packet end{SR_DF_END, nullptr};
    const bool sent = Send(end);
    const int freed = sr_output_free(output_);
    // Cleared before the results are looked at, so the destructor does not free the output again
    // when this throws.
    output_ = nullptr;
    if (!sent || freed != SR_OK) throw Failure("cannot write the session file");
    // Replaces a file already at the path in one step; if it fails, finished_ stays false and the
    // destructor removes the temporary file.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      throw LogicError(std::string("cannot put the session file in place: ") +
                       std::strerror(errno));
    }
    finished_ = true;
  }

 private:
  bool Send(const sr_datafeed_packet& packet) {
    GString* text = nullptr;
    const int result = sr_output_send(output_, &packet, &text);
    // Output that the module hands back as text is not used, only freed.
    if (text != nullptr) g_string_free(text, TRUE);
    return result == SR_OK;
  }

  std::string path_;
  std::string temporary_;
  sr_dev_inst* sdi_ = nullptr;  // user devices stay with libsigrok: it offers no way to free one
  const sr_output* output_ = nullptr;
  bool finished_ = false;
};

}  // namespace

std::string LinuxLogicLibrary::SampleRateText(std::uint64_t samplerate) const {
  return RateText(samplerate);
}

// Runs the whole file on the caller's thread: begin gets the layout before the first sample, and
// End comes only when the sink has thrown nothing.
void LinuxLogicLibrary::ReadSessionFile(const std::string& path,
                                        const std::function<void(const LogicLayout&)>& begin,
                                        LogicSink& sink) {
  struct stat status {};
  // The path is checked before libsigrok sees it, so a missing or unreadable file is reported in
  // the system's own words.
  if (::stat(path.c_str(), &status) != 0) throw LogicError(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw LogicError("not a regular file");
  if (::access(path.c_str(), R_OK) != 0) throw LogicError(std::strerror(errno));
  ForgetLastError();
  sr_session* session = nullptr;
  if (sr_session_load(TheContext(), path.c_str(), &session) != SR_OK) {
    throw Failure("not a sigrok session file");
  }
  const std::unique_ptr<sr_session, LoadedSessionEnd> held(session);
  GSList* devices = nullptr;
  sr_session_dev_list(session, &devices);
  if (devices == nullptr) throw LogicError("a session file without a device");
  const auto* sdi = static_cast<const sr_dev_inst*>(devices->data);
  g_slist_free(devices);
  LogicLayout layout;
  layout.names = LogicNames(sdi);
  layout.samplerate = SampleRateOf(sdi).value_or(0);
  if (layout.samplerate == 0) throw LogicError("a session file without a sample rate");
  begin(layout);
  Feed feed;
  feed.session = session;
  feed.sink = &sink;
  sr_session_datafeed_callback_add(session, TakePacket, &feed);
  if (sr_session_start(session) != SR_OK) throw Failure("the session file cannot be read");
  sr_session_run(session);
  // Thrown only now, outside libsigrok's callback; held still closes the devices and destroys the
  // session.
  if (feed.error) std::rethrow_exception(feed.error);
  sink.End();
}

// Takes the first device the scan finds, enables just the requested channels, settles the rate and
// gives back an acquisition that is ready but not started.
std::unique_ptr<LogicAcquisition> LinuxLogicLibrary::OpenDevice(const DeviceRequest& request) {
  ForgetLastError();
  sr_dev_driver* driver = FindDriver(request.driver);
  if (driver == nullptr) {
    throw LogicError("libsigrok has no driver \"" + request.driver +
                     "\" (sigrok-cli -L lists the drivers)");
  }
  if (sr_driver_init(TheContext(), driver) != SR_OK) throw Failure("the driver does not start");
  sr_config conn{SR_CONF_CONN, nullptr};
  // A list of one option on the stack; without a conn the scan gets no options at all.
  GSList options{&conn, nullptr};
  if (!request.conn.empty())
    conn.data = g_variant_ref_sink(g_variant_new_string(request.conn.c_str()));
  GSList* devices = sr_driver_scan(driver, request.conn.empty() ? nullptr : &options);
  if (conn.data != nullptr) g_variant_unref(conn.data);
  if (devices == nullptr) {
    throw Failure("no device found" +
                  (request.conn.empty() ? std::string() : " at conn=" + request.conn));
  }
  auto* sdi = static_cast<sr_dev_inst*>(devices->data);
  g_slist_free(devices);
  if (sr_dev_open(sdi) != SR_OK) throw Failure("the device does not open");
  // From here the acquisition owns the open device and closes it however this ends.
  LogicLayout layout;
  layout.names = LogicNames(sdi);
  // The layout is copied, since its names are still needed below; the rate is filled in at the
  // end.
  auto acquisition = std::make_unique<LinuxAcquisition>(sdi, layout);

  // The names are checked before a channel is switched, and a refusal lists what the device has.
  for (const std::string& name : request.channels) {
    if (std::find(layout.names.begin(), layout.names.end(), name) == layout.names.end()) {
      throw LogicError("the device has no logic channel \"" + name + "\"; it has " +
                       ChannelNameList(layout.names));
    }
  }
  for (GSList* l = sr_dev_inst_channels_get(sdi); l != nullptr; l = l->next) {
    auto* channel = static_cast<sr_channel*>(l->data);
    const bool wanted = channel->type == SR_CHANNEL_LOGIC &&
                        std::find(request.channels.begin(), request.channels.end(),
                                  channel->name) != request.channels.end();
    // Channels that were not asked for are switched off, analog ones included; the layout still
    // names all logic channels, so bit positions hold.
    sr_dev_channel_enable(channel, wanted ? TRUE : FALSE);
  }

  const OfferedRates rates = RatesOf(sdi);
  std::optional<std::uint64_t> rate = request.samplerate;
  if (rate && !rates.Offers(*rate)) {
    throw LogicError("the device does not offer the rate " + RateText(*rate) + "; it offers " +
                     rates.Text());
  }
  // Without a requested rate, the lowest offered one from the default floor up is taken. If the
  // offered rates are unknown too, none is set and the device keeps its own.
  if (!rate) rate = rates.LowestFrom(kLowestDefaultSampleRate);
  if (rate) {
    ForgetLastError();
    if (sr_config_set(sdi, nullptr, SR_CONF_SAMPLERATE, g_variant_new_uint64(*rate)) != SR_OK) {
      throw Failure("the device refuses the rate " + RateText(*rate));
    }
  }
  // Until stopped, where the device has a choice.
  sr_config_set(sdi, nullptr, SR_CONF_CONTINUOUS, g_variant_new_boolean(TRUE));
  ForgetLastError();
  // The rate is read back, so the layout carries what the device reports, not what was asked for.
  const std::optional<std::uint64_t> set = SampleRateOf(sdi);
  if (!set || *set == 0) throw LogicError("the device tells no sample rate");
  acquisition->set_samplerate(*set);
  return acquisition;
}

std::unique_ptr<SessionFileWriter> LinuxLogicLibrary::CreateSessionFile(const std::string& path,
                                                                        const LogicLayout& layout) {
  ForgetLastError();
  // Called for its effect: libsigrok must be started before the writer uses it, and a failed start
  // throws here, before a file is made.
  TheContext();
  return std::make_unique<LinuxSessionFileWriter>(path, layout);
}

}  // namespace veltrano
