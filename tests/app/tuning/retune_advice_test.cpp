// The re-tune advice: limits and thresholds per axis kind, what each figure
// gives, what silences what, and that each key is given once.
#include "app/tuning/retune_advice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pivotta {
namespace {

// Shared by all the axes here, so any difference between two keys comes from their other parts:
// the head's axis, the kind of advice or role, and the side.
const std::string kMac = "02:5A:11:00:0A:01";

// The first name is the role the axis plays now and the second is the head's own axis. The tilt
// record is left null, so a test that needs direction words sets it afterwards.
AdviceAxis axis(const std::string& logical, const std::string& sdk, Json record, LinkFigures f = {}) {
  return AdviceAxis{logical, kMac, sdk, "Head 0A01", std::move(record), std::move(f), Json()};
}

// Holds what the advice reads from a tuning: the role it was tuned in, for the role advice, and
// the landing error, from which the drift and lean thresholds come.
Json tuned(double err_max, const std::string& logical = "PAN") {
  return {{"logical", logical}, {"err_max", err_max}};
}

// For tests that look at the wording alone. Those that follow what was already said call the
// function directly and keep the keys.
std::vector<std::string> landing_lines(const AdviceAxis& a, const std::set<AdviceKey>& noted = {}) {
  return landing_advice({a}, noted).lines;
}

struct DriftCase {
  std::string name;
  std::string logical;
  std::string sdk;
  double err_max;
  std::vector<double> landings;
  std::string want;  // empty: no drift line
};

class Drift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(Drift, CountsLandingsBeyondTheLimit) {
  const DriftCase& c = GetParam();
  LinkFigures f;
  f.landings = c.landings;
  auto lines = landing_lines(axis(c.logical, c.sdk, tuned(c.err_max, c.logical), f));
  if (c.want.empty()) {
    // The message after << is evaluated only when the check fails, and then there is a first line,
    // so front() is never called on an empty list.
    EXPECT_TRUE(lines.empty()) << lines.front();
  } else {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.want);
  }
}

// Follows the count, so the expected texts also fix how many landings were counted.
const std::string kDriftTail =
    " times recently -- more than its tuning expects. If the camera, lens or mounting changed, re-tune it on the "
    "PRECISION TUNING tab.";

// The limit is twice the tuned error, but at least 0.16 on a pan. Three landings must go beyond
// it, in either direction, and one exactly on it doesn't count: in the third case just 0.17 and
// 0.2 do. The slider's limit is 2 x 0.3 = 0.60, so 0.61, 0.7 and -0.65 count and 0.6 does not.
INSTANTIATE_TEST_SUITE_P(
    Landings, Drift,
    ::testing::Values(
        // err_max 0.05 on a pan head: 2 x 0.05 is below the floor of 0.16.
        DriftCase{"PanFloorLimit", "PAN", "pan", 0.05, {0.17, -0.2, 0.3, 0.0},
                  "PAN (Head 0A01) has landed more than 0.16° off 3" + kDriftTail},
        DriftCase{"TwoBadAreNotEnough", "PAN", "pan", 0.05, {0.17, -0.2, 0.1, 0.0}, ""},
        DriftCase{"AtTheLimitIsNotBad", "PAN", "pan", 0.05, {0.16, -0.16, 0.16, 0.17, 0.2}, ""},
        DriftCase{"SliderLimitFromItsErr", "SLIDE", "slide", 0.3, {0.61, 0.7, -0.65, 0.6},
                  "SLIDE (Head 0A01) has landed more than 0.60cm off 3" + kDriftTail}),
    [](const ::testing::TestParamInfo<DriftCase>& info) { return info.param.name; });

// Every figure here is large enough to give a line of its own. Drift suggests that the tuning no
// longer fits, which would also explain the others, so it is given alone. Once its key is noted,
// the next call gives the lean, push and carry, and the third gives nothing.
TEST(LandingAdvice, DriftSilencesTheRestOfItsAxisUntilTheNextCall) {
  LinkFigures f;
  f.landings = {1.0, 1.0, 1.0};
  f.leans = {{1, 0.5}};
  f.push = 0.5;
  f.carry_extras = {{1, {{0.1, 0.5}}}};
  AdviceAxis a = axis("PAN", "pan", tuned(0.05), f);
  Advice first = landing_advice({a}, {});
  ASSERT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(first.keys, (std::vector<AdviceKey>{{kMac, "pan", "drift", 0}}));

  // The test adds the returned keys to the noted set itself. Without this step the same advice
  // would come back on each call.
  std::set<AdviceKey> noted(first.keys.begin(), first.keys.end());
  Advice second = landing_advice({a}, noted);
  EXPECT_EQ(second.keys, (std::vector<AdviceKey>{{kMac, "pan", "lean", 1}, {kMac, "pan", "push", 0},
                                                 {kMac, "pan", "carry", 0}}));
  noted.insert(second.keys.begin(), second.keys.end());
  EXPECT_TRUE(landing_advice({a}, noted).lines.empty());
}

