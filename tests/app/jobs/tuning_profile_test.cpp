// The tuning profile record: its keys in order, which keys each shape of
// tuning leaves out, rounding, and the rules check_profile holds a record to.

#include "app/jobs/tuning_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

// Sets the four texts that identify a tuning and leaves each measured part at its default. Its
// record still has the keys rates, latency and coasts, with latency null and coasts an empty list.
TuningProfile head_only() {
  TuningProfile p;
  p.sdk = "slide";
  p.logical = "SLIDE";
  p.tuned = "2024-10-24T15:30:05";
  p.firmware = "1.4.2";
  return p;
}

// Several values carry more digits than the record keeps, so that rounding shows: 0.1234 becomes
// 0.123 and 0.0066 becomes 0.007. The record must stay sound, since the broken-rule cases start
// from it and expect no complaint but their own.
TuningProfile full() {
  TuningProfile p = head_only();
  p.ends = std::make_pair(0.1234, 19.8765);
  p.rates = {{0.003, 0.0066}, {0.02, 0.04444}};
  p.latency = 0.53349;
  p.carry = CarryOnLists{{{0.02, 0.01}, {0.1, 0.5}}, {{0.02, 0.012}}};
  // Set by hand to what the two sides give when the larger one counts: 0.012 over 0.01 at speed
  // 0.02, and 0.5 at speed 0.1, which the second side lacks.
  p.coasts = {{0.02, 0.012}, {0.1, 0.5}};
  // Filled by position, in the order of the eight keys bias_pos to step; two numbers swapped here
  // would still compile. The third is the mean size of the first two: (0.0304 + 0.02) / 2 =
  // 0.0252.
  p.landing = LandingFigures{0.0304, -0.02, 0.0252, 0.011, 0.02, 0.0512, 6.12345, 1.0};
  return p;
}

TEST(TuningProfile, AFullRecordHasEveryKeyInTheTablesOrderRounded) {
  const Json r = full().to_json();
  EXPECT_EQ(json_keys(r), (std::vector<std::string>{"sdk", "logical", "tuned", "firmware", "ends", "rates",
                                                   "latency", "coasts_pos", "coasts_neg", "coasts", "bias_pos",
                                                   "bias_neg", "bias", "err_mean", "err_max", "err_raw_max",
                                                   "step_s", "step"}));
  // Comparing the text pins the number format as well as the key order: at most three decimals,
  // and 1.0 keeps its .0 because it stays a float.
  EXPECT_EQ(r.dump(),
            R"({"sdk":"slide","logical":"SLIDE","tuned":"2024-10-24T15:30:05","firmware":"1.4.2",)"
            R"("ends":[0.123,19.877],"rates":[[0.003,0.007],[0.02,0.044]],"latency":0.533,)"
            R"("coasts_pos":[[0.02,0.01],[0.1,0.5]],"coasts_neg":[[0.02,0.012]],"coasts":[[0.02,0.012],[0.1,0.5]],)"
            R"("bias_pos":0.03,"bias_neg":-0.02,"bias":0.025,"err_mean":0.011,"err_max":0.02,)"
            R"("err_raw_max":0.051,"step_s":6.123,"step":1.0})");
  EXPECT_TRUE(check_profile(r).empty());
}

