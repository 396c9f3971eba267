// The link's construction and identity, the jog input it keeps, its roles, and
// its unwrapped positions and turns.

#include "app/link/unit_link.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/core/errors.h"
#include "app/core/identity.h"
#include "app/core/palette.h"
#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

// Reads the count behind the last dot of an epoch, so "1f3a.12" gives 12. Text there that is no
// number makes std::stoll throw, which fails the test.
std::int64_t epoch_count(const std::string& epoch) {
  return std::stoll(epoch.substr(epoch.rfind('.') + 1));
}

// ---------------------------------------------------------------- construction

class LinkMade : public LinkFixture {};

TEST_F(LinkMade, TwoLinksInARowShareTheRunTagAndCountOnByOne) {
  const auto first = make_link();
  const auto second = make_link();
  EXPECT_EQ(first->epoch().substr(0, first->epoch().rfind('.')), run_tag());
  EXPECT_EQ(second->epoch().substr(0, second->epoch().rfind('.')), run_tag());
  // The counter is shared by all links of the process, and other tests may have made some before.
  // Only the difference between two links made in a row can be relied on, not a fixed count.
  EXPECT_EQ(epoch_count(second->epoch()), epoch_count(first->epoch()) + 1);
  EXPECT_GE(epoch_count(first->epoch()), 1);
  // The tag is the process id and a start time, both in lower-case hex.
  EXPECT_EQ(run_tag().find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The thread name is built from the row's id, and the connection id from the address and the wall
// time at construction.
TEST_F(LinkMade, NamesItsThreadAndConnectionAndStartsWithEveryFieldEmpty) {
  const auto link = make_link();
  EXPECT_EQ(link->thread_name(), "link-00:A1");
  EXPECT_EQ(link->mac(), PAN_MAC);
  EXPECT_EQ(link->display(), "Pan ZudaREZ");
  EXPECT_EQ(link->session(), PAN_MAC + "@1700000000.000");
  EXPECT_EQ(link->info(), Json::object());
  EXPECT_TRUE(link->axes().empty());
  EXPECT_FALSE(link->rig());
  EXPECT_FALSE(link->rig_tilt());
  EXPECT_EQ(link->busy(), "");
  EXPECT_FALSE(link->mute());
  EXPECT_EQ(link->trace_dir(), "");
  EXPECT_FALSE(link->stop_requested());
  EXPECT_FALSE(link->quitting());
  // Until the first jog input the age is the whole reading of the clock, as if the empty speeds
  // had been set at time 0. A fresh link therefore never looks as though it had just received
  // input.
  EXPECT_EQ(link->jog_reading(), (JogReading{{}, sim.now()}));
  EXPECT_EQ(link->commands().size(), 0U);
  EXPECT_EQ(link->unit(), pan_row());
  // Construction reports nothing to the hub; the calls begin with what is done to the link
  // afterwards.
  EXPECT_TRUE(bridge.calls().empty());

  ScanRow no_id = pan_row();
  no_id.id = "?";
  EXPECT_EQ(make_link(no_id)->thread_name(), "link-?");
  no_id.id = "";
  EXPECT_EQ(make_link(no_id)->thread_name(), "link-?");
}

TEST_F(LinkMade, TheConnectionIdCarriesTheWallTimeToThreeDecimals) {
  // The fixture's wall clock moves with the virtual one, so 1.5 s after 1700000000 the id ends in
  // 1700000001.500, with the trailing zeros kept.
  sim.clock()->advance(1.5);
  EXPECT_EQ(make_link()->session(), PAN_MAC + "@1700000001.500");
}

TEST_F(LinkMade, RefusesToBeMadeWithoutABackendOrAClock) {
  EXPECT_THROW(UnitLink(nullptr, pan_row(), bridge, "x", sim.clock()), ValueError);
  // This shared pointer points at the simulator's backend without owning it, so nothing is deleted
  // when it goes. It is not null, which leaves the missing clock as the only reason for the error.
  std::shared_ptr<UnitBackend> backend(std::shared_ptr<void>(), &sim.backend());
  EXPECT_THROW(UnitLink(backend, pan_row(), bridge, "x", nullptr), ValueError);
}

// A log line has the display name put in front and carries a colour as its second argument. A
// tuning step goes out with the address as a separate argument and its text unchanged.
TEST_F(LinkMade, LogLinesCarryTheDisplayNameAndTuningStepsTheAddress) {
  const auto link = make_link();
  link->log("beeps muted.");
  link->log("the beep setting was not accepted (no).", C_WARN);
  link->tune_step("measuring speeds");
  const auto calls = bridge.calls();
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_EQ(calls[0].args, Json::array({"Pan ZudaREZ: beeps muted.", ""}));
  EXPECT_EQ(calls[1].args, Json::array({"Pan ZudaREZ: the beep setting was not accepted (no).", C_WARN}));
  EXPECT_EQ(calls[2], (BridgeCall{"tune_step", Json::array({PAN_MAC, "measuring speeds"})}));
}

// ---------------------------------------------------------------- jog

class LinkJog : public LinkFixture {};

TEST_F(LinkJog, KeepsTheLatestSpeedsWithTheirAge) {
  const auto link = make_link();
  link->set_jog({{"pan", 0.3}, {"tilt", -0.25}});
  sim.run(0.4);
  EXPECT_EQ(link->jog_reading().speeds, (AxisSpeeds{{"pan", 0.3}, {"tilt", -0.25}}));
  EXPECT_NEAR(link->jog_reading().age, 0.4, 1e-9);
  // Each call replaces the whole set instead of merging into it: tilt is gone afterwards, and the
  // age starts again at 0.
  link->set_jog({{"pan", 0.2}});
  EXPECT_EQ(link->jog_reading(), (JogReading{{{"pan", 0.2}}, 0.0}));
  sim.run(0.3);
  // A release is itself an input. It empties the speeds and restarts the age, so the reading says
  // "nothing held, as of now" and not "nothing for 0.3 s".
  link->release();
  EXPECT_EQ(link->jog_reading(), (JogReading{{}, 0.0}));
}

TEST_F(LinkJog, ASpeedThatIsNoFiniteNumberIsRefusedAndTheHeldSpeedsStay) {
  const auto link = make_link();
  link->set_jog({{"pan", 0.3}});
  sim.run(0.2);
  for (const double bad : {NaN, INF, -INF}) {
    // The call also holds a valid pan speed of 0.1. All speeds are checked before any is stored,
    // so neither that speed nor a new age is taken over: pan stays at 0.3 and goes on ageing.
    EXPECT_THROW(link->set_jog({{"pan", 0.1}, {"tilt", bad}}), std::invalid_argument);
  }
  EXPECT_EQ(link->jog_reading().speeds, (AxisSpeeds{{"pan", 0.3}}));
  EXPECT_NEAR(link->jog_reading().age, 0.2, 1e-9);
}

// ---------------------------------------------------------------- roles

class LinkRoles : public LinkFixture {};

TEST_F(LinkRoles, BeforeTheConnectionNoModelIsBuiltAndTheLaterCallBuildsThem) {
  const auto link = make_link();
  // Labels and the display name apply at once, even before the connection. Models and taught
  // limits depend on the axes, which are only known once the link is connected.
  link->set_roles({{"pan", "TURN"}}, rec(R"({"pan": {"rates": [[0.1, 2.0]]}})"), "Turntable",
                  rec(R"({"pan": {"level": 0.0, "lowest": 40.0}})"));
  EXPECT_EQ(link->label_for("pan"), "TURN");
  EXPECT_EQ(link->display(), "Turntable");
  EXPECT_FALSE(link->model_for("pan")->tuned);  // an untuned stand-in, not kept
  // Each call builds a model of its own at this stage, so two calls give different objects. Nobody
  // may rely on changes to such a model being kept.
  EXPECT_NE(link->model_for("pan"), link->model_for("pan"));
  EXPECT_EQ(link->taught_for("pan"), std::nullopt);

  link->set_connected(Json{{"axes", Json::array({"HEAD"})}}, HEAD_AXES, false, false);
  // The same roles have to be given again after the connection; it is this second call that builds
  // the models. From then on model_for hands out one shared object per axis.
  link->set_roles({{"pan", "TURN"}}, rec(R"({"pan": {"rates": [[0.1, 2.0]]}})"), "Turntable", std::nullopt);
  const auto model = link->model_for("pan");
  EXPECT_TRUE(model->tuned);
  EXPECT_EQ(link->model_for("pan"), model);
  EXPECT_EQ(link->info(), (Json{{"axes", Json::array({"HEAD"})}}));
  EXPECT_EQ(link->axes(), HEAD_AXES);
}

// The label falls back to the axis name in capitals, and a device axis without tuning figures gets
// an untuned model. "focus" is no device axis, so there are no nominal figures to fall back on and
// the lookup throws.
TEST_F(LinkRoles, AnAxisWithoutALabelOrModelAnswersWithItsNameAndAnUntunedModel) {
  const auto link = connected();
  link->set_roles({{"pan", "PAN"}}, Json::object(), "Rig", std::nullopt);
  EXPECT_EQ(link->label_for("tilt"), "TILT");
  EXPECT_EQ(link->label_for("slide"), "SLIDE");
  EXPECT_FALSE(link->model_for("slide")->tuned);
  EXPECT_EQ(link->model_for("slide")->sdk, "slide");
  EXPECT_THROW(link->model_for("focus"), KeyError);
}

TEST_F(LinkRoles, TaughtReferencesAreKeptOnlyForDrivenAxesAndSoundReferences) {
  // A taught tilt needs a link that drives tilt and a record that taught_limits accepts. The
  // margins are all 3.0, the smallest one, because no tuning is given.
  const struct {
    const char* what;
    std::map<std::string, std::string> axes;
    const char* taught;
    std::optional<TaughtLimits> expected;
  } cases[] = {
      {"tilt driven", RIG_AXES, R"({"tilt": {"level": 0.0, "lowest": 40.0, "highest": -30.0}})",
       TaughtLimits{40.0, -30.0, 0.0, 3.0, 1.0}},
      {"without highest", RIG_AXES, R"({"tilt": {"level": 2.0, "lowest": -50.0}})",
       TaughtLimits{-50.0, std::nullopt, 2.0, 3.0, -1.0}},
      {"a highest that is no number", RIG_AXES,
       R"({"tilt": {"level": 0.0, "lowest": 40.0, "highest": null}})",
       TaughtLimits{40.0, std::nullopt, 0.0, 3.0, 1.0}},
      {"tilt not driven", HEAD_AXES, R"({"tilt": {"level": 0.0, "lowest": 40.0}})", std::nullopt},
      {"direction in doubt", RIG_AXES, R"({"tilt": {"level": 0.0, "lowest": 3.0}})", std::nullopt},
      {"not an object", RIG_AXES, R"({"tilt": 40.0})", std::nullopt},
  };
  for (const auto& c : cases) {
    // Every case has a new link, so limits kept by one case cannot pass for the result of the
    // next.
    const auto link = connected(c.axes);
    link->set_roles({}, Json::object(), "Rig", rec(c.taught));
    EXPECT_EQ(link->taught_for("tilt"), c.expected) << c.what;
  }
}

TEST_F(LinkRoles, ANewCallReplacesLabelsModelsAndTaughtLimitsWhileAJobKeepsItsModel) {
  const auto link = connected();
  link->set_roles({{"tilt", "TILT"}}, Json::object(), "Rig",
                  rec(R"({"tilt": {"level": 0.0, "lowest": 40.0}})"));
  // The returned pointer shares ownership of the model. A running job can hold it across a change
  // of roles and keeps calculating with the same figures from start to end.
  const auto held = link->model_for("tilt");
  link->set_roles({{"pan", "TURN"}}, rec(R"({"tilt": {"err_max": 0.4}})"), "Rig 2", std::nullopt);
  EXPECT_EQ(link->label_for("tilt"), "TILT");  // no label given any more: the axis name
  EXPECT_EQ(link->label_for("pan"), "TURN");
  EXPECT_EQ(link->taught_for("tilt"), std::nullopt);
  // The new call puts a new model in place of the old one instead of changing it. Altering the
  // shared object would change the figures under a job that holds it.
  EXPECT_NE(link->model_for("tilt"), held);
  EXPECT_EQ(link->model_for("tilt")->err_max, 0.4);
  EXPECT_EQ(held->err_max, 0.0);  // the job's model is unchanged and still alive
}

TEST_F(LinkRoles, NewModelsTakeTheRunOnLearnedOnTheConnectionAndTheMarginCountsIt) {
  const auto link = connected();
  const Json profile = rec(R"({"rates": [[0.06, 1.0]], "coasts": [[0.06, 2.0]], "err_max": 0.5})");
  const Json taught = rec(R"({"tilt": {"level": 0.0, "lowest": 40.0}})");
  link->set_roles({}, Json{{"tilt", profile}}, "Rig", taught);
  // 2.0 of coast and 0.5 of landing error make 2.5, which is raised to the smallest margin of 3.0.
  EXPECT_EQ(link->taught_for("tilt")->margin, 3.0);
  // A stop at MID_SPEED carried on 3.4 degrees instead of 2.0: 1.4 s extra, 70 % taken in.
  link->learn_carry("tilt", 1.0, MID_SPEED, 3.4, *link->model_for("tilt"));
  // The outer key is the direction of travel and the inner one the speed; the value is the extra
  // run-on in seconds: 0.7 * 1.4 = 0.98.
  ASSERT_EQ(link->carry_extras("tilt"), (std::map<int, std::map<double, double>>{{1, {{0.06, 0.98}}}}));
  // The same figures are set again. The learned run-on is kept by the link and not in the profile,
  // so it survives the rebuilding of the models and is handed to the new ones.
  link->set_roles({}, Json{{"tilt", profile}}, "Rig", taught);
  const auto model = link->model_for("tilt");
  EXPECT_EQ(*model->extra_table(1.0), (ExtraTable{{0.06, 0.98}}));
  // Only the direction in which the stop was measured has learned something; the other one keeps
  // an empty table.
  EXPECT_TRUE(model->extra_table(-1.0)->empty());
  // At 1.0 degree a second the 0.98 s count as 0.98 degrees. The sum of 3.48 is above the smallest
  // margin, so the learned part shows in the result.
  EXPECT_DOUBLE_EQ(link->taught_for("tilt")->margin, 2.0 + 0.98 + 0.5);
}

TEST_F(LinkRoles, AnUnreadableTuningRecordIsLoggedOncePerAxisAndText) {
  const auto link = connected();
  // The pan rate entry lacks its second number and the tilt err_max is text. Each axis gets one
  // line naming the faulty field, and the second identical call adds none.
  const Json bad = rec(R"({"pan": {"rates": [[0.1]]}, "tilt": {"err_max": "lots"}})");
  link->set_roles({}, bad, "Rig", std::nullopt);
  link->set_roles({}, bad, "Rig", std::nullopt);
  const auto logs = bridge.calls("log");
  ASSERT_EQ(logs.size(), 2U);
  EXPECT_EQ(logs[0].args,
            Json::array({"Rig: unreadable tuning figures of pan (rates): their defaults are used.", C_WARN}));
  EXPECT_EQ(
      logs[1].args,
      Json::array({"Rig: unreadable tuning figures of tilt (err_max): their defaults are used.", C_WARN}));
  EXPECT_FALSE(link->model_for("pan")->tuned);
  // Another fault of the same axis is news.
  link->set_roles({}, rec(R"({"pan": {"latency": [1]}})"), "Rig", std::nullopt);
  EXPECT_EQ(bridge.count("log"), 3U);
}

TEST_F(LinkRoles, ATuningRecordSetAsideIsLoggedWithTheUnitAndWhy) {
  const auto link = connected();
  // The rates are readable here, but a bias beyond 10.0 sets the whole record aside, not just that
  // one figure. The line already carries the display name given in the same call.
  link->set_roles({}, rec(R"({"pan": {"bias": 1e6, "rates": [[0.1, 1.7]]}})"), "Turntable 0B02", std::nullopt);
  const auto logs = bridge.calls("log");
  ASSERT_EQ(logs.size(), 1U);
  EXPECT_EQ(logs[0].args, Json::array({"Turntable 0B02: the tuning of pan is set aside (its bias 1000000.0 is more "
                                       "than the 10.0° between a tuning's landing tests): the axis runs on its "
                                       "nominal figures until it is tuned again.",
                                       C_WARN}));
  EXPECT_FALSE(link->model_for("pan")->tuned);
}

// ---------------------------------------------------------------- positions and turns

class LinkPositions : public LinkFixture {};

TEST_F(LinkPositions, NothingIsKnownBeforeAReadingAndNoTurnBeforeTheOrigin) {
  const auto link = connected();
  for (const char* axis : {"pan", "tilt", "slide", "focus"}) {
    EXPECT_EQ(link->last_pos(axis), std::nullopt) << axis;
    EXPECT_EQ(link->turned(axis), std::nullopt) << axis;
    EXPECT_EQ(link->unwind_target(axis), std::nullopt) << axis;
    // A missing reading is answered with the last known position, and before any reading there is
    // none to give.
    EXPECT_EQ(link->unwrapped(axis, std::nullopt), std::nullopt) << axis;
  }
  EXPECT_EQ(link->unwrapped("pan", 12.5), 12.5);
  EXPECT_EQ(link->last_pos("pan"), 12.5);
  EXPECT_EQ(link->turned("pan"), std::nullopt);  // a reading, but no status report yet
  EXPECT_EQ(link->unwind_target("pan"), std::nullopt);
  // The origin is taken from the latest unwrapped position, so a reading has to come first. From
  // here on, turned is the current position minus that origin.
  link->note_origin("pan");
  EXPECT_EQ(link->turned("pan"), 0.0);
  EXPECT_EQ(link->unwind_target("pan"), (UnwindTarget{12.5, 0.0}));
}

TEST_F(LinkPositions, AHeadsReadingsAreUnwrappedAcrossTheHalfTurn) {
  const auto link = connected();
  link->unwrapped("pan", 179.0);
  link->note_origin("pan");
  // The raw step of -358 folds to +2, which carries the position on to 181. The record keeps the
  // raw -179 beside it, since the next step is measured from the raw reading.
  EXPECT_EQ(link->unwrapped("pan", -179.0), 181.0);
  EXPECT_EQ(link->turned("pan"), 2.0);
  EXPECT_EQ(link->unwrap_record("pan"), (UnwrapRecord{-179.0, 181.0}));
  // Steps of exactly half a turn keep their sign.
  EXPECT_EQ(link->unwrapped("tilt", 0.0), 0.0);
  EXPECT_EQ(link->unwrapped("tilt", 180.0), 180.0);
  EXPECT_EQ(link->unwrapped("tilt", 90.0), 90.0);
  EXPECT_EQ(link->unwrapped("tilt", -90.0), -90.0);
  // A missing reading changes nothing.
  EXPECT_EQ(link->unwrapped("pan", std::nullopt), 181.0);
  EXPECT_EQ(link->unwrap_record("pan"), (UnwrapRecord{-179.0, 181.0}));
}

TEST_F(LinkPositions, AReadingThatIsNoFiniteNumberCountsAsNoReading) {
  const auto link = connected();
  EXPECT_EQ(link->unwrapped("pan", NaN), std::nullopt);
  EXPECT_EQ(link->unwrapped("pan", INF), std::nullopt);
  EXPECT_EQ(link->last_pos("pan"), std::nullopt);
  link->unwrapped("pan", 170.0);
  link->note_origin("pan");
  for (const double bad : {NaN, INF, -INF}) {
    // A bad reading leaves the record alone and the last position is returned. Storing a NaN would
    // spoil every later position, as each one is built on the one before.
    EXPECT_EQ(link->unwrapped("pan", bad), 170.0) << bad;
  }
  // The step is measured from the last good reading of 170: -340 folds to +20, so the position is
  // 190 and the turn since the origin is 20.
  EXPECT_EQ(link->unwrapped("pan", -170.0), 190.0);
  EXPECT_EQ(link->turned("pan"), 20.0);
}

TEST_F(LinkPositions, TheSliderFollowsItsReadingsAndHasNoTurn) {
  const auto link = connected();
  EXPECT_EQ(link->unwrapped("slide", 12.0), 12.0);
  EXPECT_EQ(link->unwrapped("slide", 190.0), 190.0);
  // From 190 to -170 is a step of -360, which folding would turn into no movement at all. The
  // slider's position has to be the reading itself.
  EXPECT_EQ(link->unwrapped("slide", -170.0), -170.0);
  // Noting an origin on the slider has no effect: it has neither a turn nor an unwind target
  // afterwards.
  link->note_origin("slide");
  EXPECT_EQ(link->last_pos("slide"), -170.0);
  EXPECT_EQ(link->turned("slide"), std::nullopt);
  EXPECT_EQ(link->unwind_target("slide"), std::nullopt);
}

TEST_F(LinkPositions, TwoTurnsForwardUnwindBackToTheOriginAndAReconnectStartsAgain) {
  const auto link = connected();
  link->unwrapped("pan", 30.0);
  link->note_origin("pan");
  double raw = 30.0;
  for (int step = 0; step < 8; ++step) {
    // Keeps the simulated reading within half a turn: 30, 120, -150, -60, then 30 again. Eight
    // steps of 90 make the two turns that the link has to count.
    raw = raw + 90.0 > 180.0 ? raw + 90.0 - 360.0 : raw + 90.0;
    link->unwrapped("pan", raw);
    link->note_origin("pan");  // every report notes it; only the first counts
  }
  EXPECT_EQ(link->turned("pan"), 720.0);
  // The target is the origin in the unwrapped frame. Going from 750 to 30 takes both turns back,
  // although the raw reading is 30 at either end.
  EXPECT_EQ(link->unwind_target("pan"), (UnwindTarget{30.0, 720.0}));
  EXPECT_EQ(link->last_pos("pan"), 750.0);

  // The same head on a new connection: its own frame, turn 0 at its first report.
  const auto again = connected();
  // Turns are counted per link, so nothing is carried over from the first one, even though the
  // head itself still stands two turns on.
  EXPECT_EQ(again->turned("pan"), std::nullopt);
  again->unwrapped("pan", 30.0);
  again->note_origin("pan");
  EXPECT_EQ(again->turned("pan"), 0.0);
  EXPECT_EQ(again->unwind_target("pan"), (UnwindTarget{30.0, 0.0}));
}

// Each axis has its own envelope. Setting no value removes that of the named axis and leaves the
// others in place.
TEST_F(LinkPositions, AMotionRunsEnvelopeIsSetAndRemovedPerAxis) {
  const auto link = connected();
  EXPECT_EQ(link->motion_env("tilt"), std::nullopt);
  link->set_motion_env("tilt", Limits{-20.0, 40.0});
  link->set_motion_env("pan", Limits{0.0, 90.0});
  EXPECT_EQ(link->motion_env("tilt"), (Limits{-20.0, 40.0}));
  link->set_motion_env("tilt", std::nullopt);
  EXPECT_EQ(link->motion_env("tilt"), std::nullopt);
  EXPECT_EQ(link->motion_env("pan"), (Limits{0.0, 90.0}));
}

}  // namespace
}  // namespace pivotta::testing
