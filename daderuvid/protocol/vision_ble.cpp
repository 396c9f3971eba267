#include "daderuvid/protocol/vision_ble.h"

#include <fmt/format.h>

#include "daderuvid/failures.h"

namespace daderuvid::vision_ble {
namespace {

constexpr std::uint8_t STATUS_GET = 20;
constexpr std::uint8_t JOIN_WIFI = 2;
constexpr std::uint8_t CREATE_ACCESS_POINT = 3;
constexpr std::uint8_t LEAVE_WIFI = 4;
constexpr std::uint8_t RESPONSE_STATUS = 0;
// The status reply's fixed part, up to and including the name-length byte.
constexpr std::size_t STATUS_FIXED = 23;

constexpr char32_t REPLACEMENT = 0xFFFD;

// The length of the well-formed UTF-8 sequence at text[i], or, when there is
// none, the negated length (at least 1) of its maximal ill-formed subpart: the
// lead byte and the continuation bytes that could still have completed it. One
// replacement character stands for each such subpart, the way the common decoders
// with replacement count them.
int utf8_sequence(std::span<const std::uint8_t> text, std::size_t i, char32_t& code_point) {
  const std::uint8_t lead = text[i];
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  int need = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;  // a continuation byte, C0, C1 or F5..FF on its own
  }
  int taken = 1;
  for (int k = 0; k < need; ++k) {
    const std::size_t j = i + static_cast<std::size_t>(taken);
    if (j >= text.size() || text[j] < low || text[j] > high) return -taken;
    code_point = (code_point << 6) | (text[j] & 0x3F);
    low = 0x80;
    high = 0xBF;
    ++taken;
  }
  return taken;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The bytes decoded as UTF-8, U+FFFD in place of each ill-formed subpart.
std::string decode_utf8_replacing(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    const int n = utf8_sequence(bytes, i, c);
    if (n > 0) {
      append_utf8(out, c);
      i += static_cast<std::size_t>(n);
    } else {
      append_utf8(out, REPLACEMENT);
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Refuses a text that is not well-formed UTF-8: it has no UTF-8 form to send.
void require_utf8(std::string_view text, const char* what) {
  const auto bytes = as_bytes(text);
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    const int n = utf8_sequence(bytes, i, c);
    if (n < 0) throw ArgumentError(fmt::format("{} is not valid UTF-8 (byte {})", what, i));
    i += static_cast<std::size_t>(n);
  }
}

// The body followed by the 16-bit sum of its bytes, high byte first.
std::vector<std::uint8_t> sealed(std::vector<std::uint8_t> body) {
  unsigned sum = 0;
  for (std::uint8_t b : body) sum = (sum + b) & 0xFFFF;
  body.push_back(static_cast<std::uint8_t>(sum >> 8));
  body.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return body;
}

std::vector<std::uint8_t> network_request(std::uint8_t command, std::string_view ssid, std::string_view password) {
  require_utf8(ssid, "ssid");
  require_utf8(password, "password");
  std::vector<std::uint8_t> body;
  body.reserve(ssid.size() + password.size() + 2);
  body.push_back(command);
  body.insert(body.end(), as_bytes(ssid).begin(), as_bytes(ssid).end());
  body.push_back(0);
  body.insert(body.end(), as_bytes(password).begin(), as_bytes(password).end());
  return sealed(std::move(body));
}

std::int64_t u16(std::span<const std::uint8_t> data, std::size_t offset) {
  return std::int64_t{data[offset]} * 256 + data[offset + 1];
}

}  // namespace

std::vector<std::uint8_t> status_get() { return sealed({STATUS_GET}); }

std::vector<std::uint8_t> join_wifi(std::string_view ssid, std::string_view password) {
  return network_request(JOIN_WIFI, ssid, password);
}

std::vector<std::uint8_t> create_access_point(std::string_view ssid, std::string_view password) {
  return network_request(CREATE_ACCESS_POINT, ssid, password);
}

std::vector<std::uint8_t> leave_wifi() { return sealed({LEAVE_WIFI}); }

std::optional<ModuleStatusFrame> parse_status(std::span<const std::uint8_t> data) {
  if (data.size() < STATUS_FIXED || data[0] != RESPONSE_STATUS) return std::nullopt;
  const std::size_t name_size = data[22];
  if (data.size() < STATUS_FIXED + name_size) return std::nullopt;
  return ModuleStatusFrame{
      .version_computer = u16(data, 1),
      .version_mcu = u16(data, 3),
      .uptime = u16(data, 5),
      .tracker_state = data[7],
      .face_detection_state = data[8],
      .network_state = data[9],
      .hdmi_state = data[10],
      .battery = data[11],
      .ip = {data[12], data[13], data[14], data[15]},
      .mac = {data[16], data[17], data[18], data[19], data[20], data[21]},
      .ssid = decode_utf8_replacing(data.subspan(STATUS_FIXED, name_size)),
  };
}

}  // namespace daderuvid::vision_ble

std::size_t std::hash<daderuvid::vision_ble::ModuleStatusFrame>::operator()(
    const daderuvid::vision_ble::ModuleStatusFrame& frame) const noexcept {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t h) { seed ^= h + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); };
  const std::hash<std::int64_t> ints;
  for (std::int64_t v : {frame.version_computer, frame.version_mcu, frame.uptime, frame.tracker_state,
                         frame.face_detection_state, frame.network_state, frame.hdmi_state, frame.battery}) {
    mix(ints(v));
  }
  for (std::int64_t v : frame.ip) mix(ints(v));
  mix(frame.mac.size());
  for (std::int64_t v : frame.mac) mix(ints(v));
  mix(std::hash<std::string>{}(frame.ssid));
  return seed;
}