TEST(TuningProfile, EachShapeOfTuningLeavesOutWhatItDidNotMeasureAndStaysSound) {
  const struct {
    const char* what;
    TuningProfile profile;
    std::vector<std::string> keys;
    const char* check_key;
    const char* check_value;
  } cases[] = {
      {"nothing measured", head_only(),
       {"sdk", "logical", "tuned", "firmware", "rates", "latency", "coasts"}, "latency", "null"},
      {"one rate",
       [] {
         TuningProfile p = head_only();
         p.rates = {{0.05, 0.11}};
         return p;
       }(),
       {"sdk", "logical", "tuned", "firmware", "rates", "latency", "coasts"}, "rates", "[[0.05,0.11]]"},
      {"all carry-on bursts failed", head_only(),
       {"sdk", "logical", "tuned", "firmware", "rates", "latency", "coasts"}, "coasts", "[]"},
      {"one direction only",
       [] {
         TuningProfile p = head_only();
         // The optional is set although its second list is empty, so both side keys are written,
         // coasts_neg as []. With the optional unset, neither key appears.
         p.carry = CarryOnLists{{{0.1, 0.3}}, {}};
         p.coasts = {{0.1, 0.3}};
         return p;
       }(),
       {"sdk", "logical", "tuned", "firmware", "rates", "latency", "coasts_pos", "coasts_neg", "coasts"},
       "coasts_neg", "[]"},
      {"no landing error",
       [] {
         TuningProfile p = full();
         p.landing.reset();
         return p;
       }(),
       {"sdk", "logical", "tuned", "firmware", "ends", "rates", "latency", "coasts_pos", "coasts_neg", "coasts"},
       "ends", "[0.123,19.877]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json r = c.profile.to_json();
    EXPECT_EQ(json_keys(r), c.keys);
    EXPECT_EQ(r.at(c.check_key).dump(), c.check_value);
    EXPECT_EQ(check_profile(r), std::vector<std::string>{});
  }
}

// Each case changes one key in a copy of the sound record and compares the whole list of
// complaints, so an unexpected second one fails it too. An empty list means the change is allowed:
// a carry-on of 0.0 passes where -0.01 does not.
TEST(TuningProfile, CheckNamesEveryBrokenRule) {
  const Json sound = full().to_json();
  const struct {
    const char* what;
    const char* key;
    Json value;  // null: the key is removed
    std::vector<std::string> broken;
  } cases[] = {
      {"a speed that was never swept", "rates", Json::parse("[[0.003,0.01],[0.03,0.07]]"),
       {"rates: speed 0.03 is not one of the swept speeds"}},
      {"a carry-on speed not planned", "coasts", Json::parse("[[0.05,0.1]]"),
       {"coasts: speed 0.05 is not one of the carry-on speeds"}},
      {"a negative carry-on", "coasts_neg", Json::parse("[[0.02,-0.01]]"),
       {"coasts_neg: the carry-on at speed 0.02 is below 0.0"}},
      {"no carry-on at all is one", "coasts_neg", Json::parse("[[0.02,0.0]]"), {}},
      {"ends high first", "ends", Json::parse("[19.9,0.1]"), {"set aside: its ends 19.9 and 0.1 are out of order"}},
      {"a landing bias no tuning makes", "bias_pos", Json(2.5),
       {"set aside: its bias_pos 2.5 is more than the 1.0 cm between a tuning's landing tests"}},
      {"ends not a pair", "ends", Json::parse("[0.1]"), {"ends: not a pair of numbers"}},
      {"a pair that is not one", "rates", Json::parse("[[0.003]]"),
       {"rates: entry 1 is not a [speed, value] pair"}},
      {"one landing key gone", "step_s", Json(), {"landing figures: step_s missing"}},
      {"one carry-on side gone", "coasts_neg", Json(), {"coasts_pos and coasts_neg: one without the other"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json r = sound;
    if (c.value.is_null()) {
      r.erase(c.key);
    } else {
      r[c.key] = c.value;
    }
    EXPECT_EQ(check_profile(r), c.broken);
  }

  // The table above uses null to mean removal, so null values are tested here. latency stays null
  // while bias becomes null as well, and the one complaint is about bias.
  Json nulls = sound;
  nulls["latency"] = nullptr;
  EXPECT_TRUE(check_profile(nulls).empty()) << "latency alone may be null";
  nulls["bias"] = nullptr;
  EXPECT_EQ(check_profile(nulls), std::vector<std::string>{"bias: null"});
  EXPECT_EQ(check_profile(Json::array()), std::vector<std::string>{"the record is not an object"});
}

TEST(TuningProfile, ATiltTuningNeverHoldsTheFastSpeeds) {
  TuningProfile p = head_only();
  p.sdk = "pan";
  p.logical = "TILT";
  p.rates = {{0.2, 3.4}, {0.4, 6.8}, {0.6, 10.2}};
  p.carry = CarryOnLists{{{0.2, 0.5}, {0.4, 1.1}}, {}};
  p.coasts = {{0.2, 0.5}, {0.4, 1.1}};
  EXPECT_EQ(check_profile(p.to_json()),
            (std::vector<std::string>{"rates: speed 0.4 is not one of the swept speeds of a TILT tuning",
                                      "rates: speed 0.6 is not one of the swept speeds of a TILT tuning",
                                      "coasts_pos: speed 0.4 is not one of the carry-on speeds of a TILT tuning",
                                      "coasts: speed 0.4 is not one of the carry-on speeds of a TILT tuning"}));
  p.logical = "PAN";
  EXPECT_TRUE(check_profile(p.to_json()).empty());
}

}  // namespace
}  // namespace pivotta::testing
