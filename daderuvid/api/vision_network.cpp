/*
 * Deals with a Vision Module directly: over a radio link to put it on a network, by multicast
 * beacon to find its address, and over ZeroMQ to read its group, bit rate and video. Set-up checks
 * the credentials, sends them, then polls the module's status until it reports the wanted network.
 * For video, find_vision_modules() yields addresses, module_group() tells whose module each is,
 * and VisionStream subscribes to its frames, which VisionPictures decodes into images. The byte
 * parsers in detail do no input or output and return nothing for a message that fails their
 * checks, so callers simply wait for the next one.
 */
#include "daderuvid/api/vision_network.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/transport/missing_library.h"
#include "daderuvid/transport/zmq_stream.h"
#include "platform/udp_multicast.h"

namespace daderuvid {

namespace {

// ---------------------------------------------------------------- shared helpers

constexpr std::array<std::string_view, 6> NETWORK = {"disconnected", "connecting", "ssid_not_found",
                                                    "wrong_password", "wifi",       "access_point"};
// Like NETWORK, indexed by the state number the module reports, so the order of entries is part of
// the format: HDMI state 1 is "720p", network state 4 is "wifi". The network texts are also
// compared literally in network_status_of() and await().
constexpr std::array<std::string_view, 4> HDMI = {"no_signal", "720p", "1080p", "unsupported"};

// States the same rules that is_wifi_safe() and the length tests in check_wifi_name() enforce; a
// change to one has to be made in the others.
constexpr std::string_view WIFI_WAY_OUT =
    "For now the Vision Module takes network names and passwords made only of the letters A-Z and a-z, the digits "
    "0-9 and - _ . : a name of 1 to 32 characters and a password of 8 to 63. We are sorry for the trouble; a "
    "firmware update will fix this as soon as possible. Until then, open a hotspot with a simple name and password, "
    "for example on a phone or a router, and join that, or let the module open its own network with "
    "create_access_point().";

// How to get the optional picture support, for the NotSupported message.
constexpr std::string_view PICTURE_PACKAGES_HINT =
    "apt install libzmq3-dev cppzmq-dev libavcodec-dev libswscale-dev, then build with "
    "-DPIVOTTA_WITH_ZMQ=ON -DPIVOTTA_WITH_FFMPEG=ON";

// The longest single ZeroMQ wait; longer (and infinite) waits are made of slices.
constexpr int WAIT_SLICE_MS = 3600 * 1000;

// The beacon buffer: one datagram is read into this many bytes.
constexpr std::size_t BEACON_BUFFER = 256;

// The first byte of a bit-rate command.
constexpr std::uint8_t BITRATE_OPCODE = 0x01;

// Explicit ranges keep the answer independent of the locale, so an accented letter is refused
// everywhere. It takes a code point and so serves both the decoded name and the password's single
// bytes.
bool is_wifi_safe(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// The printed form of any argument: texts quoted, numbers as written, None.
std::string printed(const ArgValue& value) { return debug_form(value); }

// Adds no prefix: the message must already begin with the command's name.
CommandError bad_argument(std::string message) {
  return CommandError(std::string(reasons::BAD_ARGUMENT), std::move(message));
}

// Reads four bytes, highest first: 00 0F 42 40 gives 1000000. Nothing is checked here, so the
// caller must know that at + 4 does not pass the end. Each byte is widened before its shift,
// because shifting a promoted int by 24 could reach the sign bit.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | static_cast<std::uint32_t>(bytes[at + 3]);
}

std::string endpoint(const std::string& ip, int port) { return fmt::format("tcp://{}:{}", ip, port); }

// A subscriber or publisher, with the missing library reported as the
// operation's NotSupported; every other failure unchanged.
template <class Socket>
std::unique_ptr<Socket> open_socket(const std::string& where, std::string_view what) {
  try {
    return std::make_unique<Socket>(where);
  } catch (const MissingLibraryError&) {
    // The current exception is handed over so that optional_error() can tell a library left out of
    // the build from one that failed to load.
    throw detail::optional_error(what, std::current_exception());
  }
}

// The one valid status message check of both readers.
bool valid_status(std::span<const std::uint8_t> message) {
  // Bytes 0 to 20 are summed and the checksum fills 21 to 24, hence at least 25. Longer messages
  // pass, and their extra bytes are not looked at.
  if (message.size() < 25) return false;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i <= 20; ++i) sum += message[i];
  // Twenty-one bytes add up to at most 5355, which fits 16 bits. The checksum is compared at its
  // full 32 bits, so its upper two bytes must be zero.
  return (sum & 0xFFFFu) == be32(message, 21);
}

// Whether a message waits at `socket` within `seconds` of real time (each poll
// `extra` ms longer); a wait longer than one ZeroMQ poll takes, an infinite one
// included, is made of slices.
bool poll_for(ZmqSubscriber& socket, double seconds, int extra) {
  // A wait of 7500 s becomes two slices of 3600 s and a last poll of 300 s. An infinite wait stays
  // infinite after each subtraction, so it ends only with a message.
  for (;;) {
    const auto [ms, cut] = detail::wait_ms(seconds, extra);
    if (socket.poll(ms)) return true;
    if (!cut) return false;
    seconds -= ms / 1000.0;
  }
}

// Whether a message arrives at `socket` within `seconds` of `time`'s own time.
bool message_within(const Timebase& time, ZmqSubscriber& socket, double seconds, int extra) {
  // Polls for the span the time base passes in, not for `seconds` itself, so the given time base
  // stays in charge of how long the wait lasts.
  return time.wait(seconds, [&](double given) { return poll_for(socket, given, extra); });
}

// Waits on a subscriber for the first message that `read` accepts, within
// `seconds` of `time` (each poll the time left plus `extra` ms); none when time
// runs out.
template <class Read>
auto first_accepted(const Timebase& time, ZmqSubscriber& socket, double seconds, int extra, Read read)
    -> decltype(read({})) {
  // Fixed once, so rejected messages do not prolong the wait: with 2 s allowed and a bad message
  // after 0.5 s, the next wait is 1.5 s. A timeout of zero or less returns nothing without
  // polling.
  const double deadline = time.now() + seconds;
  for (double left = seconds; left > 0; left = deadline - time.now()) {
    if (!message_within(time, socket, left, extra)) break;
    const std::vector<std::uint8_t> message = socket.recv();
    if (auto value = read(message)) return value;
  }
  return std::nullopt;
}

// One decimal place, so 2500000 prints as "2.5".
std::string mbit(std::int64_t bitrate) { return pyfmt::fixed(static_cast<double>(bitrate) / 1000000.0, 1); }

}  // namespace

