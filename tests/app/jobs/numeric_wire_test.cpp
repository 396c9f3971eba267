// The numeric move at the wire: the value a job sends reaches a real head,
// through the library's session on the fake radio, as whole thousandths in the
// head's own frame.

#include <gtest/gtest.h>

#include "app/core/real_unit_device.h"
#include "app/jobs/numeric_move.h"
#include "tests/daderuvid/facade/facade_fixture.h"

namespace pivotta {
namespace {

class NumericAtTheWire : public daderuvid::testing::DeviceTest {};

TEST_F(NumericAtTheWire, AValueIsSentRoundedToThousandths) {
  open_head();
  RealUnitDevice head(dev_);
  const std::size_t from = mark();
  send_numeric(head, "pan", 12.34567);
  ASSERT_TRUE(daderuvid::testing::eventually([&] { return mark() > from; }));
  const daderuvid::Bytes packet = unit_->received().at(from).packet;
  EXPECT_EQ(packet, session_->commands().numeric_pan_move(12.346).encode()) << "the codec's own frame";
  ASSERT_EQ(packet.size(), 9u);
  // 12346 = 0x0000303A, after the length, the code 85 and the pan sub-command.
  EXPECT_EQ(daderuvid::Bytes(packet.begin(), packet.begin() + 7),
            (daderuvid::Bytes{7, 85, 0, 0x00, 0x00, 0x30, 0x3A}));
}

}  // namespace
}  // namespace pivotta
