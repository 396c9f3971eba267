/*
 * Checks how a model of one motion axis turns a stored tuning record into rates, carry-on, bias,
 * soft limits and latency, and what it answers when the record is absent, partly unreadable or
 * implausible. Most tests parse a small JSON record, build a model from it and compare its answers
 * with figures worked out by hand. A figure that cannot be read loses only itself, while a
 * readable but impossible one sets the whole record aside. Learned run-on is laid over the tuned
 * carry-on afterwards, one side at a time. The last tests cover the free functions that tidy a
 * list of carry-ons and fit a rate to timed positions.
 */
#include "app/motion/axis_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/core/errors.h"

namespace pivotta {
namespace {

// JSON text has no way to write this value, so the record that needs it is put together in code
// further down.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Json rec(const char* text) {
  return Json::parse(text);
}

// ---------------------------------------------------------------- untuned axes

TEST(AxisModel, AnUntunedAxisAnswersFromItsNominalFigures) {
  const Model pan("pan");
  EXPECT_FALSE(pan.tuned);
  EXPECT_TRUE(pan.rates.empty());
  // The nominal rate is proportional to speed: 8.5 at half speed means 17 at full speed. Carry-on
  // is that rate times 0.8 s, and run-on divides it by the rate again.
  EXPECT_DOUBLE_EQ(pan.rate(0.5), 8.5);
  EXPECT_DOUBLE_EQ(pan.coast(0.5), 6.8);  // 0.8 s of travel
  EXPECT_DOUBLE_EQ(pan.run_on(0.5), 0.8);
  EXPECT_NEAR(pan.speed_for(8.5), 0.5, 1e-9);
  // 20 is beyond the 17 reached at full speed, so the answer stops at 1.0.
  EXPECT_EQ(pan.speed_for(20.0), 1.0);
  EXPECT_EQ(pan.speed_for(0.0), 0.0);
  // Only the size of the wanted rate counts. The answer is a magnitude, and the caller has to keep
  // the direction.
  EXPECT_NEAR(pan.speed_for(-8.5), 0.5, 1e-9);
  EXPECT_EQ(pan.latency, LATENCY);
  EXPECT_EQ(pan.err_max, 0.0);
  EXPECT_EQ(pan.bias, 0.0);
  EXPECT_EQ(pan.bias_for(1.0), 0.0);
  EXPECT_EQ(pan.bias_for(-1.0), 0.0);
  EXPECT_EQ(pan.soft_limits(), std::nullopt);
  EXPECT_EQ(pan.coast(0.0), 0.02);  // never below the resolution
  EXPECT_EQ(pan.logical, "");
  // The table can be dereferenced even when nothing has been learned: it is empty, not null.
  EXPECT_TRUE(pan.extra_table(1.0)->empty());
  EXPECT_TRUE(pan.extra_table(-1.0)->empty());
  EXPECT_EQ(pan.record_problem(), "");

  const Model slide("slide");
  EXPECT_DOUBLE_EQ(slide.rate(0.5), 1.1);
  EXPECT_DOUBLE_EQ(slide.coast(0.5), 0.88);
  EXPECT_EQ(slide.coast(0.0), 0.005);
  // Compares addresses: the model refers to the shared table's entry and holds no copy of it.
  EXPECT_EQ(&slide.spec, &sdk_axis("slide"));

  // An untuned tilt head moves as a pan head does.
  const Model tilt("tilt");
  // The comparison is exact, without a tolerance, so both axes must go through the same arithmetic
  // on the same nominal figures.
  for (const double speed : {0.0, 0.25, 0.5, 1.0}) {
    EXPECT_EQ(tilt.rate(speed), pan.rate(speed)) << speed;
    EXPECT_EQ(tilt.coast(speed), pan.coast(speed)) << speed;
    EXPECT_EQ(tilt.run_on(speed), pan.run_on(speed)) << speed;
    EXPECT_EQ(tilt.speed_for(pan.rate(speed)), pan.speed_for(pan.rate(speed))) << speed;
  }
}

TEST(AxisModel, AnAxisNameTheTableLacksIsRefused) {
  // The constructor itself throws, so no model can exist for an axis without an entry in the
  // table.
  EXPECT_THROW(Model("focus"), KeyError);
}

// ---------------------------------------------------------------- rates and speeds

TEST(AxisModel, RatesInterpolateAndRunThroughZeroOutsideTheirPoints) {
  // The points are given fastest first on purpose, because interpolation relies on the model
  // sorting them.
  const Model m("tilt", rec(R"({"rates": [[0.1, 1.6], [0.01, 0.15]]})"));
  EXPECT_TRUE(m.tuned);
  EXPECT_EQ(m.rates, (SpeedPoints{{0.01, 0.15}, {0.1, 1.6}}));  // sorted
  struct Case {
    double speed;
    double rate;
  };
  // Between the points the rate is linear: at 0.05 it is 0.15 + (0.04 / 0.09) x 1.45 = 0.7944.
  // Below the first point it is scaled from zero, 0.15 x 0.5 = 0.075, and above the last one
  // likewise, 1.6 x 2 = 3.2. A negative speed gives the rate of its magnitude.
  for (const Case& c : std::vector<Case>{
           {0.005, 0.075}, {0.05, 0.7944}, {0.2, 3.2}, {-0.05, 0.7944}, {0.01, 0.15}, {0.1, 1.6}, {0.0, 0.0}}) {
    EXPECT_NEAR(m.rate(c.speed), c.rate, 5e-5) << c.speed;
  }
  EXPECT_NEAR(m.speed_for(m.rate(0.05)), 0.05, 1e-9);
  EXPECT_NEAR(m.speed_for(3.3), 3.3 / 16.0, 1e-8);  // on the line through zero and the last point
  EXPECT_NEAR(m.speed_for(16.0), 1.0, 1e-8);
  // The line through zero and the last point reaches 16.0 at full speed, so anything above that is
  // capped at 1.0.
  EXPECT_EQ(m.speed_for(16.1), 1.0);

  const Model single("pan", rec(R"({"rates": [[0.1, 1.0]]})"));
  EXPECT_DOUBLE_EQ(single.rate(0.05), 0.5);
  EXPECT_DOUBLE_EQ(single.rate(0.3), 3.0);
}

TEST(AxisModel, RatePointsWithAZeroOrEmptyItemAreLeftOut) {
  // Zero, null and empty text mean "not measured" here. Such points are dropped silently, unlike
  // malformed ones, which are reported as a problem. Four of the five go and [0.05, 0.5] stays.
  const Model m("pan", rec(R"({"rates": [[0, 1.0], [0.1, 0], [null, 2.0], [0.2, ""], [0.05, 0.5]]})"));
  EXPECT_EQ(m.rates, (SpeedPoints{{0.05, 0.5}}));
  EXPECT_EQ(m.record_problem(), "");
  // With its only point dropped the list is empty, and the axis counts as untuned without any
  // complaint.
  const Model none("pan", rec(R"({"rates": [[0, 1.0]]})"));
  EXPECT_FALSE(none.tuned);
  EXPECT_EQ(none.record_problem(), "");
}

// ---------------------------------------------------------------- carry-on

TEST(AxisModel, CarryOnIsBoundedBelowTheFirstPointAndAboveTheLast) {
  const Model m("pan", rec(R"({"coasts": [[0.1, 1.0], [0.2, 2.0]]})"));
  struct Case {
    double speed;
    double coast;
  };
  // Outside the points the carry-on scales with speed, but no lower than half the first figure and
  // no higher than twice the last. At 0.02 scaling gives 0.2 and the floor makes it 0.5; at 0.5 it
  // gives 5.0 and the cap makes it 4.0. At 0.08 the scaled 0.8 is within bounds.
  for (const Case& c : std::vector<Case>{{0.02, 0.5}, {0.08, 0.8}, {0.15, 1.5}, {0.5, 4.0}, {0.2, 2.0}}) {
    EXPECT_DOUBLE_EQ(m.coast(c.speed, 1.0, {.tuned = true}), c.coast) << c.speed;
    EXPECT_DOUBLE_EQ(m.coast(c.speed, -1.0, {.tuned = true}), c.coast) << c.speed;
  }
}

TEST(AxisModel, EachSideUsesItsOwnListAndNoSideTheLargerOne) {
  const Model m("pan", rec(R"({"coasts": [[0.1, 1.0]], "coasts_pos": [[0.1, 0.4]], "coasts_neg": []})"));
  EXPECT_DOUBLE_EQ(m.coast(0.1, 1.0), 0.4);
  EXPECT_DOUBLE_EQ(m.coast(0.1, -1.0), 1.0);  // an empty side list falls back to the pooled one
  // Without a side the answer is the larger of 0.4 and 1.0, so a caller that does not know the
  // direction never gets the shorter carry-on.
  EXPECT_DOUBLE_EQ(m.coast(0.1), 1.0);
  EXPECT_DOUBLE_EQ(m.coast(0.1, 0.0), 0.4);  // a side of 0 is +1
}

TEST(AxisModel, RunOnIsCappedAtThreeSeconds) {
  // 10.0 of carry-on at a rate of 0.15 would last about 67 s, which the cap cuts to 3.0.
  const Model m("pan", rec(R"({"rates": [[0.01, 0.15]], "coasts": [[0.01, 10.0]]})"));
  EXPECT_EQ(m.run_on(0.01), 3.0);
  const Model still("pan", rec(R"({"rates": [[0.01, 0.15]]})"));
  // The rate at speed 0 is 0, so the division of carry-on by rate has to be avoided; the answer is
  // 0.
  EXPECT_EQ(still.run_on(0.0), 0.0);
}

TEST(AxisModel, LearnedRunOnComesFromTheNearestSpeedInRatioAndKeepsTheFloors) {
  Model m("pan", rec(R"({"rates": [[0.01, 0.15], [0.1, 1.6]], "coasts": [[0.1, 1.0], [0.2, 2.0]]})"));
  // Learned figures are seconds of extra run-on for each speed. They become distance only when
  // multiplied by the rate, and may be negative.
  m.set_extra(1.0, {{0.02, 0.3}, {0.2, -0.1}});
  m.set_extra(-1.0, {{0.2, -1.0}});
  EXPECT_EQ(m.extra_for(0.06, 1.0), 0.3);  // 0.02 is nearer in ratio than 0.2
  EXPECT_EQ(m.extra_for(0.5, 1.0), -0.1);
  // The substitute keeps the ratio defined at speed 0; the slowest learned speed is then the
  // nearest.
  EXPECT_EQ(m.extra_for(0.0, 1.0), 0.3);  // a speed of 0 counts as 1e-06
  EXPECT_EQ(m.extra_for(0.06, 0.0), 0.3);
  // The rate at 0.2 is 3.2, so -0.1 s takes 0.32 off the tuned 2.0 and leaves 1.68. Asking for the
  // tuned figure alone, as the next line does, leaves the learned part out.
  EXPECT_DOUBLE_EQ(m.coast(0.2, 1.0), 2.0 + 3.2 * -0.1);
  EXPECT_DOUBLE_EQ(m.coast(0.2, 1.0, {.tuned = true}), 2.0);
  EXPECT_DOUBLE_EQ(m.coast(0.2, -1.0), 1.0);  // half the tuned figure, not -1.2
  // The larger of the two sides, 1.68 and 1.0, learned run-on included.
  EXPECT_DOUBLE_EQ(m.coast(0.2), 1.68);
  EXPECT_DOUBLE_EQ(m.run_on(0.2, 1.0), 1.68 / 3.2);

  // Equally near speeds: the one learned first.
  m.set_extra(1.0, {{0.05, 0.7}, {0.2, 0.1}});
  // 0.1 is twice 0.05 and half of 0.2, a tie in ratio though not in plain distance. Swapping the
  // two entries below swaps the answer, so the order of the table matters and must not be lost by
  // sorting.
  EXPECT_EQ(m.extra_for(0.1, 1.0), 0.7);
  m.set_extra(1.0, {{0.2, 0.1}, {0.05, 0.7}});
  EXPECT_EQ(m.extra_for(0.1, 1.0), 0.1);

  // A table held by a reader stays whole while the side is replaced.
  const ExtraRef held = m.extra_table(1.0);
  // Setting a side must put a new table in place rather than change the old one, or the reader's
  // two entries would vanish while it still uses them.
  m.set_extra(1.0, {});
  EXPECT_EQ(held->size(), 2u);
  EXPECT_EQ(m.extra_for(0.1, 1.0), 0.0);
}

// ---------------------------------------------------------------- bias, ends, latency

TEST(AxisModel, BiasPerSideNeedsBothSidedFiguresAsNumbers) {
  struct Case {
    const char* record;
    double pos;
    double neg;
  };
  // The pooled bias applies as it stands on the positive side and with its sign turned on the
  // negative one. The sided figures replace it only when both are real numbers: a missing one, a
  // boolean or even the text "0.2" sends both sides back to the pooled bias.
  for (const Case& c : std::vector<Case>{
           {R"({"bias": 0.05})", 0.05, -0.05},
           {R"({"bias": 0.05, "bias_pos": 0.2})", 0.05, -0.05},  // not a mixture
           {R"({"bias": 0.05, "bias_pos": 0.2, "bias_neg": -0.1})", 0.2, -0.1},
           {R"({"bias": 0.05, "bias_pos": true, "bias_neg": -0.1})", 0.05, -0.05},
           {R"({"bias": 0.05, "bias_pos": "0.2", "bias_neg": -0.1})", 0.05, -0.05},
           {R"({"bias": 0})", 0.0, -0.0},
       }) {
    const Model m("pan", rec(c.record));
    EXPECT_DOUBLE_EQ(m.bias_for(1.0), c.pos) << c.record;
    EXPECT_DOUBLE_EQ(m.bias_for(0.0), c.pos) << c.record;
    EXPECT_DOUBLE_EQ(m.bias_for(-1.0), c.neg) << c.record;
  }
}

TEST(AxisModel, SoftLimitsNeedTwoNumericEnds) {
  const auto limits = Model("slide", rec(R"({"ends": [1.234, 58.9]})")).soft_limits();
  ASSERT_TRUE(limits);
  // Each end is drawn in by 0.4: 1.234 becomes 1.634 and 58.9 becomes 58.5.
  EXPECT_DOUBLE_EQ(limits->low, 1.634);
  EXPECT_DOUBLE_EQ(limits->high, 58.5);
  const auto narrow = Model("slide", rec(R"({"ends": [0.1, 19.9]})")).soft_limits();
  ASSERT_TRUE(narrow);
  EXPECT_DOUBLE_EQ(narrow->low, 0.1 + END_MARGIN);
  EXPECT_DOUBLE_EQ(narrow->high, 19.9 - END_MARGIN);
  for (const char* record : {R"({"ends": [1.0, 2.0, 3.0]})", R"({"ends": [5.0]})", R"({"ends": null})",
                             R"({"ends": "1,2"})", R"({"ends": {"low": 1}})", R"({"ends": ["a", 5]})",
                             R"({"ends": [true, 5]})", R"({})"}) {
    EXPECT_EQ(Model("slide", rec(record)).soft_limits(), std::nullopt) << record;
  }
  // Ends out of order are no slider's: the record is set aside (see the table below).
  EXPECT_EQ(Model("slide", rec(R"({"ends": [20.0, 1.0]})")).soft_limits(), std::nullopt);
}

TEST(AxisModel, ZeroOrEmptyFiguresTakeTheirDefaults) {
  // Zero, empty, null and missing all mean "no figure", so the default applies and nothing is
  // reported.
  for (const char* record : {R"({"latency": 0})", R"({"latency": ""})", R"({"latency": null})", R"({})"}) {
    const Model m("pan", rec(record));
    EXPECT_EQ(m.latency, 0.9) << record;
    EXPECT_EQ(m.record_problem(), "") << record;
  }
  const Model m("tilt", rec(R"({"latency": 0.62, "err_max": 0.07, "logical": "TILT", "tuned": "2024-10-24 15:30:12"})"));
  EXPECT_EQ(m.latency, 0.62);
  EXPECT_EQ(m.err_max, 0.07);
  EXPECT_EQ(m.logical, "TILT");
  EXPECT_FALSE(m.tuned);  // the record's own "tuned" is a time stamp; rates decide
  // Numbers written as text are accepted for these figures, with surrounding spaces or a leading
  // plus sign.
  const Model texts("pan", rec(R"({"latency": " 0.5 ", "bias": "+0.05"})"));
  EXPECT_EQ(texts.latency, 0.5);
  EXPECT_EQ(texts.bias, 0.05);
}

TEST(AxisModel, AnythingButAnObjectIsAnEmptyRecord) {
  // A record of the wrong shape is treated like no record at all and raises no problem, whereas a
  // wrong figure inside an object is named.
  for (const Json& record : {Json(), Json::array({1, 2}), Json(5), Json("pan")}) {
    const Model m("pan", record);
    EXPECT_FALSE(m.tuned);
    EXPECT_EQ(m.record_problem(), "");
  }
}

// A hand-edited store must not keep the axes from being built: the bad part
// takes its default and is named once.
TEST(AxisModel, AMalformedFigureTakesItsDefaultAndIsNamed) {
  struct Case {
    const char* record;
    const char* names;
  };
  // One bad row discards the whole list: in [[0.1, 1.0], 0.2] the good point is lost too and the
  // axis ends up untuned. Several bad figures are joined in one message, in a fixed order.
  for (const Case& c : std::vector<Case>{
           {R"({"rates": [[0.1]]})", "rates"},
           {R"({"rates": [[0.1, 1.0, 2.0]]})", "rates"},
           {R"({"rates": [[0.1, "fast"]]})", "rates"},
           {R"({"rates": [[true, 1.0]]})", "rates"},
           {R"({"rates": [[0.1, 1.0], 0.2]})", "rates"},
           {R"({"rates": "quick"})", "rates"},
           {R"({"rates": {"0.1": 1.0}})", "rates"},
           {R"({"bias": "left"})", "bias"},
           {R"({"bias": true})", "bias"},
           {R"({"latency": [0.5]})", "latency"},
           {R"({"err_max": "big"})", "err_max"},
           {R"({"rates": [[0.1]], "latency": "slow", "err_max": false})", "rates, latency, err_max"},
       }) {
    const Model m("pan", rec(c.record));
    EXPECT_EQ(m.record_problem(),
              std::string("unreadable tuning figures of pan (") + c.names + "): their defaults are used")
        << c.record;
    EXPECT_FALSE(m.tuned) << c.record;
    EXPECT_EQ(m.bias, 0.0) << c.record;
    EXPECT_EQ(m.latency, 0.9) << c.record;
    EXPECT_EQ(m.err_max, 0.0) << c.record;
  }
  // Non-finite numbers are not numbers either.
  Json record = Json::object();
  record["rates"] = Json::array({Json::array({0.1, NaN})});
  record["latency"] = std::numeric_limits<double>::infinity();
  const Model m("pan", record);
  EXPECT_EQ(m.record_problem(), "unreadable tuning figures of pan (rates, latency): their defaults are used");
  EXPECT_EQ(m.latency, 0.9);
}

// A record no tuning can have written is not used at all: the axis runs on its
// nominal figures, whatever else the record holds, and the model says why.
// Each limit is tried at its edge and just beyond it.
TEST(AxisModel, ARecordNoTuningCanWriteIsSetAsideWhole) {
  struct Case {
    const char* sdk;
    const char* record;
    const char* why;  // empty: the record is used
  };
  // The bias limit differs by axis: 10 for pan, 5 for tilt, 1 for the slide. A rate is judged
  // against its speed: pan's nominal rate at 0.01 is 0.17, so 17.0 is exactly 100 times that and
  // still passes. Points with a zero are dropped before the check. Ends need more than the two 0.4
  // margins between them, so 5.0 to 5.8 leaves nothing and 5.81 passes.
  for (const Case& c : std::vector<Case>{
           {"pan", R"({"bias": 1e6})", "its bias 1000000.0 is more than the 10.0° between a tuning's landing tests"},
           {"pan", R"({"bias": -10.0})", ""},
           {"pan", R"({"bias": -10.001})", "its bias -10.001 is more than the 10.0° between a tuning's landing tests"},
           {"pan", R"({"bias": "12"})", "its bias 12.0 is more than the 10.0° between a tuning's landing tests"},
           {"tilt", R"({"bias_pos": 5.5, "bias_neg": 0.1})",
            "its bias_pos 5.5 is more than the 5.0° between a tuning's landing tests"},
           {"slide", R"({"bias_neg": -1.2, "bias_pos": 0.0})",
            "its bias_neg -1.2 is more than the 1.0 cm between a tuning's landing tests"},
           {"slide", R"({"bias": 1.0})", ""},
           {"pan", R"({"rates": [[1, 1e-300]]})", "the rate 1e-300 at speed 1.0 is smaller than any a tuning measures"},
           {"pan", R"({"rates": [[0.003, 0.001]]})", ""},
           {"pan", R"({"rates": [[0.003, 0.0009]]})",
            "the rate 0.0009 at speed 0.003 is smaller than any a tuning measures"},
           {"pan", R"({"rates": [[0.01, 0.2], [0.1, -1.6]]})", "the rate -1.6 at speed 0.1 is below zero"},
           {"pan", R"({"rates": [[0.01, 1e300]]})",
            "the rate 1e+300 at speed 0.01 is more than 100.0 times the axis's top speed"},
           {"pan", R"({"rates": [[0.01, 17.0]]})", ""},
           {"pan", R"({"rates": [[0.01, 17.01]]})",
            "the rate 17.01 at speed 0.01 is more than 100.0 times the axis's top speed"},
           {"pan", R"({"rates": [[0.01, 0], [0, 3]]})", ""},
           {"slide", R"({"ends": [20.0, 1.0]})", "its ends 20.0 and 1.0 are out of order"},
           {"slide", R"({"ends": [5.0, 5.0]})", "its ends 5.0 and 5.0 are out of order"},
           {"slide", R"({"ends": [5.0, 5.8]})", "its ends 5.0 and 5.8 leave no travel between them"},
           {"slide", R"({"ends": [5.0, 5.81]})", ""},
       }) {
    SCOPED_TRACE(c.record);
    Json record = rec(c.record);
    // Two sound figures are added to every record. They survive in an accepted one and must fall
    // back to their defaults in a refused one, which shows that the whole record is dropped and
    // not just the offending figure.
    record["err_max"] = 0.3;
    record["latency"] = 0.25;
    // The free function and the model must reach the same verdict with the same wording, since the
    // model's message quotes the reason.
    const std::optional<std::string> why = tuning_set_aside(c.sdk, record);
    const Model m(c.sdk, record);
    if (std::string(c.why).empty()) {
      EXPECT_EQ(why, std::nullopt);
      EXPECT_EQ(m.record_problem(), "");
      EXPECT_EQ(m.err_max, 0.3);
      continue;
    }
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(m.record_problem(), "the tuning of " + std::string(c.sdk) + " is set aside (" + c.why +
                                      "): the axis runs on its nominal figures until it is tuned again");
    const Model nominal(c.sdk);
    EXPECT_FALSE(m.tuned);
    EXPECT_DOUBLE_EQ(m.rate(0.5), nominal.rate(0.5));
    EXPECT_EQ(m.bias_for(1.0), 0.0);
    EXPECT_EQ(m.bias_for(-1.0), 0.0);
    EXPECT_EQ(m.soft_limits(), std::nullopt);
    EXPECT_EQ(m.err_max, 0.0);
    EXPECT_EQ(m.latency, LATENCY);
  }
  // An unknown axis is refused even with an empty record, while a record that is no object gives
  // no reason to set anything aside.
  EXPECT_THROW((void)tuning_set_aside("focus", Json::object()), KeyError);
  EXPECT_EQ(tuning_set_aside("pan", Json::array({1})), std::nullopt);
}

// ---------------------------------------------------------------- monotone

TEST(Monotone, RaisesEachCarryOnToTheLargestOfAnySlowerSpeed) {
  struct Case {
    const char* pairs;
    SpeedPoints out;
  };
  // Rows are sorted by speed, then by carry-on, and a running maximum starting at zero is applied:
  // 3.2 at 0.2 rises to the 4.2 of the slower 0.1, and -0.2 becomes 0. Rows with a zero or null
  // speed are skipped before their carry-on is read, yet a carry-on of 0 is kept. Any malformed
  // row empties the whole list.
  for (const Case& c : std::vector<Case>{
           {R"([[0.2, 3.2], [0.1, 4.2]])", {{0.1, 4.2}, {0.2, 4.2}}},
           {R"([[0.2, 3.2], [0.1, 4.2], [0, 5]])", {{0.1, 4.2}, {0.2, 4.2}}},
           {R"([[0.1, -0.2], [0.2, 0.5]])", {{0.1, 0.0}, {0.2, 0.5}}},
           {R"([[0.1, 0.3], [0.1, 0.2]])", {{0.1, 0.2}, {0.1, 0.3}}},
           {R"([["0.1", "0.3"], [null, "x"]])", {{0.1, 0.3}}},
           {R"([[0.1, 0]])", {{0.1, 0.0}}},
           {R"([])", {}},
           {R"(null)", {}},
           {R"([[0.1, 0.3], [0.2]])", {}},
           {R"([[0.1, 0.3], [0.2, "far"]])", {}},
           {R"([[0.1, 0.3], [0.2, true]])", {}},
           {R"([[0.1, 0.3], 0.2])", {}},
           {R"({"0.1": 0.3})", {}},
       }) {
    EXPECT_EQ(monotone(rec(c.pairs)), c.out) << c.pairs;
  }
  EXPECT_EQ(monotone(SpeedPoints{{0.2, 3.2}, {0.1, 4.2}, {0.0, 5.0}}), (SpeedPoints{{0.1, 4.2}, {0.2, 4.2}}));
}

TEST(Monotone, AMalformedCarryOnListCountsAsEmpty) {
  const Model m("pan", rec(R"({"coasts": [[0.1]], "coasts_pos": [[0.1, "x"]], "coasts_neg": 3})"));
  EXPECT_TRUE(m.coasts.empty());
  EXPECT_TRUE(m.coasts_side.pos.empty());
  EXPECT_TRUE(m.coasts_side.neg.empty());
  // Unlike bad rates, unreadable carry-on lists are not named; the axis just falls back to 0.8 s
  // of nominal travel, 6.8 at half speed.
  EXPECT_EQ(m.record_problem(), "");
  EXPECT_DOUBLE_EQ(m.coast(0.5), 6.8);
}

// ---------------------------------------------------------------- fit_rate

TEST(FitRate, SlopeOfTheSamplesAfterTheSkip) {
  // The first sample lies before the default skip of 0.5 s and is left out. The others rise by 2.0
  // in 0.8 s, which is 2.5 per second; the sign follows the direction of travel.
  EXPECT_DOUBLE_EQ(*fit_rate({{0.2, 0.0}, {0.6, 1.0}, {1.0, 2.0}, {1.4, 3.0}}), 2.5);
  EXPECT_DOUBLE_EQ(*fit_rate({{0.2, 0.0}, {0.6, -1.0}, {1.0, -2.0}, {1.4, -3.0}}), -2.5);
  // A sample exactly at the skip is used; order does not matter.
  EXPECT_DOUBLE_EQ(*fit_rate({{1.5, 3.0}, {0.5, 1.0}, {1.0, 2.0}}), 2.0);
  // All three samples lie before the default skip, so a rate comes out only because the skip is
  // passed as 0.
  EXPECT_DOUBLE_EQ(*fit_rate({{0.0, 0.0}, {0.1, 1.0}, {0.2, 2.0}}, 0.0), 10.0);
}

TEST(FitRate, NoneWithoutThreeSamplesSpreadInTime) {
  EXPECT_EQ(fit_rate({}), std::nullopt);
  // The skip is applied before counting: here no sample is left, and in the next case only two
  // are. The last case keeps three, but at one instant, where a slope would mean dividing by zero.
  EXPECT_EQ(fit_rate({{0.1, 0.0}, {0.2, 1.0}, {0.4, 2.0}}), std::nullopt);
  EXPECT_EQ(fit_rate({{0.1, 0.0}, {0.6, 1.0}, {1.0, 2.0}}), std::nullopt);
  EXPECT_EQ(fit_rate({{1.0, 0.0}, {1.0, 1.0}, {1.0, 2.0}}), std::nullopt);
}

}  // namespace
}  // namespace pivotta