// ---------------------------------------------------------------- detail

namespace detail {

// Turns the numbers of a status frame into the texts callers see. State numbers outside the tables
// do not fail: an unknown network state reads "disconnected" and an unknown HDMI state
// "unsupported".
VisionNetworkStatus network_status_of(const vision_ble::ModuleStatusFrame& frame) {
  const auto in_table = [](const auto& table, std::int64_t value) {
    return value >= 0 && value < static_cast<std::int64_t>(table.size());
  };
  const std::string network(in_table(NETWORK, frame.network_state) ? NETWORK[frame.network_state] : NETWORK[0]);
  // Four zero bytes mean that the module has no address yet. The ip then stays absent even in the
  // "wifi" state, which is what keeps await() waiting for a usable address.
  const bool any_address = std::any_of(frame.ip.begin(), frame.ip.end(), [](std::int64_t b) { return b != 0; });
  std::optional<std::string> ip;
  // In the remaining states the address bytes are ignored even when they are set.
  if ((network == "wifi" || network == "access_point") && any_address) {
    ip = fmt::format("{}.{}.{}.{}", frame.ip[0], frame.ip[1], frame.ip[2], frame.ip[3]);
  }
  std::string mac;
  for (std::size_t i = 0; i < frame.mac.size(); ++i) {
    if (i > 0) mac += ':';
    // Two digits for each byte, so 10 prints as 0A.
    mac += fmt::format("{:02X}", frame.mac[i] & 0xFF);
  }
  return VisionNetworkStatus{
      .network = network,
      .ip = std::move(ip),
      .ssid = frame.ssid.empty() ? std::nullopt : std::optional<std::string>(frame.ssid),
      .mac = std::move(mac),
      .hdmi = std::string(in_table(HDMI, frame.hdmi_state) ? HDMI[frame.hdmi_state] : HDMI[3]),
      .battery_percent = frame.battery,
      .uptime_s = frame.uptime,
      .firmware = fmt::format("{} / {}", frame.version_mcu, frame.version_computer),
  };
}

// Checks the name first, then the password, and returns both as plain strings for the set-up
// frame. The refusals quote the name but leave the password's value out, so it does not end up in
// an error text or a log.
std::pair<std::string, std::string> check_wifi_name(std::string_view command, const ArgValue& ssid,
                                                    const ArgValue& password) {
  const auto* name = std::get_if<std::string>(&ssid);
  if (name == nullptr || name->empty() || name->size() > 32) {
    throw bad_argument(fmt::format("{}: ssid must be a name of 1 to 32 characters, got {}. {}", command,
                                   printed(ssid), WIFI_WAY_OUT));
  }
  const auto* secret = std::get_if<std::string>(&password);
  if (secret == nullptr) throw bad_argument(fmt::format("{}: password must be text. {}", command, WIFI_WAY_OUT));

  // The refused characters of the name, each once, by code point. A byte that
  // is not UTF-8 counts as a character of its own, sorted after every real one.
  std::set<std::pair<char32_t, std::string>> refused;
  // Moves on by whole characters, using the length the decoder reports, so a character of several
  // bytes is listed as one piece and not as fragments.
  for (std::size_t at = 0; at < name->size();) {
    const auto step = pyfmt::detail::decode_utf8(*name, at);
    const std::string piece = name->substr(at, step.length);
    if (!step.valid) {
      // 0x110000 is one past the last Unicode code point, so a stray byte FF gets the key
      // 0x1100FF. The cast to unsigned char matters: where char is signed, that byte would be
      // negative and sort among the real characters.
      refused.emplace(0x110000 + static_cast<unsigned char>(piece[0]), piece);
    } else if (!is_wifi_safe(step.code)) {
      refused.emplace(step.code, piece);
    }
    at += step.length;
  }
  // The set has already removed repeats and put the pieces in order, so a name with two spaces
  // lists the space once.
  if (!refused.empty()) {
    std::string listed;
    for (const auto& [code, piece] : refused) {
      if (!listed.empty()) listed += ", ";
      listed += pyfmt::repr(std::string_view(piece));
    }
    throw bad_argument(fmt::format("{}: the Vision Module cannot use the network name {} yet: it contains {}. {}",
                                   command, pyfmt::repr(std::string_view(*name)), listed, WIFI_WAY_OUT));
  }
  // Every allowed character is one byte, so a password of allowed characters
  // has as many characters as bytes.
  const bool allowed = std::all_of(secret->begin(), secret->end(),
                                   [](char c) { return is_wifi_safe(static_cast<unsigned char>(c)); });
  // all_of() is true for an empty password, so it is the length test that refuses one. One message
  // covers both faults without saying which applied.
  if (!allowed || secret->size() < 8 || secret->size() > 63) {
    throw bad_argument(fmt::format("{}: the Vision Module cannot use this password yet: it must be 8 to 63 "
                                   "characters and contain no other characters than those below. {}",
                                   command, WIFI_WAY_OUT));
  }
  return {*name, *secret};
}

// A beacon is the module's name followed by four address bytes, and its length must match exactly.
// Other traffic on the port gives nothing instead of an error.
std::optional<std::string> beacon_ip(std::span<const std::uint8_t> datagram) {
  // Must come before the subtraction, which would wrap around for a datagram shorter than four
  // bytes.
  if (datagram.size() <= 4) return std::nullopt;
  const std::size_t tag = datagram.size() - 4;
  if (tag != BEACON_NAME.size()) return std::nullopt;
  for (std::size_t i = 0; i < tag; ++i) {
    std::uint8_t c = datagram[i];
    // Only the received letter is folded to lower case, so BEACON_NAME itself has to be in lower
    // case for its letters to match.
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    if (c != static_cast<std::uint8_t>(BEACON_NAME[i])) return std::nullopt;
  }
  return fmt::format("{}.{}.{}.{}", datagram[tag], datagram[tag + 1], datagram[tag + 2], datagram[tag + 3]);
}

std::optional<std::int64_t> status_group(std::span<const std::uint8_t> message) {
  if (!valid_status(message)) return std::nullopt;
  return static_cast<std::int64_t>(message[9]) * 256 + message[10];
}

// Bytes 11 to 14 hold the rate in bits per second. valid_status() has already established that
// they exist, as be32() needs.
std::optional<std::int64_t> status_bitrate(std::span<const std::uint8_t> message) {
  if (!valid_status(message)) return std::nullopt;
  return static_cast<std::int64_t>(be32(message, 11));
}

std::vector<std::uint8_t> bitrate_command(std::int64_t bitrate) {
  // Refused before the cast below, which would otherwise drop the upper bits and ask for a
  // different rate.
  if (bitrate < 0 || bitrate > 0xFFFFFFFFll) {
    throw ArgumentError(fmt::format("a bit rate of {} does not fit 4 unsigned bytes", bitrate));
  }
  const auto b = static_cast<std::uint32_t>(bitrate);
  // The opcode, then the rate with the highest byte first: 2500000 becomes 01 00 26 25 A0.
  return {BITRATE_OPCODE, static_cast<std::uint8_t>(b >> 24), static_cast<std::uint8_t>(b >> 16),
          static_cast<std::uint8_t>(b >> 8), static_cast<std::uint8_t>(b)};
}

// Splits a video message into header numbers, parameter sets and picture data. The layout is
// index, width, height and fps at 0, 4, 8 and 12, length n at 16, n bytes from 20, length m at 20
// + n, m bytes from 24 + n, and the checksum in the last four bytes. Each length is tested against
// the checksum's position before it is used.
std::optional<VisionFrame> frame_of(std::span<const std::uint8_t> message) {
  const std::uint64_t length = message.size();
  // Six 4-byte fields and the checksum make 28, the size of a message whose two blocks are both
  // empty.
  if (length < 28) return std::nullopt;
  const std::uint64_t end = length - 4;  // where the checksum begins
  std::uint32_t sum = 0;                 // wraps modulo 2^32, as the module adds
  for (std::uint64_t i = 0; i < end; ++i) sum += message[i];
  if (sum != be32(message, end)) return std::nullopt;
  // The lengths come from the message: up to 2^32 - 1 each, so every sum is
  // made in 64 bits, where it cannot wrap.
  const std::uint64_t n = be32(message, 16);
  // Needed before the next read, which takes four bytes at 20 + n. In a 40-byte message the
  // checksum starts at 36, so n = 5 passes with 29, and n = 13 fails with 37.
  if (24 + n > end) return std::nullopt;
  const std::uint64_t m = be32(message, 20 + n);
  const std::uint64_t start = 24 + n;
  // Bytes left over between the data and the checksum are accepted; they count in the sum but are
  // not returned.
  if (start + m > end) return std::nullopt;
  const auto* base = message.data();
  // Both blocks are copied, so the frame stays valid after the message buffer is gone.
  return VisionFrame{
      .index = be32(message, 0),
      .width = be32(message, 4),
      .height = be32(message, 8),
      .fps = be32(message, 12),
      .sps_pps = std::vector<std::uint8_t>(base + 20, base + 20 + n),
      .data = std::vector<std::uint8_t>(base + start, base + start + m),
  };
}

// Builds the error and returns it; throwing is left to the caller. The cause may be null, in which
// case the message falls back to the packages hint.
NotSupported optional_error(std::string_view what, std::exception_ptr cause) {
  // A library that this build has but that could not be loaded is named with
  // the loader's reason: installing packages and building again would not help.
  std::string why;
  if (cause) {
    // An exception_ptr cannot be inspected directly, so it is rethrown here to learn its type.
    // Causes of another type are swallowed and lead to the packages hint.
    try {
      std::rethrow_exception(cause);
    } catch (const MissingLibraryError& e) {
      // A library left out of the build keeps the reason empty, so its message says what to
      // install and how to build.
      if (!e.left_out()) why = e.what();
    } catch (...) {
    }
  }
  if (!why.empty()) {
    return NotSupported(std::string(reasons::UNSUPPORTED), fmt::format("{} cannot work here: {}", what, why),
                        std::move(cause));
  }
  return NotSupported(std::string(reasons::UNSUPPORTED),
                      fmt::format("{} needs the picture packages: {}", what, PICTURE_PACKAGES_HINT), std::move(cause));
}

// Gives the milliseconds for one poll and whether the wait was cut, in which case the caller must
// poll again for the rest.
std::pair<int, bool> wait_ms(double seconds, int extra) {
  // Written as a negation so that not-a-number lands here too, together with zero and negative
  // waits.
  if (!(seconds > 0)) return {std::max(extra, 0), false};
  const double ms = seconds * 1000.0;
  // Compared as a double before the cast, since converting an infinite or very large value to int
  // is undefined.
  if (ms >= static_cast<double>(WAIT_SLICE_MS)) return {WAIT_SLICE_MS, true};
  // The cast drops the fraction, so 0.0004 s would poll for 0 ms and return at once; an extra of 1
  // makes that wait 1 ms.
  return {static_cast<int>(ms) + extra, false};
}

}  // namespace detail

