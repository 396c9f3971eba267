// Group ids and the reported layout against the virtual units: where a unit's
// group comes from, the group a set-up keeps or draws, the layout each family
// reports, and the wait that adopts it.

#include <gtest/gtest.h>

#include "tests/daderuvid/rigsetup/rig_fixture.h"

namespace daderuvid::testing {
namespace {

class Groups : public RigTest {
 protected:
  void unit_group(std::int64_t group) {
    unit_->update_model([&](VirtualModel& m) { m.group_id = group; });
  }
  void silence_ioctl() { unit_->silence(Channel::IO_CTRL, commands().ioctl_status_get().encode().at(1)); }
  std::vector<std::string> keep_lines() const { return lines_starting("RireVEDO V3 keeps group"); }
  static std::string keep_line(const char* hex) {
    return std::string("RireVEDO V3 keeps group ") + hex +
           ": a module can only join a group while it has none, so a new id would leave the modules already in "
           "this one behind";
  }
};

TEST_F(Groups, StatusGroupBeforeTheAdvertisedOne) {
  open(VirtualFamily::HEAD, master_adv(0x1234));
  unit_group(42);
  EXPECT_EQ(live_group_id(*session_), 42);
  EXPECT_EQ(detail::group_for(*session_, RigSetupRoute::STANDALONE), 42);
  EXPECT_EQ(keep_lines(), (std::vector<std::string>{keep_line("0x002a")}));
}

TEST_F(Groups, AdvertisedGroupWhenTheStatusShowsNone) {
  open(VirtualFamily::HEAD, master_adv(0x1234));
  EXPECT_EQ(live_group_id(*session_), 4660);
  EXPECT_EQ(detail::group_for(*session_, RigSetupRoute::WIRELESS), 4660);
  EXPECT_EQ(keep_lines(), (std::vector<std::string>{keep_line("0x1234")}));
}

TEST_F(Groups, AnUnansweredRequestLeavesOnlyTheHeldReplyForTheLiveGroup) {
  open(VirtualFamily::HEAD, master_adv(0xFFFF));
  unit_group(66);
  ASSERT_EQ(live_group_id(*session_), 66);  // a reply is now held
  silence_ioctl();
  EXPECT_EQ(live_group_id(*session_), 66);
  // The set-up does not trust the held reply: with no advertised group it draws a fresh one.
  const std::size_t asked = writes_of(commands().ioctl_status_get());
  detail::group_for(*session_, RigSetupRoute::STANDALONE);
  EXPECT_EQ(writes_of(commands().ioctl_status_get()), asked + 1);
  EXPECT_TRUE(keep_lines().empty());
}

TEST_F(Groups, NoGroupAnywhere) {
  open(VirtualFamily::HEAD, master_adv(0xFFFF));
  EXPECT_FALSE(live_group_id(*session_));
  EXPECT_NE(detail::group_for(*session_, RigSetupRoute::STANDALONE), DaderuvidSession::NO_GROUP);
  EXPECT_TRUE(keep_lines().empty());
}

TEST_F(Groups, WiredDrawsAFreshIdWithoutAsking) {
  open(VirtualFamily::HEAD, master_adv(0x1234));
  unit_group(42);
  const std::int64_t group = detail::group_for(*session_, RigSetupRoute::WIRED);
  EXPECT_NE(group, DaderuvidSession::NO_GROUP);
  EXPECT_TRUE(link_->writes().empty());
  EXPECT_TRUE(keep_lines().empty());
}

TEST_F(Groups, AskingFromACallbackFallsBackToWhatIsHeld) {
  open(VirtualFamily::HEAD, master_adv(0x0777));
  std::optional<std::int64_t> seen;
  std::atomic<bool> done{false};
  session_->state_updates()->tap([&](const StateEvent&) {
    if (done.exchange(true)) return;
    seen = live_group_id(*session_);
  });
  session_->refresh_status();
  ASSERT_TRUE(eventually([&] { return done.load(); }));
  EXPECT_EQ(seen, 0x0777);
}

TEST_F(Groups, ReportedLayoutByFamily) {
  struct Case {
    VirtualFamily family;
    DdvSetup setup;
    bool has_layout;
  };
  for (const Case& c : {Case{VirtualFamily::HEAD, DdvSetup::PAN_TILT_AND_SLIDE, true},
                        Case{VirtualFamily::SLIDE_MODULE, DdvSetup::SLIDE_ONLY, true},
                        Case{VirtualFamily::JIB, DdvSetup::PAN_TILT_AND_JIB, true},
                        Case{VirtualFamily::DOLLY, DdvSetup::PAN_TILT_AND_DOLLY, true},
                        Case{VirtualFamily::TRIPOD, DdvSetup::PAN_TILT, false},
                        Case{VirtualFamily::FOCUS_MOTOR, DdvSetup::FOLLOW_FOCUS_ONLY, false}}) {
    SCOPED_TRACE(std::string(c.setup.name()));
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    open(c.family);
    EXPECT_FALSE(reported_setup(*session_));  // no status yet
    unit_->update_model([&](VirtualModel& m) { m.setup = c.setup; });
    session_->refresh_status();
    EXPECT_EQ(reported_setup(*session_), c.has_layout ? std::optional<DdvSetup>(c.setup) : std::nullopt);
  }
}

class Adopt : public RigTest {
 protected:
  void report(DdvSetup setup) {
    unit_->update_model([&](VirtualModel& m) { m.setup = setup; });
  }
  std::size_t status_polls() const { return unit_->status_polls(); }
};

TEST_F(Adopt, ZeroTimeoutAsksNothing) {
  open();
  EXPECT_FALSE(adopt_reported_setup(*session_, {.timeout = 0.0, .clock = time_.get()}));
  EXPECT_TRUE(link_->writes().empty());
  EXPECT_TRUE(clock_.sleeps().empty());
  EXPECT_FALSE(device_->setup());
}

TEST_F(Adopt, FirstUsableLayoutWithoutExpectation) {
  open();
  report(DdvSetup::POSSIBLE_CANBUS_MASTER);
  on_pause([&](std::size_t n) {
    if (n == 1) report(DdvSetup::NONE);
    if (n == 2) report(DdvSetup::PAN_TILT_AND_SLIDE);
  });
  EXPECT_EQ(adopt_reported_setup(*session_, {.clock = time_.get()}), DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(status_polls(), 3U);
  EXPECT_EQ(device_->setup(), (DeviceSetup{.master_device = device_, .setup_type = DdvSetup::PAN_TILT_AND_SLIDE}));
  EXPECT_EQ(lines_starting("setup read from the device: "),
            (std::vector<std::string>{"setup read from the device: PAN_TILT_AND_SLIDE"}));
}

TEST_F(Adopt, StatusLayoutsAreLayoutsToo) {
  open();
  report(DdvSetup::BOOTING_UP);
  EXPECT_EQ(adopt_reported_setup(*session_, {.clock = time_.get()}), DdvSetup::BOOTING_UP);
  EXPECT_EQ(status_polls(), 1U);
}

TEST_F(Adopt, AnUncoveredExpectationRunsToTheDeadlineAndKeepsTheLastSeen) {
  open();
  report(DdvSetup::PAN_TILT);
  // A later pass that reads no layout does not clear what was seen.
  on_pause([&](std::size_t n) {
    if (n == 3) report(DdvSetup::NONE);
  });
  EXPECT_EQ(adopt_reported_setup(*session_, {.timeout = 2.0, .expect = DdvSetup::PAN_TILT_AND_SLIDE, .clock = time_.get()}),
            DdvSetup::PAN_TILT);
  EXPECT_GE(layout_wait_time(), 2.0);
  EXPECT_LT(layout_wait_time(), 2.0 + LAYOUT_POLL_PAUSE + 1e-9);
  EXPECT_EQ(device_->setup()->setup_type, DdvSetup::PAN_TILT);
}

TEST_F(Adopt, AWiderLayoutCoversTheExpectation) {
  open();
  report(DdvSetup::PAN_TILT_DOLLY_AND_SLIDER);
  EXPECT_EQ(adopt_reported_setup(*session_, {.expect = DdvSetup::PAN_TILT_AND_SLIDE, .clock = time_.get()}),
            DdvSetup::PAN_TILT_DOLLY_AND_SLIDER);
  EXPECT_EQ(status_polls(), 1U);
}

TEST_F(Adopt, NothingUsableLeavesTheRecordAlone) {
  for (VirtualFamily family : {VirtualFamily::HEAD, VirtualFamily::TRIPOD}) {
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    clock_ = VirtualClock();
    open(family);
    report(DdvSetup::POSSIBLE_CANBUS_MASTER);
    EXPECT_FALSE(adopt_reported_setup(*session_, {.timeout = 1.0, .clock = time_.get()}));
    EXPECT_GE(layout_wait_time(), 1.0);
    EXPECT_FALSE(device_->setup());
  }
  EXPECT_TRUE(lines_starting("setup read from the device").empty());
}

TEST_F(Adopt, AFailedStatusRequestEndsTheWait) {
  open();
  unit_->silence(Channel::DATA, commands().status_get().encode().at(1));
  EXPECT_EQ(session_error_of([&] { adopt_reported_setup(*session_, {.clock = time_.get()}); }).failure(),
            SessionFailure::TIMEOUT);
  EXPECT_FALSE(device_->setup());
}

}  // namespace
}  // namespace daderuvid::testing
