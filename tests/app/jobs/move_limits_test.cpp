// Move limits on a real link: which axes the head places itself, the travel a
// precise move keeps (the head's own move with a smaller clearance from a
// taught tilt limit, widened by a motion's key envelope) and the clearance.

#include "app/jobs/move_limits.h"

#include <gtest/gtest.h>

#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

using Travel = std::optional<Limits>;

class MoveLimits : public JobsTest {
 protected:
  // A tilt taught from level 0 down to -16 and up to 41 (the head angle falls as
  // the camera looks down), its margin 4.2, read once at 0.
  std::shared_ptr<UnitLink> taught_tilt(const std::map<std::string, std::string>& axes, bool read = true) {
    auto link = link_of(axes, {{"tilt", margin_profile(4.2)}}, Json{{"tilt", tilt_ref(0.0, -16.0, 41.0)}});
    if (read) link->unwrapped("tilt", 0.0);
    return link;
  }
};

TEST_F(MoveLimits, OnlyALinkedRigsPanTiltAndSlideArePlacedByTheHead) {
  const struct {
    const char* what;
    std::map<std::string, std::string> axes;
    bool rig;
    std::vector<std::pair<std::string, bool>> axes_ok;
  } cases[] = {
      {"a lone head", HEAD_AXES, false, {{"pan", false}, {"tilt", false}, {"slide", false}}},
      {"a slider", SLIDER_AXES, false, {{"slide", false}}},
      {"a linked rig", RIG_AXES, true, {{"pan", true}, {"tilt", true}, {"slide", true}, {"focus", false}}},
  };
  for (const auto& c : cases) {
    const auto link = connected(c.axes);
    ASSERT_EQ(link->rig(), c.rig) << c.what;
    for (const auto& [sdk, ok] : c.axes_ok) EXPECT_EQ(numeric_ok(*link, sdk), ok) << c.what << " " << sdk;
  }
  // Before its axes are mapped a link is no rig.
  EXPECT_FALSE(numeric_ok(*make_link(), "pan"));
}

TEST_F(MoveLimits, ARigsTaughtTiltKeepsOnlyTheHeadsClearanceAndTakesInTheKeyEnvelope) {
  const auto link = taught_tilt(RIG_AXES);
  ASSERT_NEAR(link->taught_for("tilt")->margin, 4.2, 1e-9);
  EXPECT_EQ(move_margin(*link, "tilt"), 1.0);
  EXPECT_EQ(move_limits(*link, "tilt"), link->limits_for("tilt", 1.0));
  EXPECT_EQ(move_limits(*link, "tilt"), (Travel{{-15.0, 40.0}}));
  EXPECT_NE(move_limits(*link, "tilt"), link->limits_for("tilt", std::nullopt));

  const struct {
    Limits envelope;
    Limits travel;
  } envelopes[] = {
      {{-20.0, 35.0}, {-20.0, 40.0}},  // widened below, never narrowed above
      {{-10.0, 45.0}, {-15.0, 45.0}},
      {{-30.0, 50.0}, {-30.0, 50.0}},
      {{0.0, 10.0}, {-15.0, 40.0}},
  };
  for (const auto& e : envelopes) {
    link->set_motion_env("tilt", e.envelope);
    EXPECT_EQ(move_limits(*link, "tilt"), Travel(e.travel)) << e.envelope.low << " " << e.envelope.high;
  }
  link->set_motion_env("tilt", std::nullopt);
  EXPECT_EQ(move_limits(*link, "tilt"), (Travel{{-15.0, 40.0}}));
}

TEST_F(MoveLimits, ATaughtTiltOfALoneHeadKeepsItsWholeMarginAndIgnoresTheEnvelope) {
  const auto link = taught_tilt(TILT_HEAD_AXES);
  link->set_motion_env("tilt", Limits{-50.0, 50.0});
  EXPECT_NEAR(*move_margin(*link, "tilt"), 4.2, 1e-9);
  EXPECT_EQ(move_limits(*link, "tilt"), link->limits_for("tilt", std::nullopt));
  const Travel travel = move_limits(*link, "tilt");
  ASSERT_TRUE(travel);
  EXPECT_NEAR(travel->low, -11.8, 1e-9);
  EXPECT_NEAR(travel->high, 36.8, 1e-9);
}

TEST_F(MoveLimits, AxesWithoutATaughtRecordUseTheLinksTravel) {
  // The rig's slider is tuned with ends; its pan has no limit at all.
  const auto link = link_of(RIG_AXES, {{"slide", slider_profile(-20.4, 35.4)}});
  link->set_motion_env("slide", Limits{-40.0, 40.0});
  for (const char* sdk : {"pan", "tilt", "slide"}) {
    EXPECT_TRUE(numeric_ok(*link, sdk)) << sdk;
    EXPECT_EQ(move_limits(*link, sdk), link->limits_for(sdk, std::nullopt)) << sdk;
    EXPECT_EQ(move_margin(*link, sdk), std::nullopt) << sdk;
  }
  EXPECT_EQ(move_limits(*link, "slide"), (Travel{{-20.0, 35.0}}));
  EXPECT_EQ(move_limits(*link, "pan"), std::nullopt);
}

TEST_F(MoveLimits, NoTravelBeforeAReadingWhateverTheEnvelope) {
  const auto link = taught_tilt(RIG_AXES, /*read=*/false);
  link->set_motion_env("tilt", Limits{-20.0, 35.0});
  EXPECT_EQ(link->limits_for("tilt", 1.0), std::nullopt);
  EXPECT_EQ(move_limits(*link, "tilt"), std::nullopt);
  EXPECT_EQ(move_margin(*link, "tilt"), 1.0);
}

}  // namespace
}  // namespace pivotta::testing
