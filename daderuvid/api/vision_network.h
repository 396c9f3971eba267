#pragma once
// The Vision Module on its own: its Bluetooth set-up link (network status, join
// a Wi-Fi network, open an access point, leave the network), its discovery on
// the local network by UDP beacons, its status channel, and its H.264 picture
// stream with the picture quality. None of it needs a connected head.
//
//   VisionModuleLink link = connect_vision_module();
//   VisionNetworkStatus joined = link.join_wifi("Studio", "secret-pass");
//   link.disconnect();
//   VisionStream stream(*joined.ip, {.quality = "medium"});
//   for (const VisionFrame& frame : stream) { ... }
//
// Every operation blocks its calling thread for about its time-out at most and
// starts no thread (the radio runs its own loop). Malformed beacons, status and
// picture messages are skipped, never raised. Socket and messaging failures, the
// radio's own bounded waits and its refusal once closed, and decoder failures
// reach the caller unchanged; transport failures of the wrapped calls become the
// public error kinds. The ports are options, so a stand-in module can listen on
// any port.

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daderuvid/api/errors.h"
#include "daderuvid/api/guards.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/protocol/vision_ble.h"
#include "daderuvid/timebase.h"
#include "daderuvid/transport/h264_decoder.h"
#include "daderuvid/transport/vision_radio.h"

namespace daderuvid {

class ZmqSubscriber;

// The module's network ports.
inline constexpr int VIDEO_PORT = 8007;
inline constexpr int STATUS_PORT = 9101;
inline constexpr int BITRATE_PORT = 8041;
inline constexpr const char* BEACON_GROUP = "224.1.1.1";
inline constexpr int BEACON_PORT = 8201;
inline constexpr std::string_view BEACON_NAME = "dazoze";

// ---------------------------------------------------------------- set-up link

// What the Vision Module says about itself over its own Bluetooth.
struct VisionNetworkStatus {
  std::string network;              // disconnected, connecting, ssid_not_found, wrong_password, wifi, access_point
  std::optional<std::string> ip;    // dotted; only on wifi or access_point with a non-zero address
  std::optional<std::string> ssid;  // absent when the module names none
  std::string mac;                  // "00:1A:2B:3C:4D:5E"
  std::string hdmi;                 // no_signal, 720p, 1080p, unsupported
  std::int64_t battery_percent;
  std::int64_t uptime_s;
  std::string firmware;  // "<mcu> / <computer>"

  bool operator==(const VisionNetworkStatus&) const = default;
  static constexpr auto json_fields() {
    using S = VisionNetworkStatus;
    return std::tuple{json_field("network", &S::network),
                      json_field("ip", &S::ip),
                      json_field("ssid", &S::ssid),
                      json_field("mac", &S::mac),
                      json_field("hdmi", &S::hdmi),
                      json_field("battery_percent", &S::battery_percent),
                      json_field("uptime_s", &S::uptime_s),
                      json_field("firmware", &S::firmware)};
  }
  DADERUVID_JSONABLE(VisionNetworkStatus)
  // VisionNetworkStatus(network='wifi', ip='10.0.0.7', ssid=None, ...)
  std::string text() const;
};

// What a link needs of a radio. VisionModuleRadio is the library's own; any
// other (a stand-in in tests) serves as well.
class ModuleRadio {
 public:
  virtual ~ModuleRadio() = default;
  // Writes one packet and returns the module's reply, or none within `timeout` s.
  virtual std::optional<BleBytes> exchange(const BleBytes& packet, double timeout) = 0;
  virtual void send(const BleBytes& packet) = 0;
  virtual void close() = 0;
};

// The library's radio behind the link's interface.
class VisionModuleRadioLink final : public ModuleRadio {
 public:
  explicit VisionModuleRadioLink(std::unique_ptr<VisionModuleRadio> radio) : radio_(std::move(radio)) {}
  std::optional<BleBytes> exchange(const BleBytes& packet, double timeout) override {
    return radio_->exchange(packet, timeout);
  }
  void send(const BleBytes& packet) override { radio_->send(packet); }
  void close() override { radio_->close(); }

 private:
  std::unique_ptr<VisionModuleRadio> radio_;
};

struct VisionStatusOptions {
  double timeout = 3.0;
};
struct VisionJoinOptions {
  double timeout = 30.0;
};

// A connection to the Vision Module's own Bluetooth, for its network. The link
// owns its radio; disconnect() closes it (the module stays on its network), and
// so does the end of the link's life when disconnect() was not called.
class VisionModuleLink {
 public:
  struct Options {
    NowFn clock = {};    // the wait for a network state; empty: the monotonic clock
    SleepFn sleep = {};  // empty: the ordinary sleep
  };

