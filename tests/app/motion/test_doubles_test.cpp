// The scripted unit device and the fake mover link that the mover's tests and
// later ones drive, and the scripted link's axis models: they must behave as
// their headers say.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/core/errors.h"
#include "app/motion/axis_model.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_mover_link.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/scripted_unit_device.h"
#include "tests/support/app/unit_device_contract.h"

namespace pivotta::testing {
namespace {

// Each test starts with its own clock and a device that reads that same clock, so advancing the
// clock is what lets time pass for the device. The clock has to stay declared above the device:
// members are initialised in declaration order, and the device is built from the clock.
class ScriptedUnitDeviceTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  ScriptedUnitDevice dev{clock};

  // The axis's value in the current reading.
  std::optional<double> reading(const char* sdk = "pan") {
    // This looks at the pose in the latest reading, which can lag behind the true position given
    // by position() and holds wrapped angles. It is empty when the reading has no position. Names
    // other than "slide" and "tilt" fall through to pan.
    const daderuvid::RigPose pose = dev.status().pose;
    if (std::string(sdk) == "slide") return pose.slide_cm;
    return std::string(sdk) == "tilt" ? pose.tilt_deg : pose.pan_deg;
  }
};

TEST_F(ScriptedUnitDeviceTest, RecordsEveryCallAndFailsTheOnesItIsTold) {
  dev.joystick({.pan = 0.2, .slide = -0.1});
  dev.stop(1.5);
  dev.store(3);
  // Only the axes that were set show up in the recorded arguments; tilt was left out of the call
  // and is absent from the JSON.
  EXPECT_EQ(dev.calls("joystick")[0].args, Json::parse(R"([{"pan": 0.2, "slide": -0.1}])"));
  EXPECT_EQ(dev.calls("stop")[0].args, Json::parse("[1.5]"));
  EXPECT_EQ(dev.names(), (std::vector<std::string>{"joystick", "stop", "store"}));
  EXPECT_EQ(dev.stored_slots(), (std::vector<std::int64_t>{3}));
  dev.clear(3);
  EXPECT_TRUE(dev.stored_slots().empty());

  // The failure is used up after two calls, so the third stop goes through. The count of 4 below
  // is the first stop(1.5) plus these three.
  dev.fail("stop", std::make_exception_ptr(RuntimeError("no answer")), 2);
  EXPECT_THROW(dev.stop(0.5), RuntimeError);
  EXPECT_THROW(dev.stop(0.5), RuntimeError);
  EXPECT_NO_THROW(dev.stop(0.5));
  EXPECT_EQ(dev.count("stop"), 4u);  // failed calls are recorded too
  // Even with a failure set under the count -1, both requests return normally and are recorded.
  dev.fail("read_position", std::make_exception_ptr(RuntimeError("no answer")), -1);
  dev.read_position();  // never throws
  dev.read_position();
  EXPECT_EQ(dev.count("read_position"), 2u);
}

TEST_F(ScriptedUnitDeviceTest, ReadingsComeFromAListOrAFunctionOfTime) {
  const double t = clock->now();
  daderuvid::DeviceStatus first;
  first.at = 1.0;
  daderuvid::DeviceStatus second;
  second.at = 2.0;
  // The list is given out of order on purpose: the reading is chosen by its time, not by its
  // place. At t + 1.0 the first applies, at t + 2.5 the second.
  dev.readings_from({{t + 2.0, second}, {t + 1.0, first}});
  EXPECT_EQ(dev.status().at, std::nullopt);  // before the first: the script's reading
  clock->advance(1.0);
  EXPECT_EQ(dev.status().at, 1.0);
  clock->advance(1.5);
  EXPECT_EQ(dev.status().at, 2.0);

  // A function takes over from the list set earlier and is given the clock's time, so the reading
  // follows the clock without further entries.
  dev.readings_from([](double now) {
    daderuvid::DeviceStatus status;
    status.at = now * 2.0;
    return status;
  });
  EXPECT_EQ(dev.status().at, clock->now() * 2.0);
}

TEST_F(ScriptedUnitDeviceTest, AnAxisMovesAfterItsLatencyAndRunsOnAfterAStop) {
  // rps is the speed at full stick, so a stick of 0.1 gives 0.1 * 10 = 1 degree per second. A
  // joystick call that takes 0 s keeps the clock still, which the exact sums below rely on.
  dev.simulate("pan", {.start = 10.0, .rps = 10.0, .latency = 0.5, .run_on = 0.8},
               {.joystick_call_s = 0.0});
  const double t0 = clock->now();
  dev.joystick({.pan = 0.1});  // 1 degree per second
  clock->advance(0.5);
  // At 0.5 s the latency has only just run out, so the axis is still at its start.
  EXPECT_DOUBLE_EQ(dev.position("pan"), 10.0);
  clock->advance(1.0);
  EXPECT_NEAR(dev.position("pan"), 11.0, 1e-9);
  EXPECT_EQ(dev.is_moving(), true);
  dev.stop(1.5);  // waits for the run-on
  // 0.5 s of latency, 1.0 s of travel and 0.8 s of run-on make 2.3 s. The stop returns when the
  // axis rests, before its limit of 1.5 s is used up, and the run-on adds 0.8 degrees to the 11.0.
  EXPECT_NEAR(clock->now() - t0, 2.3, 1e-9);
  EXPECT_NEAR(dev.position("pan"), 11.8, 1e-9);
  EXPECT_NEAR(*reading(), 11.8, 1e-9);  // the stop reads where the axis came to rest
  EXPECT_EQ(dev.is_moving(), false);
  clock->advance(5.0);
  EXPECT_NEAR(dev.position("pan"), 11.8, 1e-9);

  // A stop before the command took effect moves nothing; a short settle waits less.
  dev.joystick({.pan = 0.1});
  // 0.2 s is less than the 0.5 s latency, so the stop arrives while the command is still pending
  // and cancels it.
  clock->advance(0.2);
  dev.stop(1.5);
  clock->advance(2.0);
  EXPECT_NEAR(dev.position("pan"), 11.8, 1e-9);
  dev.joystick({.pan = -0.1});
  clock->advance(1.5);
  const double before = clock->now();
  // The run-on would take 0.8 s, but the settle time caps the wait at 0.5 s, so this stop returns
  // while the axis is still running on.
  dev.stop(0.5);
  EXPECT_NEAR(clock->now() - before, 0.5, 1e-9);
}

TEST_F(ScriptedUnitDeviceTest, OvershootBacklashEndsAndJamsShapeTheTravel) {
  dev.simulate("slide", {.start = 5.0, .rps = 1.0, .latency = 0.0, .run_on = 0.5, .overshoot = 0.2,
                         .backlash = 0.3, .ends = std::make_pair(0.0, 7.0)},
               {.joystick_call_s = 0.0});
  dev.joystick({.slide = 0.5});  // 0.5 cm/s, up: the slack is already taken up
  clock->advance(1.0);
  EXPECT_NEAR(dev.position("slide"), 5.5, 1e-9);
  dev.stop(2.0);
  // Run-on is a time: 0.5 s at 0.5 cm/s gives 0.25 cm. Overshoot is a distance added on top, so
  // the axis rests at 5.95.
  EXPECT_NEAR(dev.position("slide"), 5.5 + 0.25 + 0.2, 1e-9);  // run-on and overshoot
  dev.joystick({.slide = -0.5});  // reversal: the first 0.3 cm are lost
  clock->advance(1.0);
  // The second of travel is worth 0.5 cm, of which the slack takes 0.3, leaving 0.2 and a position
  // of 5.75.
  EXPECT_NEAR(dev.position("slide"), 5.95 - 0.2, 1e-9);
  dev.joystick({.slide = 1.0});
  // Ten seconds at 1 cm/s would carry the slide far past 7.0 even after the slack, so the end
  // alone decides where it rests.
  clock->advance(10.0);
  EXPECT_NEAR(dev.position("slide"), 7.0 - 0.15, 1e-9);  // at the end, less half the slack

  ScriptedUnitDevice jammed(clock);
  // jam_at is a time on the clock, not a duration. At 1 degree per second the axis covers 1 degree
  // before it jams, and the other two seconds add nothing.
  jammed.simulate("pan", {.rps = 10.0, .latency = 0.0, .jam_at = clock->now() + 1.0}, {.joystick_call_s = 0.0});
  jammed.joystick({.pan = 0.1});
  clock->advance(3.0);
  EXPECT_NEAR(jammed.position("pan"), 1.0, 1e-9);

  ScriptedUnitDevice asleep(clock);
  // With no_start the joystick call is accepted but the axis never leaves its start, hence the
  // exact comparison with 0.
  asleep.simulate("pan", {.no_start = true}, {.joystick_call_s = 0.0});
  asleep.joystick({.pan = 0.5});
  clock->advance(3.0);
  EXPECT_EQ(asleep.position("pan"), 0.0);
}

TEST_F(ScriptedUnitDeviceTest, ReadingsArriveEveryFourToSevenTenthsWithWallTimesAndWrappedAngles) {
  dev.simulate("pan", {.start = 170.0, .rps = 20.0, .latency = 0.0}, {.seed = 7, .joystick_call_s = 0.0});
  ASSERT_TRUE(dev.status().at);
  EXPECT_DOUBLE_EQ(*dev.status().at, clock->wall());  // a first reading at once
  dev.joystick({.pan = 1.0});
  std::vector<double> ats;
  // Polling every 0.01 s for 4 s sees the same reading many times, so a time is kept only when it
  // changes. With gaps of at most 0.7 s, at least five new readings follow the first, which gives
  // the minimum of 6.
  for (int i = 0; i < 400; ++i) {
    clock->advance(0.01);
    const auto at = dev.status().at;
    if (ats.empty() || *at != ats.back()) ats.push_back(*at);
  }
  ASSERT_GE(ats.size(), 6u);
  for (std::size_t i = 1; i < ats.size(); ++i) {
    EXPECT_GE(ats[i] - ats[i - 1], 0.4 - 1e-9);
    EXPECT_LE(ats[i] - ats[i - 1], 0.7 + 1e-9);
  }
  EXPECT_GT(dev.position("pan"), 240.0);
  // The true position is about 170 + 4 * 20 = 250, which wraps to -110. The latest reading may be
  // 0.7 s old, or 14 degrees behind, and is still below -100.
  EXPECT_LT(*reading(), -100.0);  // wrapped: the unit reads about -110

  // The same seed gives the same readings, another seed others.
  ScriptedUnitDevice twin(clock);
  // The three devices are created without moving the clock in between, so their readings start at
  // the same instant and only the seed can make them differ.
  twin.simulate("pan", {}, {.seed = 7});
  ScriptedUnitDevice same(clock);
  same.simulate("pan", {}, {.seed = 7});
  ScriptedUnitDevice other(clock);
  other.simulate("pan", {}, {.seed = 8});
  std::vector<double> a;
  std::vector<double> b;
  std::vector<double> c;
  for (int i = 0; i < 300; ++i) {
    clock->advance(0.01);
    a.push_back(*twin.status().at);
    b.push_back(*same.status().at);
    c.push_back(*other.status().at);
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(ScriptedUnitDeviceTest, APositionRequestIsAnsweredShortlyAfter) {
  // Regular readings are fixed at 5 s apart, so none falls due within this test and a new time can
  // only come from the request.
  dev.simulate("pan", {.start = 1.0}, {.every_min = 5.0, .every_max = 5.0, .answer_s = 0.08});
  const double first = *dev.status().at;
  clock->advance(1.0);
  dev.read_position();
  // Asking does not change the reading by itself; the answer is there once answer_s has passed.
  EXPECT_EQ(*dev.status().at, first);
  clock->advance(0.08);
  EXPECT_DOUBLE_EQ(*dev.status().at, clock->wall());
}

TEST_F(ScriptedUnitDeviceTest, ReadingsCanStopOrLoseTheirPosition) {
  const double t = clock->now();
  dev.simulate("tilt", {.start = -30.0}, {.stop_at = t + 2.0, .no_position_from = t + 1.0});
  EXPECT_EQ(reading("tilt"), -30.0);
  clock->advance(1.9);
  // At 1.9 s the latest reading is at most 0.7 s old, the extra 0.01 allowing for rounding. It was
  // therefore taken after t + 1.0, when positions are already missing, although readings still
  // arrive.
  EXPECT_GT(*dev.status().at, clock->wall() - 0.71);
  EXPECT_EQ(reading("tilt"), std::nullopt);
  clock->advance(3.0);
  const double last = *dev.status().at;
  // stop_at is on the clock's now() scale while readings carry wall time, so the difference of the
  // two converts the limit.
  EXPECT_LE(last, t + 2.0 + (clock->wall() - clock->now()));  // nothing after the stop time
  // After the stop time a position request goes unanswered too.
  dev.read_position();
  clock->advance(1.0);
  EXPECT_EQ(*dev.status().at, last);
}

TEST_F(ScriptedUnitDeviceTest, AJoystickCallTakesItsTimeOnTheClock) {
  dev.simulate("pan", {}, {.joystick_call_s = 0.05});
  const double before = clock->now();
  dev.joystick({.pan = 0.1});
  EXPECT_NEAR(clock->now() - before, 0.05, 1e-9);
  // The call's duration is spent by sleeping on the virtual clock, so it also appears in the list
  // of sleeps.
  EXPECT_EQ(clock->sleeps(), (std::vector<double>{0.05}));
}

TEST_F(ScriptedUnitDeviceTest, AHeldSpeedLapsesWhenTheCallsStop) {
  dev.simulate("pan", {.rps = 10.0, .latency = 0.0, .run_on = 0.5, .lapse_s = 1.0}, {.joystick_call_s = 0.0});
  dev.joystick({.pan = 0.1});
  clock->advance(0.6);
  dev.joystick({.pan = 0.1});  // the same speed held renews it
  clock->advance(3.0);
  // The second call at 0.6 s moves the lapse to 1.6 s, giving 1.6 degrees at 1 degree per second
  // and 0.5 more in the run-on. Without the renewal the axis would rest at 1.5.
  EXPECT_NEAR(dev.position("pan"), 1.6 + 0.5, 1e-9);  // stopped 1.0 s after the last call, then the run-on
  EXPECT_EQ(dev.is_moving(), false);
}

// The scripted unit keeps the promises every unit makes its link, with
// readings every 0.15 to 0.25 s and a joystick speed that lapses.
class ScriptedSubject {
 public:
  // A third of the shortest gap between readings set below, so a step of this size cannot skip a
  // whole gap.
  static constexpr double TICK = 0.05;

  ScriptedSubject() {
    dev_.simulate("pan", {.lapse_s = 1.0}, {.every_min = 0.15, .every_max = 0.25});
  }
  // Handed out as the general interface, so the contract's tests cannot lean on anything only the
  // scripted device has.
  UnitDevice& unit() { return dev_; }
  void pass(double seconds) { clock_->advance(seconds); }
  double wall() { return clock_->wall(); }
  void start_motion() { dev_.joystick({.pan = 0.3}); }

 private:
  // Must stay above dev_, which is built from it.
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  ScriptedUnitDevice dev_{clock_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Scripted, UnitDeviceContract, ::testing::Types<ScriptedSubject>);

// ---------------------------------------------------------------- the fake link

TEST_F(ScriptedUnitDeviceTest, ANumericMoveTakesTheAxisToTheValueTheShortWayWithItsMisses) {
  // The target -170 is the same direction as 190, so the short way is 20 degrees up instead of 340
  // down. Position counts on past 180, and the miss of 0.4 is added in the direction of travel.
  dev.simulate("pan", SimAxis{.start = 170.0, .latency = 0.5, .numeric_rps = 10.0, .numeric_misses = {0.4}});
  dev.numeric_move("pan", -170.0);  // 20 degrees on, across the half turn
  clock->advance(0.5);
  EXPECT_NEAR(dev.position("pan"), 170.0, 1e-9) << "not before the latency";
  EXPECT_EQ(dev.is_moving(), true);
  clock->advance(1.0);
  EXPECT_NEAR(dev.position("pan"), 180.0, 1e-9);
  clock->advance(2.0);
  EXPECT_NEAR(dev.position("pan"), 190.4, 1e-9) << "the first move's miss, the way of travel";
  EXPECT_EQ(dev.is_moving(), false);
  // The list held a single miss, so this move gets none and goes back from 190.4 to exactly 190.
  dev.numeric_move("pan", -170.0);
  clock->advance(1.0);
  EXPECT_NEAR(dev.position("pan"), 190.0, 1e-9) << "later moves land where they are sent";

  // A stop ends a numeric move at once; an axis whose numeric speed is 0 never moves.
  dev.numeric_move("pan", -150.0);
  clock->advance(1.0);
  dev.stop(0.0);
  const double stopped = dev.position("pan");
  // -150 is 210 when counted on from 190. Of the 1.0 s, 0.5 goes to the latency and the rest moves
  // 5 degrees, to 195.
  EXPECT_NEAR(stopped, 195.0, 1e-9);
  clock->advance(2.0);
  EXPECT_EQ(dev.position("pan"), stopped);
  // Tuning changes the running axis in place and keeps its position, so the last move can be
  // compared with where it stopped.
  dev.tune_axis("pan", [](SimAxis& a) { a.numeric_rps = 0.0; });
  dev.numeric_move("pan", 0.0);
  clock->advance(5.0);
  EXPECT_EQ(dev.position("pan"), stopped);
  EXPECT_EQ(dev.count("numeric_move"), 4u);
}

TEST(FakeMoverLink, UnwrapsAnglesPerAxisAndKeepsTheSlideAsItIs) {
  FakeMoverLink link;
  EXPECT_EQ(link.unwrapped("pan", std::nullopt), std::nullopt);
  EXPECT_EQ(link.unwrapped("pan", 170.0), 170.0);
  // Each angle is moved by whole turns to lie nearest the axis's previous value: after 170, -170
  // becomes 190. The 179 that follows is only 11 away from 190 and stays.
  EXPECT_NEAR(*link.unwrapped("pan", -170.0), 190.0, 1e-9);
  EXPECT_NEAR(*link.unwrapped("pan", 179.0), 179.0, 1e-9);
  // A missing value gives back the last one and leaves the history as it was.
  EXPECT_NEAR(*link.unwrapped("pan", std::nullopt), 179.0, 1e-9);
  // Tilt has its own history, so its first value passes unchanged in spite of pan's. The next,
  // 179, becomes -181, two degrees from -179.
  EXPECT_EQ(link.unwrapped("tilt", -179.0), -179.0);
  EXPECT_NEAR(*link.unwrapped("tilt", 179.0), -181.0, 1e-9);
  EXPECT_EQ(link.unwrapped("slide", 170.0), 170.0);
  EXPECT_EQ(link.unwrapped("slide", -170.0), -170.0);
  EXPECT_NEAR(*link.last_unwrapped("pan"), 179.0, 1e-9);
}

TEST(FakeMoverLink, AnswersStopAndRecordsWhatItIsTaught) {
  FakeMoverLink link;
  EXPECT_FALSE(link.stop_requested());
  link.request_stop();
  EXPECT_TRUE(link.stop_requested());
  link.request_stop(false);
  EXPECT_FALSE(link.stop_requested());

  Model model("pan");
  int learned = 0;
  // The callback gets the caller's own model, not a copy, so a test can change the model as
  // learning would.
  link.on_learn_carry([&](const CarryCall& call, Model& m) {
    EXPECT_EQ(&m, &model);
    EXPECT_EQ(call.carried, 0.3);
    ++learned;
  });
  link.learn_carry("pan", 1.0, 0.02, 0.3, model);
  link.note_push("pan", 1.7);
  EXPECT_EQ(link.carries(), (std::vector<CarryCall>{{"pan", 1.0, 0.02, 0.3}}));
  EXPECT_EQ(link.pushes(), (std::vector<PushCall>{{"pan", 1.7}}));
  // Only learn_carry runs the callback; note_push is recorded without it.
  EXPECT_EQ(learned, 1);
}

// As a unit link's: code that reads an axis's tuning from the link never meets null.
TEST(ScriptedLink, AnAxisWithoutAModelGetsAnUntunedOneThatIsNotKept) {
  ScriptedLink link(std::make_shared<VirtualClock>());
  const std::shared_ptr<Model> stand_in = link.model_for("pan");
  ASSERT_NE(stand_in, nullptr);
  EXPECT_FALSE(stand_in->tuned);
  EXPECT_EQ(stand_in->sdk, "pan");
  EXPECT_NE(link.model_for("pan"), stand_in);

  const auto scripted = std::make_shared<Model>("tilt");
  link.script([&](LinkScript& s) { s.models["tilt"] = scripted; });
  EXPECT_EQ(link.model_for("tilt"), scripted);
}

}  // namespace
}  // namespace pivotta::testing
