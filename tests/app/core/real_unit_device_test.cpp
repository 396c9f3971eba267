// RealUnitDevice at the wire: a library Device on the fake radio with a virtual
// unit on the far side; the frames the unit received are named by the commands
// they match.

#include "app/core/real_unit_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/errors.h"
#include "tests/daderuvid/facade/facade_fixture.h"

namespace pivotta {
namespace {

using daderuvid::Channel;
using daderuvid::testing::UnitSpec;
using daderuvid::testing::VirtualFamily;
using daderuvid::testing::VirtualModel;
using Names = std::vector<std::string>;

// Replies that do not come are given up on quickly.
daderuvid::SessionConfig quick_config() {
  daderuvid::SessionConfig c = daderuvid::testing::fast_config();
  c.command_timeout = 0.05;
  c.cold_command_timeout = 0.05;
  return c;
}

class RealUnitDeviceTest : public daderuvid::testing::DeviceTest {
 public:
  void TearDown() override {
    unit_dev_.reset();  // the last holder of the Device: disconnects it
    DeviceTest::TearDown();
  }

  void open(const UnitSpec& spec) {
    open_unit(spec, {}, quick_config());
    unit_dev_ = std::make_unique<RealUnitDevice>(dev_);
  }
  void open_head() { open({.model = &daderuvid::RIRE_VEDO_V3(), .family = VirtualFamily::HEAD}); }
  void silence_read() {
    unit_->silence(
        Channel::DATA,
        code(session_->commands().numeric_position_read(daderuvid::CommandSet::CURRENT_POSITION_INDEX)));
  }
  void silence_status() { unit_->silence(Channel::DATA, code(session_->commands().status_get())); }
  void disconnect_unit() { dev_->disconnect(); }