// ---------------------------------------------------------------- set-up link

std::string VisionNetworkStatus::text() const {
  // Absent values print without quotes, which keeps them apart from a network whose name happens
  // to be the same word.
  const auto optional_text = [](const std::optional<std::string>& value) {
    return value ? pyfmt::repr(std::string_view(*value)) : std::string(pyfmt::NONE);
  };
  return fmt::format(
      "VisionNetworkStatus(network={}, ip={}, ssid={}, mac={}, hdmi={}, battery_percent={}, uptime_s={}, "
      "firmware={})",
      pyfmt::repr(std::string_view(network)), optional_text(ip), optional_text(ssid),
      pyfmt::repr(std::string_view(mac)), pyfmt::repr(std::string_view(hdmi)), battery_percent, uptime_s,
      pyfmt::repr(std::string_view(firmware)));
}

VisionModuleLink::VisionModuleLink(std::unique_ptr<ModuleRadio> radio) : VisionModuleLink(std::move(radio), {}) {}

// Takes over the radio and fills in the process's own clock and sleep when none are given. The two
// belong together: await() measures its deadline with one and pauses with the other, so a clock
// that stands still while the sleep returns would never let it time out.
VisionModuleLink::VisionModuleLink(std::unique_ptr<ModuleRadio> radio, Options options)
    : radio_(std::move(radio)),
      clock_(options.clock ? std::move(options.clock) : NowFn(monotonic_now)),
      sleep_(options.sleep ? std::move(options.sleep) : SleepFn(thread_sleep)) {
  // Tests the member, because the parameter has been moved from by now.
  if (!radio_) throw ArgumentError("a Vision Module link needs a radio");
}

