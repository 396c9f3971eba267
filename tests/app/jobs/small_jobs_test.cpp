// The where, turn-back, unwind and move-by jobs on a real link and the scripted
// unit: readings, the way back through every turn, the refusals before anything
// moves and the log line.

#include "app/jobs/small_jobs.h"

#include <gtest/gtest.h>

#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/jobs/move_limits.h"
#include "daderuvid/pyfmt.h"
#include "tests/app/jobs/jobs_fixture.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

// Moves the link's record of the pan axis from its origin to `turned`, in
// readings less than half a turn apart, as a head turning by hand would.
void turn_by(UnitLink& link, double turned) {
  // The first reading sets the record to 0 and the origin is noted there. Noted after the turns,
  // it would already include them and nothing would be left to unwind.
  link.unwrapped("pan", 0.0);
  link.note_origin("pan");
  const double step = turned >= 0.0 ? 90.0 : -90.0;
  double at = 0.0;
  // Quarter-turn steps keep the direction of each change unambiguous, since a wrapped reading
  // alone can't tell a turn of 270 from one of -90. For 725 the loop reports 90, 180 and so on up
  // to 720, each wrapped, and the last reading is wrap180(725) = 5.
  while (std::fabs(turned - at) > 90.0) {
    at += step;
    link.unwrapped("pan", wrap180(at));
  }
  link.unwrapped("pan", wrap180(turned));
}

class SmallJobs : public JobsTest {};

TEST_F(SmallJobs, WhereGivesAFreshUnroundedReadingOrNone) {
  const auto link = link_of(HEAD_AXES);
  // The unit has no reading yet: "pos" is there but null, and the job does not abort as the moving
  // jobs do.
  EXPECT_EQ(job_where(*link, dev, "pan"), (Json{{"pos", nullptr}}));
  daderuvid::DeviceStatus reading;
  reading.at = sim.clock()->wall();
  reading.pose.pan_deg = 12.34567;
  dev.readings_from(std::vector<TimedStatus>{{0.0, reading}});
  EXPECT_EQ(job_where(*link, dev, "pan"), (Json{{"pos", 12.34567}}));
}

TEST_F(SmallJobs, UnwindTurnsBackThroughEveryTurnAndSaysSo) {
  const auto link = link_of(HEAD_AXES);
  // The unit starts at 725 to agree with the record built by turn_by; the job steers by the unit's
  // readings and takes the way back from the link.
  dev.simulate("pan", {.start = 725.0});
  turn_by(*link, 725.0);
  // The target holds where to go back to and how far the axis has turned from there: 0 and 725.
  ASSERT_EQ(link->unwind_target("pan"), (std::optional<UnwindTarget>{{0.0, 725.0}}));
  const Json r = job_unwind(*link, dev, "pan");
  ASSERT_TRUE(r.at("final").is_number());
  // Two degrees are allowed because the way back is a single approach without a correction.
  EXPECT_NEAR(r.at("final").get<double>(), 0.0, 2.0);
  EXPECT_NEAR(dev.position("pan"), 0.0, 2.0) << "back -725, not the short way -5";
  EXPECT_EQ(r.at("retried"), false);
  const auto logs = bridge.calls("log");
  // Exactly one log line, with the turn in whole degrees and the teal colour.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].args,
            Json::array({"Pan ZudaREZ: PAN unwound 725° the way it came, back to where it was when "
                         "the tool connected.",
                         std::string(C_TEAL)}));
}

TEST_F(SmallJobs, HalfATurnOrLessIsNotUnwound) {
  // The limit is inclusive: 180 either way is still left alone. "turned" is then 0.0 and "final"
  // null, whatever the smaller angle was.
  for (const double turned : {170.0, -180.0, 180.0, 0.0}) {
    ScriptedUnitDevice unit(sim.clock());
    const auto link = link_of(HEAD_AXES);
    turn_by(*link, turned);
    EXPECT_EQ(job_unwind(*link, unit, "pan"), (Json{{"final", nullptr}, {"turned", 0.0}})) << turned;
    // The list of calls is empty, so the job did not even ask this unit for a reading; the link's
    // record is enough to decide.
    EXPECT_TRUE(unit.names().empty()) << "nothing moved";
  }
  EXPECT_TRUE(bridge.calls("log").empty());
}

TEST_F(SmallJobs, UnwindWithoutAnOriginHasNoReading) {
  // This link has had no reading of the pan, so there is neither a position nor an origin to go
  // back to.
  const auto head = link_of(HEAD_AXES);
  EXPECT_EQ(abort_text([&] { job_unwind(*head, dev, "pan"); }), "PAN: no position reading");
  // A slider's axis never gets an origin.
  const auto slider = link_of(SLIDER_AXES);
  // Even with a reading and a call to note_origin the slide ends in the same refusal as an axis
  // that was never read.
  slider->unwrapped("slide", 4.0);
  slider->note_origin("slide");
  EXPECT_EQ(abort_text([&] { job_unwind(*slider, dev, "slide"); }), "SLIDE: no position reading");
}

