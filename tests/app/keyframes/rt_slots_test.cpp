// The pose-slot jobs and the pause of the status polling on a real link and
// the scripted unit: clearing highest first against a fresh list, the
// read-back with its fall-back angle, the defaults when the unit fails, and the
// flag and polling restored however the paused scope ends.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/app/keyframes/rt_fixture.h"

namespace pivotta::testing {
namespace {

class SlotJobs : public RtJobsTest {
 protected:
  // Sets the slots held by the fixture's own device. Tests that loop over cases make a fresh
  // device for each one, so that held slots, scripted failures and recorded calls do not carry
  // over.
  void hold(std::vector<std::int64_t> held) { dev.hold(std::move(held)); }
};

TEST_F(SlotJobs, ClearingGoesHighestFirstReadingTheListBeforeEach) {
  const auto link = link_of(SLIDER_AXES);
  hold({0, 1, 2, 3, 4});
  // Slots are asked for in rising order, yet 4 must go before 2. Two clears take three reads of
  // the list: one before each clear and one at the end, which gives the answer.
  const Json r = job_slots(*link, dev, "slide", {2, 4});
  EXPECT_EQ(r, (Json{{"stored", {0, 1, 3}}}));
  EXPECT_EQ(calls_of({"stored_slots", "clear"}),
            (std::vector<std::string>{"stored_slots", "clear", "stored_slots", "clear", "stored_slots"}));
  const auto clears = dev.calls("clear");
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[0].args, Json::array({4}));
  EXPECT_EQ(clears[1].args, Json::array({2}));
}

TEST_F(SlotJobs, ClearingSkipsWhatTheUnitDoesNotHoldAndPassesOverAFailedClear) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> clear;
    int failing_clears;
    std::vector<std::int64_t> cleared;  // the clears sent
    Json stored;
  };
  // In the second case slot 5 is not held, so no clear is sent for it. In the third the clear of 2
  // fails, 1 is still cleared, and 2 stays in the answer because the list is read again instead of
  // being worked out from the request.
  const std::vector<Case> cases{
      {"nothing to clear", {}, 0, {}, {0, 1, 2}},
      {"a slot not held", {5, 1}, 0, {1}, {0, 2}},
      {"a failed clear", {2, 1}, 1, {2, 1}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    unit.hold({0, 1, 2});
    // The last argument is how many calls fail before the device works again, here the first clear
    // of the case.
    if (c.failing_clears) unit.fail("clear", std::make_exception_ptr(std::runtime_error("busy")), c.failing_clears);
    const auto link = link_of(SLIDER_AXES);
    EXPECT_EQ(job_slots(*link, unit, "slide", c.clear), (Json{{"stored", c.stored}}));
    std::vector<std::int64_t> sent;
    for (const auto& call : unit.calls("clear")) sent.push_back(call.args[0].get<std::int64_t>());
    EXPECT_EQ(sent, c.cleared);
  }
}

TEST_F(SlotJobs, AnUnreadableListClearsNothingAndGivesNone) {
  const auto link = link_of(SLIDER_AXES);
  hold({0, 1, 2});
  // With -1 the failure does not wear off, so both jobs below meet it.
  dev.fail("stored_slots", std::make_exception_ptr(std::runtime_error("gone")), -1);
  // Null tells an unreadable list from an empty one. Without a list nothing shows which slots are
  // held, so no clear is sent and no pose is read.
  EXPECT_EQ(job_slots(*link, dev, "slide", {1, 2}), (Json{{"stored", nullptr}}));
  EXPECT_EQ(dev.count("clear"), 0u);
  EXPECT_EQ(job_slot_poses(*link, dev, "slide", {0, 1}), (Json{{"poses", {{"0", nullptr}, {"1", nullptr}}}}));
  EXPECT_EQ(dev.count("pose_in_slot"), 0u);
}

