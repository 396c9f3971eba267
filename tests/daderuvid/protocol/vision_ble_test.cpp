/*
 * Checks the requests sent over the set-up link and the status reply that comes back. Requests are
 * returned as whole byte vectors ending in a 16-bit additive check, while a reply is parsed into
 * an optional record that is empty when the bytes are incomplete or the first one is not zero.
 * Text is treated differently in each direction: outgoing text that is not valid UTF-8 throws, but
 * bad bytes in a received name are replaced so the rest of the status is still usable.
 */
#include "daderuvid/protocol/vision_ble.h"

#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_bytes;
using testsupport::to_hex;
using namespace daderuvid::vision_ble;

// The example reply: versions 258 and 7, up 3600 s, on Wi-Fi, 1080p, 85 %,
// 10.0.0.7, 02:00:00:00:00:01, followed by a name of `name_size` bytes.
std::vector<std::uint8_t> status_reply(const std::string& name_size_and_name) {
  // The fixed part is 22 bytes, so the caller's string must start with the name length, which
  // lands at index 22, with the name from index 23.
  return hex_bytes("00 01 02 00 07 0E 10 00 00 04 02 55 0A 00 00 07 02 00 00 00 00 01 " + name_size_and_name);
}

TEST(VisionBleRequests, Frames) {
  EXPECT_EQ(to_hex(status_get()), "14 00 14");
  EXPECT_EQ(to_hex(leave_wifi()), "04 00 04");
  // Each text is separated by a zero byte that stays even when both are empty; the remaining two
  // bytes are the sum of what precedes them, high byte first.
  EXPECT_EQ(to_hex(join_wifi("", "")), "02 00 00 02");
  EXPECT_EQ(to_hex(create_access_point("", "")), "03 00 00 03");
  // 2 + "studio" (664) + "pass1234" (641) = 1307 = 0x051B.
  EXPECT_EQ(to_hex(join_wifi("studio", "pass1234")), "02 73 74 75 64 69 6F 00 70 61 73 73 31 32 33 34 05 1B");
  EXPECT_EQ(to_hex(create_access_point("studio", "pass1234")),
            "03 73 74 75 64 69 6F 00 70 61 73 73 31 32 33 34 05 1C");
  // Non-ASCII text goes out as its UTF-8 bytes.
  EXPECT_EQ(to_hex(join_wifi("\xC3\xA9", "x")), "02 C3 A9 00 78 01 E6");
}

TEST(VisionBleRequests, TheCheckWrapsAtSixteenBits) {
  // 2 + 600 x 0x7F = 76202, which is 10666 (0x29AA) modulo 65536.
  const auto frame = join_wifi("\x7F", std::string(599, '\x7F'));
  // One command byte, one name byte, the zero separator, 599 password bytes and two check bytes
  // make 604.
  ASSERT_EQ(frame.size(), 604u);
  EXPECT_EQ(frame[frame.size() - 2], 0x29);
  EXPECT_EQ(frame[frame.size() - 1], 0xAA);
}

TEST(VisionBleRequests, TextWithoutAUtf8FormIsRefused) {
  // 0xFF can never occur in UTF-8, and one such byte is enough to refuse the whole request.
  EXPECT_THROW(join_wifi("stu\xFF", "password"), ArgumentError);
  EXPECT_THROW(create_access_point("studio", "\xED\xA0\x80password"), ArgumentError);  // a surrogate
  EXPECT_THROW(join_wifi("\xE2\x82", "password"), ArgumentError);                      // cut short
}

TEST(VisionBleStatus, ExampleReply) {
  const ModuleStatusFrame want{
      .version_computer = 258,
      .version_mcu = 7,
      .uptime = 3600,
      .tracker_state = 0,
      .face_detection_state = 0,
      .network_state = 4,
      .hdmi_state = 2,
      .battery = 85,
      .ip = {10, 0, 0, 7},
      .mac = {2, 0, 0, 0, 0, 1},
      .ssid = "studio",
  };
  EXPECT_EQ(parse_status(status_reply("06 73 74 75 64 69 6F")), want);
  // Bytes after the name are not read.
  EXPECT_EQ(parse_status(status_reply("06 73 74 75 64 69 6F AB CD")), want);
  // An unchecked, unsigned 16-bit field.
  auto reply = status_reply("00");
  // Bytes 5 and 6 carry the uptime, high byte first.
  reply[5] = reply[6] = 0xFF;
  ASSERT_TRUE(parse_status(reply).has_value());
  EXPECT_EQ(parse_status(reply)->uptime, 65535);
  EXPECT_EQ(parse_status(reply)->ssid, "");
}

