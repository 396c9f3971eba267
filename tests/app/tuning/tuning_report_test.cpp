// describe_tuning: one row per kind of record, each with the lines it must give.
#include "app/tuning/tuning_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pivotta {
namespace {

using Lines = std::vector<std::string>;

// A reference where the head angle grows as the camera looks down, and one where it falls.
const Json kDownGrows = {{"level", 0.0}, {"lowest", 30.0}};
// The lowest point lies 30 below level here, so moving + raises the camera: coasts_pos is labelled
// up and coasts_neg down, the reverse of kDownGrows.
const Json kDownFalls = {{"level", 0.0}, {"lowest", -30.0}};

// Gives the keys behind the landing line and the steady error line, with only the biases left to
// the caller. A bias is signed along the axis, not along the move: 0.1 is past the target when
// moving + but short of it when moving -, and -0.05 is short when moving + but past when moving -.
// The 2.6 in step_s is rounded to whole seconds, so the expected lines read "about 3 s".
Json landing(double bias_pos, double bias_neg) {
  return {{"bias_pos", bias_pos}, {"bias_neg", bias_neg}, {"err_mean", 0.02}, {"err_max", 0.05},
          {"err_raw_max", 0.4},   {"step_s", 2.6},        {"step", 10.0}};
}

// The first record is taken by value, so the caller's copy stays as it was. Keys of b replace
// equal keys of a; the tilt case uses this to add coasts to a landing record.
Json with(Json a, const Json& b) {
  a.update(b);
  return a;
}

// One record and the report it must give. The name becomes part of the test's name, so it has to
// be unique and hold only letters, digits and underscores. The logical axis picks the unit (cm for
// SLIDE, degrees for the others) and whether ref counts: PAN gets + and - labels even with a
// reference that would give TILT down and up.
struct ReportCase {
  std::string name;
  std::string logical;
  Json record;
  Json ref;
  Lines want;  // every line, header and empty tail included
};

class DescribeTuning : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DescribeTuning, GivesTheLines) {
  const ReportCase& c = GetParam();
  // The whole list is compared, so a line too many, a missing one or a changed order fails as
  // surely as a wrong word. The head's name is fixed because kHead repeats it in every expected
  // header.
  EXPECT_EQ(describe_tuning("Pan head 0A01", c.logical, c.record, c.ref), c.want);
}

const std::string kHead = "  --  Pan head 0A01";
// The 0.40 is err_raw_max from landing(), so this tail fits only records built there; the SLIDE
// case has 0.6 in cm and spells out its own.
const std::string kBefore = " (before that, the test moves landed within +/-0.40°).";