VisionModuleLink::~VisionModuleLink() {
  // A link that was moved from has no radio, and a disconnected one has already had its close()
  // called.
  if (!radio_ || disconnected_) return;
  // An exception that escapes a destructor ends the program, so failures are logged and go no
  // further.
  try {
    radio_->close();
  } catch (const std::exception& e) {
    DaderuvidLog::warning([&] { return fmt::format("closing the Vision Module link failed: {}", e.what()); });
  } catch (...) {
    DaderuvidLog::warning([] { return std::string("closing the Vision Module link failed"); });
  }
}

VisionNetworkStatus VisionModuleLink::status(VisionStatusOptions options) {
  return surfaced([&] {
    // No reply and a reply that cannot be parsed end alike, in the no_reply error below.
    const auto reply = radio_->exchange(vision_ble::status_get(), options.timeout);
    const auto frame = reply ? vision_ble::parse_status(*reply) : std::nullopt;
    if (!frame) {
      throw CommandError(std::string(reasons::NO_REPLY), "the Vision Module did not answer the status request");
    }
    return detail::network_status_of(*frame);
  });
}

// Shares set_up() with create_access_point(); the flag picks the frame to send and the state to
// wait for.
VisionNetworkStatus VisionModuleLink::join_wifi(const ArgValue& ssid, const ArgValue& password,
                                                VisionJoinOptions options) {
  return surfaced([&] { return set_up("join_wifi", ssid, password, false, options.timeout); });
}