TEST(VisionBleStatus, IncompleteRepliesGiveNone) {
  auto reply = status_reply("06 73 74 75 64 69 6F");
  // 23 bytes up to and including the length, plus 6 of name, is the shortest complete reply. At 28
  // the name is cut, and at 22 the length byte itself is absent.
  EXPECT_TRUE(parse_status(std::span(reply).first(29)).has_value());
  EXPECT_FALSE(parse_status(std::span(reply).first(28)).has_value());
  EXPECT_FALSE(parse_status(std::span(reply).first(22)).has_value());
  EXPECT_FALSE(parse_status(std::span<const std::uint8_t>()).has_value());
  // The reply is otherwise complete, so this shows that a non-zero first byte alone gives no
  // record.
  reply[0] = 1;
  EXPECT_FALSE(parse_status(reply).has_value());
  auto exact = status_reply("00");
  EXPECT_EQ(exact.size(), 23u);
  EXPECT_TRUE(parse_status(exact).has_value());
}

TEST(VisionBleStatus, NameBytesThatAreNotUtf8BecomeReplacementCharacters) {
  // One U+FFFD (EF BF BD) per maximal ill-formed subsequence.
  struct Case {
    const char* name;
    const char* text;
  };
  // A run that is a valid start of a character collapses to one replacement, as F1 80 80 does
  // before 7A. F0 80 80 gives three, because 80 may not follow F0 and each byte then stands alone.
  // The last case ends in a zero byte that must survive: the length bounds the name, not a
  // terminator.
  const Case cases[] = {
      {"FF", "EF BF BD"},
      {"E2 82", "EF BF BD"},
      {"E2 82 41", "EF BF BD 41"},
      {"F0 80 80", "EF BF BD EF BF BD EF BF BD"},
      {"ED A0 80", "EF BF BD EF BF BD EF BF BD"},
      {"C0 AF", "EF BF BD EF BF BD"},
      {"E0 80 AF", "EF BF BD EF BF BD EF BF BD"},
      {"F4 90 80 80", "EF BF BD EF BF BD EF BF BD EF BF BD"},
      {"80 80", "EF BF BD EF BF BD"},
      {"C3", "EF BF BD"},
      {"61 F1 80 80 7A", "61 EF BF BD 7A"},
      {"63 61 66 C3 A9", "63 61 66 C3 A9"},
      {"F0 9F 98 80", "F0 9F 98 80"},
      {"F1 80 80 80 E2 82 AC F5 00", "F1 80 80 80 E2 82 AC EF BF BD 00"},
  };
  for (const Case& c : cases) {
    const auto name = hex_bytes(c.name);
    auto reply = status_reply("00");
    // The helper was given a zero length, so the real one must be patched in before the name is
    // appended, or the name would count as trailing bytes.
    reply[22] = static_cast<std::uint8_t>(name.size());
    reply.insert(reply.end(), name.begin(), name.end());
    const auto frame = parse_status(reply);
    ASSERT_TRUE(frame.has_value()) << c.name;
    EXPECT_EQ(to_hex(std::vector<std::uint8_t>(frame->ssid.begin(), frame->ssid.end())), c.text) << c.name;
  }
}

TEST(VisionBleStatus, RecordsHashByValue) {
  const auto a = parse_status(status_reply("06 73 74 75 64 69 6F"));
  // The extra 00 lies beyond the six-byte name, so this record equals the first, while the next
  // has the shorter name "studi". Three inserts therefore leave two entries.
  const auto b = parse_status(status_reply("06 73 74 75 64 69 6F 00"));
  const auto c = parse_status(status_reply("05 73 74 75 64 69"));
  ASSERT_TRUE(a && b && c);
  std::unordered_set<ModuleStatusFrame> set{*a, *b, *c};
  EXPECT_EQ(set.size(), 2u);
  // Equal records must hash alike, or an unordered_set could keep both.
  EXPECT_EQ(std::hash<ModuleStatusFrame>{}(*a), std::hash<ModuleStatusFrame>{}(*b));
}

}  // namespace
}  // namespace daderuvid