// The threshold is half the tuned error, 0.15 here, and a lean of exactly that size is not
// reported. The side is part of the key, so each direction gets its own line once.
TEST(LandingAdvice, LeansPerSide) {
  // A slider tuned to 0.3 cm: the threshold is 0.15 cm.
  LinkFigures at;
  at.leans = {{1, 0.15}, {-1, -0.15}};
  EXPECT_TRUE(landing_lines(axis("SLIDE", "slide", tuned(0.3, "SLIDE"), at)).empty());

  LinkFigures both;
  // The sign of a lean is a position on the axis, not along the movement. Moving -, an axis that
  // stops 0.30 above its aim has not reached it and is short; moving +, stopping 0.20 above means
  // it went past.
  both.leans = {{1, 0.2}, {-1, 0.3}};
  Advice a = landing_advice({axis("SLIDE", "slide", tuned(0.3, "SLIDE"), both)}, {});
  ASSERT_EQ(a.lines.size(), 2u);
  // The map walks -1 first: a positive lean from above falls short of the aim.
  EXPECT_EQ(a.lines[0],
            "SLIDE (Head 0A01) lands about 0.30cm short of its aim when moving -. Runs now allow for it; balancing "
            "the camera or re-tuning on the PRECISION TUNING tab would remove it.");
  EXPECT_EQ(a.lines[1],
            "SLIDE (Head 0A01) lands about 0.20cm past its aim when moving +. Runs now allow for it; balancing the "
            "camera or re-tuning on the PRECISION TUNING tab would remove it.");
  std::set<AdviceKey> noted(a.keys.begin(), a.keys.end());
  EXPECT_TRUE(landing_advice({axis("SLIDE", "slide", tuned(0.3, "SLIDE"), both)}, noted).lines.empty());
}

TEST(LandingAdvice, TiltDirectionWords) {
  LinkFigures f;
  f.leans = {{1, 0.5}};
  struct Row {
    Json ref;
    std::string words;
  };
  // With the lowest at +30 the head angle grows downwards, so moving + is tilting down; with -30
  // it is tilting up. A lowest 0.5 from level, or no record, leaves the direction unknown, and the
  // plain sign is used instead of a guess.
  for (const Row& row : {Row{Json{{"level", 0.0}, {"lowest", 30.0}}, "tilting down"},
                         Row{Json{{"level", 0.0}, {"lowest", -30.0}}, "tilting up"},
                         Row{Json{{"level", 0.0}, {"lowest", 0.5}}, "moving +"}, Row{Json(), "moving +"}}) {
    AdviceAxis a = axis("TILT", "tilt", tuned(0.05, "TILT"), f);
    a.tilt_ref = row.ref;
    auto lines = landing_lines(a);
    ASSERT_EQ(lines.size(), 1u);
    // The search includes the full stop and the next word, so longer wording after the direction
    // would fail the test.
    EXPECT_NE(lines[0].find("past its aim when " + row.words + ". Runs"), std::string::npos) << lines[0];
  }
}