VisionNetworkStatus VisionModuleLink::create_access_point(const ArgValue& ssid, const ArgValue& password,
                                                          VisionJoinOptions options) {
  return surfaced([&] { return set_up("create_access_point", ssid, password, true, options.timeout); });
}

// Returns once the command is sent, without waiting for the module to leave. Call status() to see
// the result.
void VisionModuleLink::leave_wifi() {
  surfaced([&] { radio_->send(vision_ble::leave_wifi()); });
}

void VisionModuleLink::disconnect() {
  // Set before closing, so if close() throws, the destructor does not try a second time.
  disconnected_ = true;
  radio_->close();
}

// The check comes first, so a refused name or password sends nothing. The two state texts must be
// spelled as in NETWORK, or await() would never see its goal.
VisionNetworkStatus VisionModuleLink::set_up(std::string_view command, const ArgValue& ssid,
                                             const ArgValue& password, bool access_point, double timeout) {
  const auto [name, secret] = detail::check_wifi_name(command, ssid, password);
  radio_->send(access_point ? vision_ble::create_access_point(name, secret) : vision_ble::join_wifi(name, secret));
  return await(command, access_point ? "access_point" : "wifi", name, timeout);
}

// Polls the status until the module reports the wanted state, a definite failure or the end of the
// time. Lost or unreadable replies are skipped, since one missing answer proves nothing about the
// network.
VisionNetworkStatus VisionModuleLink::await(std::string_view command, std::string_view wanted,
                                            const std::string& ssid, double timeout) {
  const double started = clock_();
  const double deadline = started + timeout;
  std::optional<VisionNetworkStatus> last;
  // The deadline is tested before each cycle only: a cycle once begun is finished.
  while (clock_() < deadline) {
    sleep_(POLL);
    // A timeout shorter than the usual reply wait also shortens each exchange.
    const auto reply = radio_->exchange(vision_ble::status_get(), std::min(REPLY_WAIT, timeout));
    const auto frame = reply ? vision_ble::parse_status(*reply) : std::nullopt;
    if (!frame) continue;
    VisionNetworkStatus status = detail::network_status_of(*frame);
    // Recorded before the filters below, so that the timeout message can report a module that was
    // still connecting.
    last = status;
    // Right after the set-up frame the module may still report its old network.
    if (status.network == "connecting" || clock_() - started < SETTLE) continue;
    // All three are needed: the state may be right while the name is still that of the previous
    // network, and the address may arrive later than the state.
    if (status.network == wanted && status.ssid == ssid && status.ip) return status;
    // Only reached once SETTLE has passed, so a failure left over from an earlier attempt does not
    // end this one at its first reply. A "disconnected" state matches no test and keeps the loop
    // going until the deadline.
    if (status.network == "ssid_not_found") {
      throw CommandError(std::string(reasons::WIFI_SSID_NOT_FOUND),
                         fmt::format("{}: the Vision Module did not find a network called {}", command,
                                     pyfmt::repr(std::string_view(ssid))));
    }
    if (status.network == "wrong_password") {
      throw CommandError(std::string(reasons::WIFI_WRONG_PASSWORD),
                         fmt::format("{}: the network {} refused the password", command,
                                     pyfmt::repr(std::string_view(ssid))));
    }
  }
  // Stays "nothing" when no reply could be parsed at all, which sets a silent module apart from
  // one on the wrong network.
  const std::string said =
      last ? fmt::format("{} ({})", last->network, last->ssid ? *last->ssid : std::string(pyfmt::NONE)) : "nothing";
  throw CommandError(std::string(reasons::WIFI_TIMED_OUT),
                     fmt::format("{}: the Vision Module was not on {} within {} s; it last said {}", command,
                                 pyfmt::repr(std::string_view(ssid)), pyfmt::g(timeout), said));
}