TEST_F(SlotJobs, ReadBackTakesTheAxisFieldOrTheHeadsOtherAngle) {
  daderuvid::RigPose tilt_only;
  tilt_only.tilt_deg = 12.5;
  daderuvid::RigPose both;
  both.pan_deg = -170.25;
  both.tilt_deg = 3.0;
  daderuvid::RigPose pan_only;
  pan_only.pan_deg = 40.0;
  daderuvid::RigPose slide;
  slide.slide_cm = 7;
  struct Case {
    const char* name;
    std::string sdk;
    daderuvid::RigPose pose;
    Json value;
  };
  // The pose with both angles shows that an axis's own field wins: pan gives -170.25, not the
  // tilt's 3.0. The other angle is taken only when the own one is missing, and a slide never takes
  // an angle.
  const std::vector<Case> cases{
      {"pan from its own field", "pan", both, -170.25},
      {"pan falls back to tilt_deg", "pan", tilt_only, 12.5},
      {"tilt falls back to pan_deg", "tilt", pan_only, 40.0},
      {"slide has no fall-back", "slide", tilt_only, nullptr},
      {"slide as a real number", "slide", slide, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    // Slot 3 must be held as well as have a pose, because a slot missing from the list is given as
    // null without being read.
    unit.hold({0, 3});
    unit.script([&](DeviceScript& s) { s.slot_poses = {{3, c.pose}}; });
    const auto link = link_of(c.sdk == "slide" ? SLIDER_AXES : HEAD_AXES);
    const Json r = job_slot_poses(*link, unit, c.sdk, {3});
    EXPECT_EQ(r, (Json{{"poses", {{"3", c.value}}}}));
    if (c.value.is_number()) {
      // Checked apart from the value, since 7 and 7.0 compare equal as JSON numbers.
      EXPECT_TRUE(r.at("poses").at("3").is_number_float());
    }
  }
}

TEST_F(SlotJobs, ReadBackGivesNoneForSlotsNotHeldOrUnreadableAndKeepsARepeatsPlace) {
  const auto link = link_of(HEAD_AXES);
  daderuvid::RigPose p1;
  p1.pan_deg = 10.0;
  daderuvid::RigPose p2;
  p2.pan_deg = 20.0;
  dev.hold({1, 2});
  dev.script([&](DeviceScript& s) { s.slot_poses = {{1, p1}, {2, p2}, {4, p2}}; });
  // The first read of slot 1 fails; the repeat at the end reads it.
  dev.fail("pose_in_slot", std::make_exception_ptr(std::runtime_error("no answer")), 1);
  // Slot 1 is null after its failed first read, and the repeat replaces that value with 10.0 while
  // the entry stays in first place. Slot 4 has a scripted pose but is not held, so it stays null.
  const Json r = job_slot_poses(*link, dev, "pan", {1, 4, 2, 1});
  EXPECT_EQ(r.dump(), R"({"poses":{"1":10.0,"4":null,"2":20.0}})");
  std::vector<std::int64_t> read;
  for (const auto& call : dev.calls("pose_in_slot")) read.push_back(call.args[0].get<std::int64_t>());
  EXPECT_EQ(read, (std::vector<std::int64_t>{1, 2, 1})) << "slot 4 is not held: not read back";
}

// ---------------------------------------------------------------- the pause

class Pause : public RtJobsTest {};

TEST_F(Pause, TheScopeStopsAndRestartsThePollingOfASessionAndSetsTheFlagMeanwhile) {
  const auto link = link_of(HEAD_AXES);
  dev.script([](DeviceScript& s) { s.session = true; });
  {
    // The constructor sets the flag and stops the polling; the destructor, at the end of this
    // block, undoes both.
    PauseStatus paused(*link, dev);
    EXPECT_TRUE(link->status_paused());
    EXPECT_EQ(calls_of({"stop_polling", "start_polling"}), (std::vector<std::string>{"stop_polling"}));
  }
  EXPECT_FALSE(link->status_paused());
  EXPECT_EQ(calls_of({"stop_polling", "start_polling"}),
            (std::vector<std::string>{"stop_polling", "start_polling"}));
}

TEST_F(Pause, AnExceptionLeavesTheFlagClearAndThePollingStartedBeforeItIsCaught) {
  const auto link = link_of(HEAD_AXES);
  dev.script([](DeviceScript& s) { s.session = true; });
  // Both start values are the opposite of what is expected, so the test also fails if the handler
  // never runs.
  bool flag_when_caught = true;
  std::size_t starts_when_caught = 0;
  try {
    PauseStatus paused(*link, dev);
    // Unwinding destroys the scope object before the handler's body starts, so code that catches
    // the abort already finds the polling running again.
    throw Abort("PAN did not finish its move in time");
  } catch (const Abort&) {
    flag_when_caught = link->status_paused();
    starts_when_caught = dev.count("start_polling");
  }
  EXPECT_FALSE(flag_when_caught);
  EXPECT_EQ(starts_when_caught, 1u);
}

TEST_F(Pause, WithoutASessionOnlyTheFlagChangesAndAFailingPollerIsIgnored) {
  const auto link = link_of(HEAD_AXES);
  pause_status(*link, dev, true);
  EXPECT_TRUE(link->status_paused());
  pause_status(*link, dev, false);
  EXPECT_FALSE(link->status_paused());
  // The device has no session yet, so there is no polling to stop or start.
  EXPECT_EQ(dev.count("stop_polling") + dev.count("start_polling"), 0u);

  dev.script([](DeviceScript& s) { s.session = true; });
  dev.fail("stop_polling", std::make_exception_ptr(std::runtime_error("session closed")));
  // The failure of the poller is swallowed and the flag is set all the same, so a move can go
  // ahead under it.
  EXPECT_NO_THROW(pause_status(*link, dev, true));
  EXPECT_TRUE(link->status_paused());
}

}  // namespace
}  // namespace pivotta::testing