  std::unique_ptr<RealUnitDevice> unit_dev_;
};

struct ReadCase {
  const char* name;
  std::function<void(RealUnitDeviceTest&)> make;
  Names frames;
};

class ReadPositionTest : public RealUnitDeviceTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadPositionTest, AsksForThePositionAloneElseRefreshesAndNeverThrows) {
  const ReadCase& c = GetParam();
  c.make(*this);
  const std::size_t from = mark();
  unit_dev_->read_position();
  EXPECT_EQ(frames(from), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadPositionTest,
    ::testing::Values(
        // The index-255 read alone.
        ReadCase{"Answered", [](RealUnitDeviceTest& t) { t.open_head(); }, {"read"}},
        // A unit without a position read gets the full refresh.
        ReadCase{"NoPositionRead",
                 [](RealUnitDeviceTest& t) {
                   t.open({.model = &daderuvid::DORIRO_Z(), .family = VirtualFamily::TRIPOD});
                 },
                 {"status", "version", "settings", "status"}},
        // An unanswered read falls back to the refresh.
        ReadCase{"ReadUnanswered",
                 [](RealUnitDeviceTest& t) {
                   t.open_head();
                   t.silence_read();
                 },
                 {"read", "status", "version", "settings", "remote_version", "read", "status"}},
        // A failing refresh too is swallowed.
        ReadCase{"RefreshFailsToo",
                 [](RealUnitDeviceTest& t) {
                   t.open_head();
                   t.silence_read();
                   t.silence_status();
                 },
                 {"read", "status"}},
        // A disconnected unit sends nothing and throws nothing.
        ReadCase{"Disconnected",
                 [](RealUnitDeviceTest& t) {
                   t.open_head();
                   t.disconnect_unit();
                 },
                 {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(RealUnitDeviceTest, ReadPositionOfAMovingHeadStillSendsTheReadAlone) {
  open_head();
  unit_->update_model([](VirtualModel& m) { m.moving = true; });
  const std::size_t from = mark();
  unit_dev_->read_position();
  EXPECT_EQ(frames(from), (Names{"read"}));
}

TEST_F(RealUnitDeviceTest, AHeadIsAHead) {
  open_head();
  EXPECT_TRUE(unit_dev_->is_head());
  EXPECT_TRUE(unit_dev_->has_session());
}

TEST_F(RealUnitDeviceTest, ATripodIsNoHead) {
  open({.model = &daderuvid::DORIRO_Z(), .family = VirtualFamily::TRIPOD});
  EXPECT_FALSE(unit_dev_->is_head());
}

TEST_F(RealUnitDeviceTest, RefreshStatusIsOneStatusRequest) {
  open_head();
  const std::size_t from = mark();
  unit_dev_->refresh_status();
  EXPECT_EQ(frames(from), (Names{"status"}));
  silence_status();
  EXPECT_THROW(unit_dev_->refresh_status(), daderuvid::CommandError);
}

// The value of a numeric move as the head's frame carries it: bytes 3-6, whole
// thousandths, 32-bit big-endian two's complement.
std::int32_t thousandths(const daderuvid::Bytes& packet) {
  std::uint32_t v = 0;
  for (std::size_t i = 3; i < 7; ++i) v = (v << 8) | packet.at(i);
  return static_cast<std::int32_t>(v);
}

TEST_F(RealUnitDeviceTest, ANumericMoveIsTheHeadsOwnCommandInThousandths) {
  open_head();
  const struct {
    const char* sdk;
    double value;
    std::int64_t sub;
    std::int32_t wire;
  } cases[] = {
      {"pan", 12.346, 0, 12346},
      {"tilt", -30.5, 1, -30500},
      {"pan", 183.25, 0, 183250},
      {"slide", 4.0005, 3, 4000},  // cut towards zero
  };
  const daderuvid::CommandSet& c = session_->commands();
  name("pan", [&] { return c.numeric_pan_move(cases[0].value); });
  name("tilt", [&] { return c.numeric_tilt_move(cases[1].value); });
  name("pan", [&] { return c.numeric_pan_move(cases[2].value); });
  name("slide", [&] { return c.numeric_slide_move(cases[3].value); });
  for (const auto& m : cases) {
    const std::size_t from = mark();
    unit_dev_->numeric_move(m.sdk, m.value);
    // The frame is on the radio when the send returns; it reaches the unit on the radio's own thread.
    ASSERT_TRUE(daderuvid::testing::eventually([&] { return mark() > from; }));
    EXPECT_EQ(frames(from), Names{m.sdk}) << "the catalogue's command, byte for byte";
    const daderuvid::Bytes packet = unit_->received().at(from).packet;
    ASSERT_EQ(packet.size(), 9u);
    EXPECT_EQ(packet[0], 7);
    EXPECT_EQ(packet[1], 85);
    EXPECT_EQ(packet[2], m.sub);
    EXPECT_EQ(thousandths(packet), m.wire) << m.sdk << " " << m.value;
  }
  EXPECT_TRUE(unit_->rejected().empty());
}

TEST_F(RealUnitDeviceTest, ANumericMoveAwaitsNoReply) {
  open_head();
  // A unit that never answers it: the send returns once the frame is written.
  unit_->silence(Channel::DATA, code(session_->commands().numeric_pan_move(1.0)));
  EXPECT_NO_THROW(unit_dev_->numeric_move("pan", 1.0));
}

TEST_F(RealUnitDeviceTest, ANumericMoveOfAnotherAxisOrANonNumberIsRefusedBeforeSending) {
  open_head();
  const std::size_t from = mark();
  EXPECT_THROW(unit_dev_->numeric_move("focus", 1.0), ValueError);
  EXPECT_THROW(unit_dev_->numeric_move("pan", std::nan("")), ValueError);
  EXPECT_THROW(unit_dev_->numeric_move("tilt", HUGE_VAL), ValueError);
  EXPECT_EQ(frames(from), Names{});
}

TEST_F(RealUnitDeviceTest, AUnitWithoutANumericMoveSaysSoInThePublicErrors) {
  open({.model = &daderuvid::DORIRO_Z(), .family = VirtualFamily::TRIPOD});
  EXPECT_THROW(unit_dev_->numeric_move("pan", 1.0), daderuvid::NotSupported);
}

TEST_F(RealUnitDeviceTest, TheLibraryHasNoInPlaceStoreAndAHeadAloneReportsNoModuleBatteries) {
  open_head();
  const std::size_t from = mark();
  EXPECT_EQ(unit_dev_->store_in_place(2), std::nullopt);
  EXPECT_EQ(unit_dev_->rig_batteries(), RigBatteries{}) << "a level of 0 is a module the head does not have";
  EXPECT_EQ(frames(from), Names{}) << "nothing reached the unit";
}

TEST_F(RealUnitDeviceTest, StoppedPollersAreStartedAgainAndAPausedStatusPollerIsLeftAlone) {
  open_head();
  session_->stop_status_polling();
  session_->stop_position_polling();
  // The status poller is paused by a job: only the position poller comes back.
  EXPECT_TRUE(unit_dev_->restart_stopped_readings(false));
  EXPECT_TRUE(session_->position_polling());
  EXPECT_FALSE(session_->status_polling());
  EXPECT_FALSE(unit_dev_->restart_stopped_readings(false)) << "nothing left to restart";
  EXPECT_TRUE(unit_dev_->restart_stopped_readings(true));
  EXPECT_TRUE(session_->status_polling());
  EXPECT_FALSE(unit_dev_->restart_stopped_readings(true));
  // The restart asked for one position at once.
  const auto position_read = code(session_->commands().numeric_position_read(daderuvid::CommandSet::CURRENT_POSITION_INDEX));
  EXPECT_TRUE(daderuvid::testing::eventually([&] { return unit_->count(Channel::DATA, position_read) >= 1; }));
}

TEST(RealUnitDevice, NeedsAUnit) {
  EXPECT_THROW(RealUnitDevice(nullptr), ValueError);
}

}  // namespace
}  // namespace pivotta