VisionModuleLink connect_vision_module(VisionConnectOptions options) {
  return surfaced([&] {
    // Ownership is nested: the adapter takes the radio, and the returned link takes the adapter
    // and closes it when it is destroyed.
    auto radio = std::make_unique<VisionModuleRadio>(options.name, options.address, options.timeout,
                                                     std::move(options.radio));
    return VisionModuleLink(std::make_unique<VisionModuleRadioLink>(std::move(radio)));
  });
}

// ---------------------------------------------------------------- discovery

std::vector<std::string> find_vision_modules(VisionFindOptions options) {
  return surfaced([&] {
    const ArgValue& seconds = options.seconds;
    double wait = 0.0;
    if (const auto* whole = std::get_if<std::int64_t>(&seconds)) wait = static_cast<double>(*whole);
    else if (const auto* real = std::get_if<double>(&seconds)) wait = *real;
    else wait = std::numeric_limits<double>::quiet_NaN();
    // Arguments that are not numbers were turned into not-a-number above, so this one negated test
    // refuses them along with zero and negatives; wait <= 0 would let them through.
    if (!(wait > 0)) {
      throw bad_argument(fmt::format("find_vision_modules: seconds must be positive, got {}", printed(seconds)));
    }
    platform::UdpReceiver socket(options.port);
    socket.join_multicast(BEACON_GROUP);  // a refused join still hears beacons sent to this host
    // Repeated beacons from one module collapse into one entry. The order is that of text, so an
    // address ending in 10 comes before one ending in 9.
    std::set<std::string> heard;
    // Listening lasts the full time even after a module was heard, because others may still
    // announce themselves.
    const double deadline = monotonic_now() + wait;
    for (double left = deadline - monotonic_now(); left > 0; left = deadline - monotonic_now()) {
      const auto datagram = socket.receive(left, BEACON_BUFFER);
      if (!datagram) {
        // Only a wait for all the time left ends the listening; a cut one goes on.
        if (left <= platform::UDP_RECEIVE_SLICE_MAX) break;
        continue;
      }
      // Foreign datagrams are dropped here, and the deadline stays where it was.
      if (auto ip = detail::beacon_ip(*datagram)) heard.insert(std::move(*ip));
    }
    socket.close();
    return std::vector<std::string>(heard.begin(), heard.end());
  });
}