TEST_F(SmallJobs, AWayBackOutsideTheSafeTravelIsRefusedNotReportedAsAnUnwind) {
  // The head was taught tilt limits around where it stands now (raw 5: level,
  // lowest -25, highest 60): its origin, two turns back, lies far outside them.
  const auto link = link_of(HEAD_AXES, Json::object(), Json{{"pan", tilt_ref(5.0, -25.0, 60.0)}});
  dev.simulate("pan", {.start = 725.0});
  turn_by(*link, 725.0);
  const std::optional<Limits> lim = link->limits_for("pan", std::nullopt);
  ASSERT_TRUE(lim);
  // Makes sure that 0 really lies outside the limits; otherwise the refusals below would test
  // nothing.
  ASSERT_FALSE(lim->low <= 0.0 && 0.0 <= lim->high);

  // The turn-back itself does not abort. It answers with a record whose reason names the refusal
  // and whose error is null.
  const Json refusal = job_turn_back(*link, dev, "pan", 0.0);
  EXPECT_EQ(refusal.at("reason"), "outside the safe travel");
  EXPECT_EQ(refusal.at("error"), nullptr);
  EXPECT_EQ(dev.count("joystick"), 0u);

  // The unwind turns that same refusal into an abort with the limits in its text, so the log never
  // claims an unwind that did not happen.
  EXPECT_EQ(abort_text([&] { job_unwind(*link, dev, "pan"); }),
            "PAN: 0.00° is outside its safe travel (" + daderuvid::pyfmt::fixed(lim->low, 2) + " to " +
                daderuvid::pyfmt::fixed(lim->high, 2) + ") -- a taught tilt limit or a slider end");
  EXPECT_EQ(dev.count("joystick"), 0u);
  EXPECT_TRUE(bridge.calls("log").empty());
}

TEST_F(SmallJobs, TurnBackGoesTheWayOfTravelWithOneApproach) {
  const auto link = link_of(HEAD_AXES);
  // It overshoots every stop by 2°: still no second approach back.
  dev.simulate("pan", {.start = 10.0, .overshoot = 2.0});
  const Json r = job_turn_back(*link, dev, "pan", 350.0);
  EXPECT_EQ(r.at("retried"), false);
  EXPECT_EQ(r.at("nudged"), false);
  ASSERT_TRUE(r.at("final").is_number());
  EXPECT_GT(r.at("final").get<double>(), 350.0) << "landed past, and left there";
  EXPECT_NEAR(dev.position("pan"), r.at("final").get<double>(), 0.1);
  std::vector<double> sent;
  for (const auto& call : dev.calls("joystick")) sent.push_back(call.args[0].at("pan").get<double>());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), UNWIND_SPEED);
  // The short way from 10 to 350 would be 20 degrees down, with a negative speed. A correction
  // after the overshoot would be negative too, so one loop rules out both.
  for (const double s : sent) EXPECT_GT(s, 0.0) << "up through 340°, never back";
}

