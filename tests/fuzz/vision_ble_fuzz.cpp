// Fuzz target: the Vision Module's status reply fed arbitrary bytes, and its
// network requests built from texts cut out of them.

#include <span>
#include <string>
#include <string_view>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/vision_ble.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using namespace daderuvid;
using namespace daderuvid::vision_ble;

// The last two bytes are the 16-bit sum of the others.
bool sealed_correctly(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 3) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i + 2 < frame.size(); ++i) sum += frame[i];
  return frame[frame.size() - 2] == ((sum >> 8) & 0xFF) && frame[frame.size() - 1] == (sum & 0xFF);
}

void check_status(std::span<const std::uint8_t> bytes) {
  const auto frame = parse_status(bytes);  // never throws
  const bool complete = bytes.size() >= 23 && bytes[0] == 0 && bytes.size() >= 23u + bytes[22];
  require(frame.has_value() == complete);
  if (!frame) return;
  require(frame->version_computer == bytes[1] * 256 + bytes[2]);
  require(frame->mac.size() == 6 && frame->ip[3] == bytes[15]);
  // Every byte becomes at least one character and at most one U+FFFD (3 bytes).
  require(frame->ssid.size() >= bytes[22] && frame->ssid.size() <= 3u * bytes[22]);
  // The decoded name is well-formed UTF-8: it can be sent back.
  const auto request = join_wifi(frame->ssid, "");
  require(sealed_correctly(request) && request.size() == frame->ssid.size() + 4);
}

void check_requests(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t cut = text.find('\0');
  const std::string_view ssid = text.substr(0, cut);
  const std::string_view password = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  try {
    const auto request = create_access_point(ssid, password);
    require(sealed_correctly(request) && request[0] == 3);
    require(request.size() == ssid.size() + password.size() + 4);
  } catch (const ArgumentError&) {
    // a text that is not well-formed UTF-8
  }
}

}  // namespace

int vision_ble_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_status(bytes);
  check_requests(bytes);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::vision_ble_fuzz_one)