// Asks nothing of the module: it subscribes to the status port and takes the group from the first
// valid message. Absent means that none came in time, which stream() lists as silent.
std::optional<std::int64_t> module_group(const std::string& ip, VisionGroupOptions options) {
  auto socket = open_socket<ZmqSubscriber>(endpoint(ip, options.port), "finding a head's Vision Module");
  const Timebase& time = options.time ? *options.time : default_timebase();
  auto group = first_accepted(time, *socket, options.timeout, 0,
                              [](std::span<const std::uint8_t> message) { return detail::status_group(message); });
  socket->close();
  return group;
}

// ---------------------------------------------------------------- picture stream

VisionStream::VisionStream(std::string ip, VisionStreamOptions options)
    : ip_(std::move(ip)),
      status_port_(options.status_port),
      command_port_(options.command_port),
      time_(timebase_or_default(std::move(options.time))) {
  socket_ = open_socket<ZmqSubscriber>(endpoint(ip_, options.port), "VisionStream");
  // The optional quality is set while the stream is being built, so a module that does not confirm
  // it makes the construction fail.
  if (options.quality) {
    try {
      set_quality(*options.quality);
    } catch (...) {
      // When the constructor throws, the caller gets no stream to close, so the socket is closed
      // here before the error goes on.
      close();
      throw;
    }
  }
}

// Moving takes the socket away, so the source then counts as closed and its read() returns
// nothing.
VisionStream::VisionStream(VisionStream&&) noexcept = default;
VisionStream& VisionStream::operator=(VisionStream&&) noexcept = default;
VisionStream::~VisionStream() = default;

// Publishes the wanted bit rate again and again until the module's own status shows it. Success
// rests on that report and not on the sending, and the video subscriber is not touched.
void VisionStream::set_quality(const ArgValue& quality, VisionQualityOptions options) const {
  surfaced([&] {
    const auto* name = std::get_if<std::string>(&quality);
    const auto row = std::find_if(QUALITIES.begin(), QUALITIES.end(),
                                  [&](const auto& entry) { return name != nullptr && entry.first == *name; });
    if (row == QUALITIES.end()) {
      throw bad_argument(
          fmt::format("set_quality: quality must be low, medium or high, got {}", printed(quality)));
    }
    const std::int64_t wanted = row->second;
    const std::vector<std::uint8_t> command = detail::bitrate_command(wanted);
    // Destroyed in reverse: the publisher closes first, then the subscriber,
    // on every way out.
    auto status = open_socket<ZmqSubscriber>(endpoint(ip_, status_port_), "VisionStream");
    auto publisher = open_socket<ZmqPublisher>(endpoint(ip_, command_port_), "VisionStream");
    std::optional<std::int64_t> seen;
    const Timebase& time = timebase();
    // Taken before the pause below, so the 0.2 s counts against the timeout. The pause is needed
    // because a ZeroMQ publisher drops what it sends while no subscriber is connected.
    const double deadline = time.now() + options.timeout;
    time.sleep(0.2);  // both connections up before the first command
    while (time.now() < deadline) {
      publisher->send(command);
      // Gives the module half a second to confirm before the command is repeated, but never runs
      // past the deadline. With a 2 s timeout the sends fall at about 0.2, 0.7, 1.2 and 1.7 s.
      const double resend = std::min(deadline, time.now() + 0.5);
      for (double left = resend - time.now(); left > 0; left = resend - time.now()) {
        // Leaves the inner loop only: the outer one then sends the command again if time remains.
        if (!message_within(time, *status, left, 1)) break;
        const auto bitrate = detail::status_bitrate(status->recv());
        if (!bitrate) continue;
        // Keeps the latest valid rate, so the error can tell a module that ignores the command
        // from one that says nothing.
        seen = bitrate;
        if (*bitrate == wanted) {
          publisher->close();
          status->close();
          return;
        }
      }
    }
    publisher->close();
    status->close();
    const std::string report = seen ? fmt::format("still runs at {} Mbit/s", mbit(*seen)) : "reported no status";
    throw CommandError(std::string(reasons::NO_REPLY),
                       fmt::format("set_quality({}): the Vision Module at {} {} after {} s; it was asked for {} Mbit/s",
                                   pyfmt::repr(std::string_view(*name)), ip_, report, pyfmt::g(options.timeout),
                                   mbit(wanted)));
  });
}