// Lines depend on which keys are usable, so most cases leave out all but a few. An err_max of 0
// still gives a landing line, while a null latency counts as absent. Coasts per direction are used
// only if both lists have entries; with one empty, the combined list gives 0.05-0.30. A tilt
// reference whose lowest is just 0.5 from level is not used, and the labels fall back to + and -.
// In the hand-edited record the bad rate entries are skipped one by one, leaving {0.4, 2.0} as
// both slowest and fastest, while a text err_max drops the whole landing line.
INSTANTIATE_TEST_SUITE_P(
    Records, DescribeTuning,
    ::testing::Values(
        ReportCase{"NoMeasuredKeys", "PAN", Json{{"sdk", "pan"}, {"tuned", "2026-12-16T20:26:00"}}, Json(),
                   {"PAN" + kHead, ""}},
        ReportCase{"NotAMap", "PAN", Json::array({1, 2}), Json(), {"PAN" + kHead, ""}},
        ReportCase{"SlideUnitsAndTravel", "SLIDE",
                   Json{{"err_max", 0.3}, {"err_mean", 0.1}, {"step_s", 3.2}, {"step", 2.0},
                        {"bias_pos", 0.05}, {"bias_neg", 0.0}, {"err_raw_max", 0.6},
                        {"rates", {{0.003, 0.007}, {0.6, 1.3}}},
                        {"coasts_pos", {{0.02, 0.01}, {0.4, 0.2}}}, {"coasts_neg", {{0.02, 0.02}, {0.4, 0.3}}},
                        {"ends", {-1.25, 78.5}}},
                   Json(),
                   {"SLIDE" + kHead,
                    "  Lands on a position within +/-0.30cm (typically 0.10cm), about 3 s per precise move of 2.0cm.",
                    "  Steady landing error learned, moving + / -: 0.05cm past / none; every precise move now allows "
                    "for it (before that, the test moves landed within +/-0.60cm).",
                    "  Speed: 0.01cm/s at 0.3% up to 1.30cm/s at 60% joystick.",
                    "  Carries on after a stop: moving + 0.01-0.20cm, moving - 0.02-0.30cm (now allowed for on every "
                    "move).",
                    "  Travel -1.25 to 78.50 cm; moves now stop 0.4 cm short of each end.", ""}},
        ReportCase{"ErrMaxZeroStillLandsAndTurnAdvice", "TURN",
                   Json{{"err_max", 0.0}, {"err_mean", 0.0}, {"step_s", 0.4}, {"step", 10.0},
                        {"bias_pos", 0.0}, {"bias_neg", 0.0}, {"err_raw_max", 0.0}},
                   Json(),
                   {"TURN" + kHead,
                    "  Lands on a position within +/-0.00° (typically 0.00°), about 0 s per precise move of 10.0°.",
                    "  For photogrammetry use Precise; Fast suits spin animations (the real angle of every photo is "
                    "recorded either way).",
                    ""}},
        ReportCase{"BiasPlusOnly", "PAN", landing(0.12, 0.0), Json(),
                   {"PAN" + kHead,
                    "  Lands on a position within +/-0.05° (typically 0.02°), about 3 s per precise move of 10.0°.",
                    "  Steady landing error learned, moving + / -: 0.12° past / none; every precise move now allows "
                    "for it" + kBefore,
                    ""}},
        ReportCase{"NegativeBiasesEitherSide", "PAN", landing(-0.05, -0.05), Json(),
                   {"PAN" + kHead,
                    "  Lands on a position within +/-0.05° (typically 0.02°), about 3 s per precise move of 10.0°.",
                    "  Steady landing error learned, moving + / -: 0.05° short / 0.05° past; every precise move now "
                    "allows for it" + kBefore,
                    ""}},
        ReportCase{"TiltDownGrows", "TILT", with(landing(0.1, 0.1), Json{{"coasts_pos", {{0.1, 0.1}}}, {"coasts_neg", {{0.1, 0.2}}}}),
                   kDownGrows,
                   {"TILT" + kHead,
                    "  Lands on a position within +/-0.05° (typically 0.02°), about 3 s per precise move of 10.0°.",
                    "  Steady landing error learned, moving down / up: 0.10° past / 0.10° short; every precise move "
                    "now allows for it" + kBefore,
                    "  Carries on after a stop: moving down 0.10-0.10°, moving up 0.20-0.20° (now allowed for on every "
                    "move).",
                    ""}},
        ReportCase{"TiltDownFalls", "TILT", Json{{"coasts_pos", {{0.1, 0.1}}}, {"coasts_neg", {{0.1, 0.2}}}},
                   kDownFalls,
                   {"TILT" + kHead,
                    "  Carries on after a stop: moving up 0.10-0.10°, moving down 0.20-0.20° (now allowed for on every "
                    "move).",
                    ""}},
        ReportCase{"TiltWithoutUsableReference", "TILT",
                   Json{{"coasts_pos", {{0.1, 0.1}}}, {"coasts_neg", {{0.1, 0.2}}}},
                   Json{{"level", 0.0}, {"lowest", 0.5}},
                   {"TILT" + kHead,
                    "  Carries on after a stop: moving + 0.10-0.10°, moving - 0.20-0.20° (now allowed for on every "
                    "move).",
                    ""}},
        ReportCase{"PanIgnoresReference", "PAN", Json{{"coasts_pos", {{0.1, 0.1}}}, {"coasts_neg", {{0.1, 0.2}}}},
                   kDownGrows,
                   {"PAN" + kHead,
                    "  Carries on after a stop: moving + 0.10-0.10°, moving - 0.20-0.20° (now allowed for on every "
                    "move).",
                    ""}},
        ReportCase{"OneRatePair", "PAN", Json{{"rates", {{0.05, 0.8}}}}, Json(),
                   {"PAN" + kHead, "  Speed: 0.80°/s at 5% up to 0.80°/s at 5% joystick.", ""}},
        ReportCase{"PctAtTheBoundary", "PAN", Json{{"rates", {{0.0099, 0.1}, {0.01, 0.2}}}}, Json(),
                   {"PAN" + kHead, "  Speed: 0.10°/s at 1.0% up to 0.20°/s at 1% joystick.", ""}},
        ReportCase{"LatencyZero", "PAN", Json{{"latency", 0.0}}, Json(),
                   {"PAN" + kHead, "  Starts moving about 0.0 s after a command.", ""}},
        ReportCase{"LatencyNullIsAbsent", "PAN", Json{{"latency", nullptr}}, Json(), {"PAN" + kHead, ""}},
        ReportCase{"OneDirectionEmptyGivesTheCombinedLine", "PAN",
                   Json{{"coasts_pos", {{0.1, 0.3}}}, {"coasts_neg", Json::array()},
                        {"coasts", {{0.02, 0.05}, {0.1, 0.3}}}},
                   Json(),
                   {"PAN" + kHead, "  Carries on 0.05-0.30° after a stop (now allowed for on every move).", ""}},
        ReportCase{"HandEditedValuesOfTheWrongKind", "PAN",
                   Json{{"err_max", "0.05"}, {"err_mean", 0.02}, {"step_s", 2.0}, {"step", 10.0},
                        {"latency", "soon"}, {"rates", {{0.1, "fast"}, {0.2}, 7, {0.4, 2.0}}},
                        {"coasts", "none"}, {"ends", {1.0}}},
                   Json(),
                   {"PAN" + kHead, "  Speed: 2.00°/s at 40% up to 2.00°/s at 40% joystick.", ""}}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// With neither direction biased there is nothing to allow for, so the steady error line goes,
// although err_raw_max is still 0.4. One nonzero bias is enough to bring it back, as the
// BiasPlusOnly case shows, with "none" for the other direction.
TEST(DescribeTuning, BothBiasesZeroGiveNoSteadyLine) {
  Lines lines = describe_tuning("Head", "PAN", landing(0.0, 0.0), Json());
  // Header, landing line and empty tail. It has to be an ASSERT, since the next line indexes into
  // the list.
  ASSERT_EQ(lines.size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this checks the line's
  // beginning and leaves its numbers to the table above.
  EXPECT_EQ(lines[1].rfind("  Lands on a position", 0), 0u);
}

// The choice of decimals is made on the fraction before rounding: 0.0099 is below 0.01, keeps one
// decimal and rounds up to "1.0%", while 0.01 itself already gives "1%". Without the decimal,
// 0.003 would read as 0%.
TEST(TuningPct, OneDecimalBelowOnePercent) {
  EXPECT_EQ(detail::tuning_pct(0.003), "0.3%");
  EXPECT_EQ(detail::tuning_pct(0.0099), "1.0%");
  EXPECT_EQ(detail::tuning_pct(0.01), "1%");
  EXPECT_EQ(detail::tuning_pct(0.2), "20%");
}

}  // namespace
}  // namespace pivotta