  // Pause before each status request of a wait, and the time after the wait
  // began during which a status is not judged.
  static constexpr double POLL = 1.0;
  static constexpr double SETTLE = 1.5;
  // Longest wait for one status reply while waiting for a network state.
  static constexpr double REPLY_WAIT = 3.0;

  explicit VisionModuleLink(std::unique_ptr<ModuleRadio> radio);
  VisionModuleLink(std::unique_ptr<ModuleRadio> radio, Options options);
  VisionModuleLink(VisionModuleLink&&) noexcept = default;
  VisionModuleLink& operator=(VisionModuleLink&&) noexcept = default;
  ~VisionModuleLink();

  // Reads the module's network, address, picture and battery. CommandError
  // no_reply when no status reply parses within the time-out.
  VisionNetworkStatus status(VisionStatusOptions options = {});
  // Joins the Wi-Fi network and returns once the module is on it, with its address.
  VisionNetworkStatus join_wifi(const ArgValue& ssid, const ArgValue& password, VisionJoinOptions options = {});
  // Opens the module's own network for the computer to join; returns once offered.
  VisionNetworkStatus create_access_point(const ArgValue& ssid, const ArgValue& password,
                                          VisionJoinOptions options = {});
  // Takes the module off its network; returns once the frame is written.
  void leave_wifi();
  // Closes the Bluetooth connection. A second call fails with the radio's refusal.
  void disconnect();

  // "VisionModuleLink()"
  std::string text() const { return "VisionModuleLink()"; }

 private:
  VisionNetworkStatus set_up(std::string_view command, const ArgValue& ssid, const ArgValue& password,
                             bool access_point, double timeout);
  VisionNetworkStatus await(std::string_view command, std::string_view wanted, const std::string& ssid,
                            double timeout);

  std::unique_ptr<ModuleRadio> radio_;
  NowFn clock_;
  SleepFn sleep_;
  bool disconnected_ = false;
};

struct VisionConnectOptions {
  std::string name = "DazOze";                     // the advertised name looked for
  std::optional<std::string> address = std::nullopt;  // one module by its Bluetooth address
  double timeout = 20.0;                            // bounds the search and the connection
  VisionModuleRadio::Options radio = {};            // the radio's stack and clock
};

// Finds the module, connects to its own Bluetooth and returns the link.
VisionModuleLink connect_vision_module(VisionConnectOptions options = {});

// ---------------------------------------------------------------- network side

struct VisionFindOptions {
  ArgValue seconds = 3.0;  // listening time, above 0
  int port = BEACON_PORT;  // UDP port of the beacons
};

// Listens for beacons during `seconds` and returns the module addresses heard,
// each once, sorted as text. Nothing heard: an empty list.
std::vector<std::string> find_vision_modules(VisionFindOptions options = {});

struct VisionGroupOptions {
  double timeout = 2.0;
  int port = STATUS_PORT;
  TimebaseRef time = nullptr;  // the time-out and the message waits; none: the monotonic clock, real waits
};

// The first valid group id the module at `ip` reports on its status channel
// within the time-out, or absent.
std::optional<std::int64_t> module_group(const std::string& ip, VisionGroupOptions options = {});

// One frame of the module's picture, H.264-encoded.
struct VisionFrame {
  std::uint32_t index;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t fps;
  std::vector<std::uint8_t> sps_pps;
  std::vector<std::uint8_t> data;

  bool operator==(const VisionFrame&) const = default;
};

// The picture qualities, name to encoder bit rate in bit/s, in this order.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> QUALITIES = {
    {{"low", 1000000}, {"medium", 4000000}, {"high", 10000000}}};

struct VisionStreamOptions {
  int port = VIDEO_PORT;                      // the picture channel
  std::optional<std::string> quality = std::nullopt;  // set at once when given
  int status_port = STATUS_PORT;
  int command_port = BITRATE_PORT;
  // The deadlines, pauses and message waits of the stream's reads and quality
  // operations; none: the process's monotonic clock, sleep and real waits.
  TimebaseRef time = nullptr;
};
struct VisionReadOptions {
  double timeout = 2.0;
};
struct VisionQualityOptions {
  double timeout = 3.0;
};
struct VisionQualityReadOptions {
  double timeout = 2.0;
};

class VisionStream;

// One run of decoded pictures (VisionStream::images): each next() reads frames
// until the decoder completes a picture; none once a read times out. The first
// frame of the run goes to the decoder with its parameter sets. The run reads
// through its stream and must not outlive it.
class VisionPictures {
 public:
  // The next BGR picture, or none at the end of the run. NotSupported on the
  // first call when this build has no H.264 decoder; decoder failures unchanged.
  std::optional<BgrImage> next();

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = BgrImage;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(VisionPictures* run) : run_(run) { ++*this; }
    const BgrImage& operator*() const { return *current_; }
    iterator& operator++() {
      current_ = run_->next();
      if (!current_) run_ = nullptr;
      return *this;
    }
    bool operator==(const iterator& other) const { return run_ == other.run_; }