TEST_F(SmallJobs, MoveByRefusesAMovePastTheSafeTravelBeforeAnythingMoves) {
  // The room is the end of the travel, less what is kept clear, minus the start. Slider: 35.4 less
  // 0.4 is 35, so 10 + 30 = 40 goes 5 past and leaves 25. Tilt with 3 kept clear: 30 - 3 = 27, so
  // a move of 30 goes 3 past. On the linked rig 1 degree is kept clear instead of the profile's
  // 4.2: 40 - 1 = 39.
  const struct {
    const char* what;
    // These axes decide what kind of unit the link is, and with it the wording and the clearance.
    std::map<std::string, std::string> axes;
    std::string sdk;
    Json profiles;
    // tilt_ref takes level, lowest and highest. With the lowest at 30 and the highest at -40 the
    // angle grows looking down, so the high end of the numbers is the lowest tilt, and the text
    // must name it so.
    std::optional<Json> taught;
    double at;
    double delta;
    std::string text;
  } cases[] = {
      {"a tuned slider",
       SLIDER_AXES,
       "slide",
       {{"slide", slider_profile(-20.4, 35.4)}},
       std::nullopt,
       10.0,
       30.0,
       "that move would go 5.00cm past the end of the tuned travel; there is room for 25.00cm that way -- "
       "nothing "
       "moved"},
      {"a tilt whose angle grows looking down, past its high end",
       TILT_HEAD_AXES,
       "tilt",
       {{"tilt", margin_profile(3.0)}},
       Json{{"tilt", tilt_ref(0.0, 30.0, -40.0)}},
       0.0,
       30.0,
       "that move would go 3.0° past the lowest tilt you taught (less the 3° kept clear); there is room for "
       "27.0° "
       "that way -- nothing moved. If the camera, lens or mount changed since the limits were set, SET "
       "LIMITS "
       "again."},
      {"a tilt whose angle falls looking down, past its high end",
       TILT_HEAD_AXES,
       "tilt",
       {{"tilt", margin_profile(3.0)}},
       Json{{"tilt", tilt_ref(0.0, -30.0, 40.0)}},
       0.0,
       40.0,
       "that move would go 3.0° past the highest tilt you taught (less the 3° kept clear); there is room for "
       "37.0° "
       "that way -- nothing moved. If the camera, lens or mount changed since the limits were set, SET "
       "LIMITS "
       "again."},
      {"the same tilt, past its low end",
       TILT_HEAD_AXES,
       "tilt",
       {{"tilt", margin_profile(3.0)}},
       Json{{"tilt", tilt_ref(0.0, -30.0, 40.0)}},
       0.0,
       -30.0,
       "that move would go 3.0° past the lowest tilt you taught (less the 3° kept clear); there is room for "
       "27.0° "
       "that way -- nothing moved. If the camera, lens or mount changed since the limits were set, SET "
       "LIMITS "
       "again."},
      {"a linked rig's tilt: the head's smaller clearance",
       RIG_AXES,
       "tilt",
       {{"tilt", margin_profile(4.2)}},
       Json{{"tilt", tilt_ref(0.0, -30.0, 40.0)}},
       0.0,
       40.0,
       "that move would go 1.0° past the highest tilt you taught (less the 1° kept clear); there is room for "
       "39.0° "
       "that way -- nothing moved. If the camera, lens or mount changed since the limits were set, SET "
       "LIMITS "
       "again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate(c.sdk, {.start = c.at});
    const auto link = link_of(c.axes, c.profiles, c.taught);
    report(*link, unit);
    // The whole text is compared, since it tells the user how far past the end the move would go
    // and how much room is left.
    EXPECT_EQ(abort_text([&] { job_move_by(*link, unit, c.sdk, c.delta); }), c.text);
    // Both ways of moving are counted together, so the check holds for a unit driven by joystick
    // and for a rig moved by numbers.
    EXPECT_EQ(unit.count("joystick") + unit.count("numeric_move"), 0u);
  }
}

TEST_F(SmallJobs, MoveByWithoutAReadingMovesNothing) {
  const auto link = link_of(HEAD_AXES);
  // A relative move needs a start to add the delta to, so without a reading it aborts instead of
  // assuming 0.
  EXPECT_EQ(abort_text([&] { job_move_by(*link, dev, "pan", 5.0); }), "PAN: no position reading");
  EXPECT_EQ(dev.count("joystick"), 0u);
}

TEST_F(SmallJobs, MoveByMakesAPreciseMoveWhoseLastApproachIsTheMovesDirection) {
  const auto link = link_of(HEAD_AXES);
  dev.simulate("pan", {.start = 10.0});
  const double t0 = now();
  const Json r = job_move_by(*link, dev, "pan", -3.0);
  const std::vector<std::string> keys = json_keys(r);
  // The record of the precise move comes first, in its own order; "start" and "delta" are added at
  // the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"target", "final", "first", "first_speed", "error", "reason",
                                            "retried", "nudged", "seconds", "lean", "start", "delta"}));
  EXPECT_EQ(r.at("start"), 10.0);
  EXPECT_EQ(r.at("delta"), -3.0);
  // 10 plus -3 gives the absolute target 7 that the move is steered to.
  EXPECT_EQ(r.at("target"), 7.0);
  EXPECT_NEAR(r.at("final").get<double>(), 7.0, PRECISE_ACCEPT);
  EXPECT_NEAR(r.at("seconds").get<double>(), now() - t0, 0.2) << "the whole move";
  // Zero speeds are skipped because they have no direction; what remains is the last speed that
  // really drove the axis.
  std::optional<double> last;
  for (const auto& call : dev.calls("joystick")) {
    const double s = call.args[0].at("pan").get<double>();
    if (s != 0.0) last = s;
  }
  ASSERT_TRUE(last);
  EXPECT_LT(*last, 0.0) << "the last approach from above";
  // The move leaves one landing in the link's record for the pan.
  EXPECT_EQ(link->landings("pan").size(), 1u);
}

}  // namespace
}  // namespace pivotta::testing
