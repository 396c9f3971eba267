// A real unit's stored-position calls at the wire: the head's own stored-pose
// move from a named start as the 19-byte frame the library's codec builds, the
// raw store without a delete, and the current slot read from the head's
// status, on a library Device over the fake radio with a virtual unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/real_unit_device.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/facade/facade_fixture.h"

namespace pivotta {
namespace {

using daderuvid::Bytes;
using daderuvid::Channel;
using daderuvid::testing::VirtualFamily;
using daderuvid::testing::VirtualModel;

daderuvid::SessionConfig quick_config() {
  daderuvid::SessionConfig c = daderuvid::testing::fast_config();
  c.command_timeout = 0.05;
  c.cold_command_timeout = 0.05;
  return c;
}

class RealUnitSlots : public daderuvid::testing::DeviceTest {
 public:
  void TearDown() override {
    unit_dev_.reset();
    DeviceTest::TearDown();
  }
  void open(const daderuvid::testing::UnitSpec& spec) {
    open_unit(spec, {}, quick_config());
    unit_dev_ = std::make_unique<RealUnitDevice>(dev_);
  }
  void open_head() { open({.model = &daderuvid::RIRE_VEDO_V3(), .family = VirtualFamily::HEAD}); }
  // The frames received from `from` on, once `count` have come.
  std::vector<Bytes> packets(std::size_t from, std::size_t count) {
    EXPECT_TRUE(daderuvid::testing::eventually([&] { return mark() >= from + count; }));
    std::vector<Bytes> out;
    const auto received = unit_->received();
    for (std::size_t i = from; i < received.size(); ++i) out.push_back(received[i].packet);
    return out;
  }

  std::unique_ptr<RealUnitDevice> unit_dev_;
};

// The 16-bit sum of the bytes before the checksum, high byte first.
Bytes with_sum(Bytes body) {
  unsigned sum = 0;
  for (const std::uint8_t b : body) sum += b;
  body.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  body.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return body;
}

TEST_F(RealUnitSlots, AHeadsStoredPoseMoveIsTheCodecsNineteenByteFrameWithItsFiguresHeldInRange) {
  open_head();
  const struct {
    std::int64_t start, slot;
    daderuvid::MoveStyle style;
    Bytes accel;  // each of the two accelerations, x 32000 in 16 bits
    Bytes speed;  // x 1000 x 32000 in 32 bits
    double sent_speed, sent_accel;
  } cases[] = {
      {2, 3, {.speed = 0.0, .acceleration = -0.2}, {0x00, 0x00}, {0x00, 0x00, 0x7D, 0x00}, 0.001, 0.0},
      {4, 3, {.speed = 1.5, .acceleration = 2.0}, {0x7D, 0x00}, {0x01, 0xE8, 0x48, 0x00}, 1.0, 1.0},
      {2, 1, {.speed = 0.5, .acceleration = 0.25}, {0x1F, 0x40}, {0x00, 0xF4, 0x24, 0x00}, 0.5, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "->" + std::to_string(c.slot));
    const std::size_t from = mark();
    unit_dev_->send_keypose(c.slot, c.style, c.start);
    const std::vector<Bytes> sent = packets(from, 1);
    ASSERT_EQ(sent.size(), 1u) << "one frame, no reply awaited, nothing else";
    const Bytes& frame = sent[0];
    Bytes body{17, 7, static_cast<std::uint8_t>(c.start), static_cast<std::uint8_t>(c.slot), 0};
    body.insert(body.end(), c.accel.begin(), c.accel.end());
    body.insert(body.end(), c.accel.begin(), c.accel.end());
    body.insert(body.end(), c.speed.begin(), c.speed.end());
    body.insert(body.end(), {0xFF, 0xFF, 0xFC, 0x18});  // -1000: the speed sets the duration
    EXPECT_EQ(frame, with_sum(body));
    ASSERT_EQ(frame.size(), 19u);
    // The library's own builder for the held figures gives the same bytes.
    const daderuvid::DaderuvidCommand built = session_->commands().keypose_move(
        {.aim_index = c.slot, .start_index = c.start, .relative_speed = c.sent_speed,
         .accel_in_ratio = c.sent_accel, .accel_out_ratio = c.sent_accel});
    EXPECT_EQ(frame, built.encode());
  }
  EXPECT_TRUE(unit_->rejected().empty());
}

TEST_F(RealUnitSlots, TheMoveIsNamedByItsStartAndTarget) {
  open_head();
  const daderuvid::testing::LogCapture log;
  unit_dev_->send_keypose(3, {}, 2);
  const std::vector<std::string> texts = log.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("headModule.keyposeMove(2->3): ") != std::string::npos;
  })) << "the session's trace of the frame sent";
}

TEST_F(RealUnitSlots, AFigureThatIsNoNumberIsRefusedBeforeSending) {
  open_head();
  const std::size_t from = mark();
  EXPECT_THROW(unit_dev_->send_keypose(3, {.speed = std::nan("")}, 2), ValueError);
  EXPECT_THROW(unit_dev_->send_keypose(3, {.acceleration = HUGE_VAL}, 2), ValueError);
  EXPECT_EQ(mark(), from);
}

TEST_F(RealUnitSlots, TheRawStoreIsTheStoreCommandAloneWithoutADelete) {
  open_head();
  const std::size_t from = mark();
  unit_dev_->store_direct(2);
  const std::vector<Bytes> sent = packets(from, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], session_->commands().keypose_store(2).encode());
  EXPECT_TRUE(daderuvid::testing::eventually([&] { return (unit_->model().keypose_slots & 0b100u) != 0; }));
}

TEST_F(RealUnitSlots, AHeadsCurrentSlotComesFromAFreshStatusAndNoHeadHasOne) {
  open_head();
  for (const std::int64_t pose : {3, 0, static_cast<int>(SLOT_NONE)}) {
    unit_->update_model([&](VirtualModel& m) { m.current_pose = pose; });
    const std::size_t from = mark();
    EXPECT_EQ(unit_dev_->current_slot_raw(), pose);
    EXPECT_EQ(frames(from), (std::vector<std::string>{"status"}));
  }
  // An unanswered status request: the last decoded status is read.
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  unit_->update_model([&](VirtualModel& m) { m.current_pose = 4; });
  EXPECT_EQ(unit_dev_->current_slot_raw(), SLOT_NONE);
}

TEST_F(RealUnitSlots, ATripodHasNoCurrentSlotAndIsNotAsked) {
  open({.model = &daderuvid::DORIRO_Z(), .family = VirtualFamily::TRIPOD});
  const std::size_t from = mark();
  EXPECT_EQ(unit_dev_->current_slot_raw(), std::nullopt);
  EXPECT_EQ(mark(), from);
}

}  // namespace
}  // namespace pivotta
