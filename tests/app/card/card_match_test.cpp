// The clock-offset matching: the two worked examples to the digit, a table of
// the cases that decide its rules (tolerances, missing shots and extra photos,
// ties, bursts, equal shots, a clock set back, a refinement that pairs fewer
// or as many), and card-like runs and small random lists against a reference
// model (tests/data/app/card/make_cases.py).

#include "tests/support/source_paths.h"
#include "app/card/card_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta {
namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
using Times = std::vector<double>;

CardMatch match(const Times& shots, const Times& photos) {
  return card_match(std::span<const double>(shots), std::span<const double>(photos));
}

TEST(CardMatch, TheWorkedExampleOnASubSecondClock) {
  const CardMatch m = match({1000.00, 1003.00, 1006.00}, {4600.31, 4603.29, 4606.33});
  EXPECT_EQ(m.pairs, (Pairs{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_TRUE(m.missing.empty());
  EXPECT_EQ(m.offset, 4600.31 - 1000.00);  // the median difference, 3600.3100000000004
  EXPECT_EQ(m.tol, 0.45 * 3.0);
  EXPECT_EQ(m.tol, 1.35);
}

TEST(CardMatch, TheWorkedExampleOnAWholeSecondClock) {
  const CardMatch m = match({1000.00, 1003.00, 1006.00}, {4600.0, 4603.0, 4606.0});
  EXPECT_EQ(m.pairs, (Pairs{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(m.offset, 3600.5);
  EXPECT_EQ(m.tol, 1.4);
}

struct MatchCase {
  const char* name;
  Times shots;
  Times photos;
  Pairs pairs;
  std::vector<std::size_t> missing;
  std::optional<double> offset;
  double tol;
  // Another offset that pairs as many shots with other photos about as well,
  // and the pairs it makes.
  std::optional<double> rival = std::nullopt;
  Pairs rival_pairs = {};
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, PairsShotsWithPhotos) {
  const MatchCase& c = GetParam();
  const CardMatch m = match(c.shots, c.photos);
  EXPECT_EQ(m.pairs, c.pairs);
  EXPECT_EQ(m.missing, c.missing);
  EXPECT_EQ(m.offset, c.offset);
  EXPECT_EQ(m.tol, c.tol);
  EXPECT_EQ(m.rival, c.rival);
  EXPECT_EQ(m.rival_pairs, c.rival_pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MatchTest,
    ::testing::Values(
        MatchCase{"NoShots", {}, {5000.0}, {}, {}, std::nullopt, 0.0},
        MatchCase{"NoPhotos", {1.0, 2.0}, {}, {}, {0, 1}, std::nullopt, 0.0},
        MatchCase{"OneShotOnePhoto", {1000.0}, {5000.37}, {{0, 0}}, {}, 5000.37 - 1000.0, 2.0},
        MatchCase{"OneShotOnAWholeSecondClock", {1000.0}, {5000.0}, {{0, 0}}, {}, 4000.5, 2.0},
        MatchCase{"OneSecondApart", {1000.0, 1001.0}, {2000.1, 2001.1}, {{0, 0}, {1, 1}}, {}, 2000.1 - 1000.0, 0.45},
        MatchCase{"OneSecondApartWholeSeconds", {1000.0, 1001.0}, {2000.0, 2001.0}, {{0, 0}, {1, 1}}, {}, 1000.5,
                  1.4},
        MatchCase{"HalfASecondApart", {1000.0, 1000.5}, {2000.1, 2000.6}, {{0, 0}, {1, 1}}, {}, 2000.1 - 1000.0,
                  0.4},
        MatchCase{"FiveSecondsApart", {1000.0, 1005.0}, {2000.1, 2005.1}, {{0, 0}, {1, 1}}, {}, 2000.1 - 1000.0,
                  2.0},
        MatchCase{"APhotoNotOnTheCard", {0.0, 3.0, 6.0, 9.0}, {4000.1, 4003.1, 4009.1}, {{0, 0}, {1, 1}, {3, 2}},
                  {2}, 4000.1, 1.35},
        MatchCase{"APhotoNoShotFired", {0.0, 3.0, 6.0}, {4000.2, 4001.5, 4003.2, 4006.2}, {{0, 0}, {1, 2}, {2, 3}},
                  {}, 4000.2, 1.35},
        MatchCase{"EqualDistancesTakeTheEarlierPhoto", {1000.0, 1010.0, 1020.0}, {5000.0, 5009.75, 5010.25, 5020.0},
                  {{0, 0}, {1, 1}, {2, 3}}, {}, 4000.0, 2.0},
        MatchCase{"ABurstInOneSecond", {1000.0, 1000.3, 1000.6}, {5000.0, 5000.0, 5000.0},
                  {{0, 0}, {1, 1}, {2, 2}}, {}, 4000.2, 1.4},
        MatchCase{"TwoEqualShotsOnePhoto", {1000.0, 1000.0}, {5000.3}, {{0, 0}}, {1}, 5000.3 - 1000.0, 2.0},
        MatchCase{"TheClockSetBack", {1000.0, 1010.0, 1005.0, 1020.0}, {5000.0, 5005.0, 5010.0, 5020.0},
                  {{0, 0}, {1, 2}, {3, 3}}, {2}, 4000.5, 2.0},
        MatchCase{"ARefinementPairingFewerIsDropped", {1.1, 4.1, 6.5, 7.0}, {106.29, 112.19, 112.28, 114.37},
                  {{0, 0}, {2, 1}, {3, 2}}, {1}, 105.3, 0.4},
        MatchCase{"ARefinementPairingAsManyIsKeptWithItsLargerError", {8.9, 8.9, 9.5, 11.3},
                  {100.44, 106.98, 113.83, 114.15}, {{0, 2}, {1, 3}}, {2, 3}, 113.83 - 8.9, 0.4},
        // Every photo pairs as well as the next: the offset is a guess, and said to
        // be one (the other refined as the chosen one is).
        MatchCase{"PhotosOfAnotherDayStillPairOne", {0.0, 1.0}, {50.0, 60.0, 70.0}, {{0, 0}}, {1}, 50.5, 1.4, 60.5,
                  {{0, 1}}},
        // A test photo 40 s before the one shot of a session: either matches it.
        MatchCase{"ATestPhotoBeforeAOneShotSession", {1000.0}, {4560.0, 4600.0}, {{0, 0}}, {}, 3560.5, 2.0, 3600.5,
                  {{0, 1}}},
        MatchCase{"TwoSessionsOnTheCard", {0.0, 10.0}, {100.2, 110.2, 300.2, 310.2}, {{0, 0}, {1, 1}}, {}, 100.2, 2.0,
                  300.2, {{0, 2}, {1, 3}}},
        // Another session's photo pairs one shot only: fewer than the chosen offset's.
        MatchCase{"AStrayPhotoFarOffPairsFewer", {0.0, 10.0}, {60.3, 100.2, 110.2}, {{0, 1}, {1, 2}}, {}, 100.2, 2.0},
        // Two candidates a tolerance apart or less are one offset, whatever photo they take.
        MatchCase{"NeighbouringCandidatesAreOneOffset", {1000.0, 1010.0}, {5000.0, 5009.6, 5010.3}, {{0, 0}, {1, 2}},
                  {}, 5010.3 - 1010.0, 2.0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Another offset is judged on the terms the choice itself was made on: both
// errors before the refinement. On a camera clock of whole seconds every
// candidate carries about half a second per pair and the refined choice about
// none, so a rival weighed against the refined error was never said: a part
// card (the photos of shots 1-3 of 6) went in as shots 4-6, and a camera that
// missed the last frame had every photo placed one stop early, both without a
// word, while the same cards with fractions of a second warned.
TEST(CardMatch, ARivalIsSaidOnAWholeSecondClockAsOnOneWithFractions) {
  struct Case {
    const char* name;
    std::vector<std::size_t> taken;  // the shots of six, 3 s apart, whose photo is on the card
    bool truth_either_way;           // only two offsets pair as many: the true one and its shift
  };
  const Case cases[] = {
      {"a part card: the photos of shots 1-3", {0, 1, 2}, false},
      {"the last frame missed", {0, 1, 2, 3, 4}, true},
      {"the first frame missed", {1, 2, 3, 4, 5}, true},
  };
  for (const Case& c : cases) {
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", whole seconds" : ", fractions"));
      Times shots;
      for (int i = 0; i < 6; ++i) shots.push_back(1000.0 + 3.0 * i);
      Times photos;
      Pairs truth;
      for (const std::size_t s : c.taken) {
        truth.emplace_back(s, photos.size());
        photos.push_back(shots[s] + 4000.0 + (whole ? 0.0 : 0.31));
      }
      const CardMatch m = match(shots, photos);
      ASSERT_EQ(m.pairs.size(), c.taken.size());
      ASSERT_TRUE(m.rival.has_value()) << "offset " << *m.offset;
      EXPECT_GT(std::abs(*m.rival - *m.offset), m.tol);
      EXPECT_EQ(m.rival_pairs.size(), m.pairs.size());
      EXPECT_NE(m.rival_pairs, m.pairs);
      if (c.truth_either_way) {
        EXPECT_TRUE(m.pairs == truth || m.rival_pairs == truth);
      }
    }
  }
}

// Shots 3 +- 0.2 s apart, twelve of them, the camera's first or last frame
// missed, on both clocks: whenever the photos are not paired with their own
// shots, another offset is said, and it pairs them so.
TEST(CardMatch, AShiftedMatchIsNeverSilent) {
  std::mt19937_64 rng(23105);
  const auto unit = [&rng] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
  int shifted = 0;
  for (int seed = 0; seed < 20; ++seed) {
    Times shots{1715947000.0 + unit()};
    for (int i = 1; i < 12; ++i) shots.push_back(shots.back() + 2.8 + 0.4 * unit());
    const double offset = 37.0 + unit();
    for (const bool first : {true, false}) {
      for (const bool whole : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << (first ? ", first" : ", last") << " frame missed"
                                          << (whole ? ", whole seconds" : ", fractions"));
        Times photos;
        Pairs truth;
        for (std::size_t s = first ? 1 : 0; s < (first ? 12 : 11); ++s) {
          const double t = shots[s] + offset;
          truth.emplace_back(s, photos.size());
          photos.push_back(whole ? std::floor(t) : std::round(t * 100.0) / 100.0);
        }
        const CardMatch m = match(shots, photos);
        if (m.pairs == truth) continue;
        ++shifted;
        ASSERT_TRUE(m.rival.has_value()) << "offset " << *m.offset << ::testing::PrintToString(m.pairs);
        EXPECT_EQ(m.rival_pairs, truth);
      }
    }
  }
  EXPECT_GT(shifted, 0) << "no case tried the warning";
}

TEST(CardMatch, TheRecordsOverloadMatchesOnTheirTimes) {
  const std::vector<CardShot> shots = {{"a", 1000.0}, {"b", 1003.0}};
  const std::vector<CardGroup> groups = {{4600.31, "exif", {"x.jpg"}}, {4603.29, "exif", {"y.jpg"}}};
  EXPECT_EQ(card_match(shots, groups), match({1000.0, 1003.0}, {4600.31, 4603.29}));
}

TEST(CardMatch, AgreesWithTheReferenceModel) {
  const auto path = std::filesystem::path(::pivotta::testing::test_data_dir()) / "app" / "card" / "match_cases.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  const Json cases = Json::parse(in);
  ASSERT_GT(cases.size(), 100U);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Json& c = cases[i];
    const CardMatch m = match(c.at("shots").get<Times>(), c.at("photos").get<Times>());
    Pairs pairs;
    for (const Json& p : c.at("pairs")) pairs.emplace_back(p[0].get<std::size_t>(), p[1].get<std::size_t>());
    EXPECT_EQ(m.pairs, pairs) << "case " << i;
    EXPECT_EQ(m.missing, c.at("missing").get<std::vector<std::size_t>>()) << "case " << i;
    EXPECT_EQ(m.offset, c.at("offset").is_null() ? std::nullopt : std::optional<double>(c.at("offset").get<double>()))
        << "case " << i;
    EXPECT_EQ(m.tol, c.at("tol").get<double>()) << "case " << i;
  }
}

}  // namespace
}  // namespace pivotta
