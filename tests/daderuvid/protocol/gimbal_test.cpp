#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/firmware_only.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::to_hex;

TEST(GimbalCommands, Frames) {
  struct Case {
    const char* what;
    std::int64_t (*build)(Cells&, Cells&);
    const char* frame;
  };
  const Case cases[] = {
      {"recenter", [](Cells& p, Cells& l) { return firmware_only::gimbal_recenter(p, l); }, "03 DC 00 00 DF"},
      {"lock", [](Cells& p, Cells& l) { return firmware_only::gimbal_lock(p, l, true); }, "04 DC 01 01 00 E2"},
      {"unlock", [](Cells& p, Cells& l) { return firmware_only::gimbal_lock(p, l, false); }, "04 DC 01 00 00 E1"},
  };
  for (const Case& c : cases) {
    // Twice on a buffer holding other values: the same frame, and nothing past it changes.
    for (int round = 0; round < 2; ++round) {
      Cells ptr(64, 0x5A);
      Cells length{0};
      EXPECT_EQ(c.build(ptr, length), 0);
      EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + length[0])), c.frame) << c.what;
      for (std::size_t i = static_cast<std::size_t>(length[0]); i < ptr.size(); ++i) EXPECT_EQ(ptr[i], 0x5A);
    }
  }
}

TEST(GimbalCommands, ShortBufferFails) {
  Cells ptr(5, 0);
  Cells length{0};
  EXPECT_THROW(firmware_only::gimbal_lock(ptr, length, true), RangeError);
  EXPECT_EQ(length[0], 0);
  EXPECT_EQ(firmware_only::gimbal_recenter(ptr, length), 0);
  EXPECT_EQ(length[0], 5);
}

}  // namespace
}  // namespace daderuvid