   private:
    VisionPictures* run_ = nullptr;
    std::optional<BgrImage> current_;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

 private:
  friend class VisionStream;
  VisionPictures(VisionStream& stream, double timeout) : stream_(&stream), timeout_(timeout) {}

  VisionStream* stream_;
  double timeout_;
  std::unique_ptr<H264Decoder> decoder_;
  bool primed_ = false;
  bool ended_ = false;
  std::deque<BgrImage> ready_;
};

// A subscription to one module's picture. Its time-outs, the pause before the
// first quality command and its waits for messages go through its time base,
// so a stream handed a virtual one gives up on that clock's time.
class VisionStream {
 public:
  // Subscribes to the picture of the module at `ip`; with a quality, sets it
  // first (the stream is closed again when that fails). NotSupported when this
  // build has no ZeroMQ.
  explicit VisionStream(std::string ip, VisionStreamOptions options = {});
  VisionStream(VisionStream&&) noexcept;
  VisionStream& operator=(VisionStream&&) noexcept;
  ~VisionStream();

  // Sets the module's quality ("low", "medium", "high") and returns once the
  // module reports the new bit rate; CommandError no_reply when it does not in time.
  void set_quality(const ArgValue& quality, VisionQualityOptions options = {}) const;
  // The module's quality, or absent when its bit rate is none of the three.
  std::optional<std::string> quality(VisionQualityReadOptions options = {}) const;
  // The next frame, or none within the time-out. Rejected messages count in bad_frames.
  std::optional<VisionFrame> read(VisionReadOptions options = {});
  // The next frame, waiting as long as the stream is open; none once it is closed.
  std::optional<VisionFrame> next();
  // Decoded pictures until no frame arrives within the time-out.
  VisionPictures images(VisionReadOptions options = {}) { return VisionPictures(*this, options.timeout); }
  // Stops receiving; a second call does nothing.
  void close();
  bool closed() const;

  // Picture messages that read() rejected since the stream was made.
  std::int64_t bad_frames() const noexcept { return bad_frames_; }
  const std::string& ip() const noexcept { return ip_; }

  // Range-for over frames until the stream is closed.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = VisionFrame;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(VisionStream* stream) : stream_(stream) { ++*this; }
    const VisionFrame& operator*() const { return *current_; }
    iterator& operator++() {
      current_ = stream_->next();
      if (!current_) stream_ = nullptr;
      return *this;
    }
    bool operator==(const iterator& other) const { return stream_ == other.stream_; }

   private:
    VisionStream* stream_ = nullptr;
    std::optional<VisionFrame> current_;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

  // "VisionStream(open)" or "VisionStream(closed)"
  std::string text() const;

 private:
  // The stream's time base; a moved-from stream's is the process's default.
  const Timebase& timebase() const;

  std::string ip_;
  int status_port_;
  int command_port_;
  std::unique_ptr<ZmqSubscriber> socket_;
  TimebaseRef time_;
  std::int64_t bad_frames_ = 0;
};

namespace detail {
// The status of one status reply frame.
VisionNetworkStatus network_status_of(const vision_ble::ModuleStatusFrame& frame);
// Refuses a network name or password the module cannot take (CommandError
// bad_argument, headed by `command`); returns the two texts.
std::pair<std::string, std::string> check_wifi_name(std::string_view command, const ArgValue& ssid,
                                                    const ArgValue& password);
// The address text a beacon carries, or absent.
std::optional<std::string> beacon_ip(std::span<const std::uint8_t> datagram);
// The group id and the bit rate of a valid status message, or absent.
std::optional<std::int64_t> status_group(std::span<const std::uint8_t> message);
std::optional<std::int64_t> status_bitrate(std::span<const std::uint8_t> message);
// 01 and the bit rate as four bytes, high first; ArgumentError outside 0..2^32-1.
std::vector<std::uint8_t> bitrate_command(std::int64_t bitrate);
// A picture message as a frame, or absent when it must be rejected.
std::optional<VisionFrame> frame_of(std::span<const std::uint8_t> message);
// The NotSupported of an operation that needs the optional picture support: the
// packages to build it with when this build was made without it, else the
// cause's own words (a module that could not be loaded, named with its path).
NotSupported optional_error(std::string_view what, std::exception_ptr cause = nullptr);
// Whole milliseconds for a ZeroMQ wait of `seconds` (fraction dropped, plus
// `extra`), cut to a bound that fits an int; second: whether it was cut.
std::pair<int, bool> wait_ms(double seconds, int extra = 0);
}  // namespace detail

}  // namespace daderuvid