TEST(LandingAdvice, PushAndCarry) {
  struct Row {
    std::string name;
    double push;
    std::map<int, std::map<double, double>> extras;
    std::vector<std::string> want;
  };
  const std::string push_tail =
      " by itself after it stopped. Something is pushing it: a camera cable or plug pressing against the rig, or "
      "the camera out of balance. Precise moves can't hold against that -- free the cable (a right-angle plug "
      "helps) and balance the camera.";
  const std::string carry_tail =
      " s longer after a stop than when it was tuned -- usually a busy radio (several units on one adapter) or low "
      "batteries. Precise moves now stop earlier to allow for it.";
  // The sign of a push picks "back" or "on", and its size is shown to one decimal: -0.34 gives 0.3
  // back. The carry line takes the largest extra over both sides and all speeds, 0.4 here.
  // Stopping sooner than when tuned gives no line. There are no landings or leans, so nothing else
  // can appear.
  for (const Row& row : {
           Row{"no push", 0.0, {}, {}},
           Row{"push back", -0.34, {}, {"TURN (Head 0A01) moved 0.3° back" + push_tail}},
           Row{"push on", 0.5, {}, {"TURN (Head 0A01) moved 0.5° on" + push_tail}},
           Row{"carry at 0.4", 0.0, {{1, {{0.1, 0.1}, {0.4, 0.4}}}, {-1, {{0.1, -0.2}}}},
               {"TURN (Head 0A01) keeps moving about 0.4" + carry_tail}},
           Row{"only negative extras", 0.0, {{1, {{0.1, -0.5}}}, {-1, {{0.4, -0.6}}}}, {}},
       }) {
    LinkFigures f;
    f.push = row.push;
    f.carry_extras = row.extras;
    EXPECT_EQ(landing_lines(axis("TURN", "pan", tuned(0.05, "TURN"), f)), row.want) << row.name;
  }
}

// Three landings of 1.0 and a push of 0.5 would normally give advice. Without a positive number as
// the tuned error there is no threshold to judge them by, so a missing, zero, text or null value
// gives silence, even for the push. An axis without figures is skipped too.
TEST(LandingAdvice, NoUsableErrMaxOrNoLinkGivesNothing) {
  LinkFigures f;
  f.landings = {1.0, 1.0, 1.0};
  f.push = 0.5;
  for (const Json& record : {Json(), Json{{"logical", "PAN"}}, tuned(0.0), Json{{"err_max", "0.05"}},
                             Json{{"err_max", nullptr}}, Json::array({0.05})}) {
    EXPECT_TRUE(landing_lines(axis("PAN", "pan", record, f)).empty()) << record.dump();
  }
  AdviceAxis unlinked = axis("PAN", "pan", tuned(0.05));
  unlinked.figures.reset();
  EXPECT_TRUE(landing_lines(unlinked).empty());
}

TEST(RoleAdvice, OncePerRoleInUse) {
  const std::string tail = ". Re-tune it on the PRECISION TUNING tab: the load and the moves are different now.";
  std::set<AdviceKey> noted;
  // Keeps the noted keys from one call to the next, so the order of the calls below matters: each
  // result depends on what was said before it.
  auto run = [&](const std::string& now, const Json& record) {
    Advice a = role_advice({axis(now, "tilt", record)}, noted);
    noted.insert(a.keys.begin(), a.keys.end());
    return a.lines;
  };
  EXPECT_EQ(run("PAN", tuned(0.05, "TILT")),
            std::vector<std::string>{"Head 0A01 was tuned as TILT and is now used as PAN" + tail});
  EXPECT_TRUE(run("PAN", tuned(0.05, "TILT")).empty());
  EXPECT_TRUE(run("TILT", tuned(0.05, "TILT")).empty());   // back to its tuned role
  EXPECT_TRUE(run("PAN", tuned(0.05, "PAN")).empty());     // re-tuned as PAN
  EXPECT_EQ(run("TURN", tuned(0.05, "TILT")),               // a third role
            std::vector<std::string>{"Head 0A01 was tuned as TILT and is now used as TURN" + tail});
  // The key holds the role in use now, which is why PAN stays silent the second time while TURN, a
  // new role for the same tuning, is still reported.
  EXPECT_TRUE(noted.count({kMac, "tilt", "PAN", 0}) && noted.count({kMac, "tilt", "TURN", 0}));
  // Without a role in the tuning there is nothing to compare with. No record, a missing name, an
  // empty one and a number are all treated this way.
  for (const Json& record : {Json(), Json{{"err_max", 0.05}}, Json{{"logical", ""}}, Json{{"logical", 3}}}) {
    EXPECT_TRUE(run("SLIDE", record).empty()) << record.dump();
  }
}

// Both axes belong to one head, and each is used in the other's role. The head's own axis is part
// of the key, so one mismatch doesn't silence the other.
TEST(RoleAdvice, PanAndTiltOfOneHeadAreJudgedApart) {
  Advice a = role_advice({axis("PAN", "tilt", tuned(0.05, "TILT")), axis("TILT", "pan", tuned(0.05, "PAN"))}, {});
  EXPECT_EQ(a.keys, (std::vector<AdviceKey>{{kMac, "tilt", "PAN", 0}, {kMac, "pan", "TILT", 0}}));
}

}  // namespace
}  // namespace pivotta