// Reads one status message and changes nothing. A silent module is an error, while a rate that is
// not in the table gives an absent result.
std::optional<std::string> VisionStream::quality(VisionQualityReadOptions options) const {
  return surfaced([&]() -> std::optional<std::string> {
    auto status = open_socket<ZmqSubscriber>(endpoint(ip_, status_port_), "VisionStream");
    const auto bitrate =
        first_accepted(timebase(), *status, options.timeout, 1,
                       [](std::span<const std::uint8_t> message) { return detail::status_bitrate(message); });
    status->close();
    if (!bitrate) {
      throw CommandError(std::string(reasons::NO_REPLY),
                         fmt::format("quality: the Vision Module at {} reported no status in {} s", ip_,
                                     pyfmt::g(options.timeout)));
    }
    // The match is exact, so a rate slightly off a table entry has no name.
    for (const auto& [name, rate] : QUALITIES) {
      if (rate == *bitrate) return std::string(name);
    }
    return std::nullopt;
  });
}

std::optional<VisionFrame> VisionStream::read(VisionReadOptions options) {
  return surfaced([&]() -> std::optional<VisionFrame> {
    // A closed stream's subscriber is never used again: nothing more arrives.
    if (closed()) return std::nullopt;
    const Timebase& time = timebase();
    // Covers the whole call, so a run of damaged messages cannot keep it waiting longer than the
    // timeout.
    const double deadline = time.now() + options.timeout;
    for (double left = options.timeout; left > 0; left = deadline - time.now()) {
      if (!message_within(time, *socket_, left, 0)) return std::nullopt;
      const std::vector<std::uint8_t> message = socket_->recv();
      if (auto frame = detail::frame_of(message)) return frame;
      // Counted and skipped: a message that fails its length or checksum test does not end the
      // read.
      ++bad_frames_;
    }
    return std::nullopt;
  });
}

// Waits in reads of one second, so a stream that has been closed is noticed between them. While it
// stays open and no frame arrives, this does not return.
std::optional<VisionFrame> VisionStream::next() {
  while (!closed()) {
    if (auto frame = read({.timeout = 1.0})) return frame;
  }
  return std::nullopt;
}

const Timebase& VisionStream::timebase() const { return time_ ? *time_ : default_timebase(); }

void VisionStream::close() {
  if (socket_) socket_->close();
}

bool VisionStream::closed() const { return !socket_ || socket_->closed(); }

std::string VisionStream::text() const { return fmt::format("VisionStream({})", closed() ? "closed" : "open"); }

// Pulls frames from the stream and feeds the decoder until a picture is ready. Decoded pictures
// wait in ready_ and go out in order, one for each call; ended_ is final once it is set.
std::optional<BgrImage> VisionPictures::next() {
  for (;;) {
    // Served before the end is tested, so pictures that are already decoded are not lost.
    if (!ready_.empty()) {
      BgrImage picture = std::move(ready_.front());
      ready_.pop_front();
      return picture;
    }
    if (ended_) return std::nullopt;
    // Created on the first need, so a missing decoding library is reported when pictures are asked
    // for and not when the object is made.
    if (!decoder_) {
      try {
        decoder_ = std::make_unique<H264Decoder>();
      } catch (const MissingLibraryError&) {
        ended_ = true;
        throw detail::optional_error("VisionStream.images", std::current_exception());
      }
    }
    auto frame = stream_->read({.timeout = timeout_});
    // A timeout ends the sequence for good: later calls return nothing even if frames start to
    // arrive again.
    if (!frame) {
      ended_ = true;
      return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    // An H.264 decoder needs the parameter sets before the first picture, so they are put in front
    // of the first frame's data. Later frames go in without them.
    if (primed_) {
      data = std::move(frame->data);
    } else {
      data = std::move(frame->sps_pps);
      data.insert(data.end(), frame->data.begin(), frame->data.end());
    }
    primed_ = true;
    try {
      // One frame may yield no picture, and then the loop reads the next frame; it may also yield
      // several, which are queued.
      for (auto& picture : decoder_->decode(data)) ready_.push_back(std::move(picture));
    } catch (...) {
      // After a decoding failure the next call reports the end instead of feeding the same decoder
      // again.
      ended_ = true;
      throw;
    }
  }
}

}  // namespace daderuvid
