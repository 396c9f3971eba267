// Tilt-reference maths against values python3 computed once with the plain
// float arithmetic of the folding loop (subtract, then add, whole turns one at
// a time), committed here as exact hexadecimal doubles.

#include "app/core/tilt_ref.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/core/errors.h"

namespace pivotta {
namespace {

// Equal to the last bit, the sign of zero included.
::testing::AssertionResult same_double(double want, double got) {
  // Comparing the bit patterns tells 0.0 from -0.0, which == would call equal, and lets a NaN
  // match a NaN with the same bits.
  if (std::bit_cast<std::uint64_t>(want) == std::bit_cast<std::uint64_t>(got))
    return ::testing::AssertionSuccess();
  // Hexfloat shows every bit of both numbers, so a difference in the last place is visible in the
  // failure text.
  return ::testing::AssertionFailure() << std::hexfloat << "want " << want << ", got " << got;
}

// One angle in degrees and the folded angle expected for it, both written as hexadecimal doubles
// so that no decimal rounding enters the comparison.
struct WrapCase {
  double in;
  double out;
};

TEST(Wrap180, FoldsLikeTheTurnByTurnLoopToTheLastBit) {
  // Both ends of the range stay as they are: 180 and -180 are not turned into each other, while
  // 181 becomes 181 - 360 = -179. Whole turns end on +0.0 even from below, since -360 + 360 is
  // +0.0, but -0.0 needs no turn and so keeps its sign. The neighbours of 180 and -180 check that
  // the limit is compared without any tolerance.
  const WrapCase cases[] = {
      {0x0.0p+0, 0x0.0p+0},                              // 0.0 -> 0.0
      {-0x0.0p+0, -0x0.0p+0},                            // -0.0 -> -0.0
      {0x1.6800000000000p+7, 0x1.6800000000000p+7},      // 180.0 -> 180.0
      {-0x1.6800000000000p+7, -0x1.6800000000000p+7},    // -180.0 -> -180.0
      {0x1.6a00000000000p+7, -0x1.6600000000000p+7},     // 181.0 -> -179.0
      {-0x1.6a00000000000p+7, 0x1.6600000000000p+7},     // -181.0 -> 179.0
      {0x1.7c00000000000p+7, -0x1.5400000000000p+7},     // 190.0 -> -170.0
      {0x1.0e00000000000p+9, 0x1.6800000000000p+7},      // 540.0 -> 180.0
      {-0x1.0e00000000000p+9, -0x1.6800000000000p+7},    // -540.0 -> -180.0
      {0x1.6800000000000p+9, 0x0.0p+0},                  // 720.0 -> 0.0
      {-0x1.6800000000000p+9, 0x0.0p+0},                 // -720.0 -> 0.0
      {0x1.6800000000000p+8, 0x0.0p+0},                  // 360.0 -> 0.0
      {-0x1.6800000000000p+8, 0x0.0p+0},                 // -360.0 -> 0.0
      {0x1.67fffffffffffp+7, 0x1.67fffffffffffp+7},      // 179.99999999999997 -> 179.99999999999997
      {0x1.6800000000001p+7, -0x1.67fffffffffffp+7},     // 180.00000000000003 -> -179.99999999999997
      {-0x1.6800000000001p+7, 0x1.67fffffffffffp+7},     // -180.00000000000003 -> 179.99999999999997
      {0x1.0e0cccccccccdp+9, -0x1.67cccccccccccp+7},     // 540.1 -> -179.89999999999998
      {-0x1.0e0cccccccccdp+9, 0x1.67cccccccccccp+7},     // -540.1 -> 179.89999999999998
      {0x1.3333333333334p-2, 0x1.3333333333334p-2},      // 0.30000000000000004 -> 0.30000000000000004
      {0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997},  // 1e-300 -> 1e-300
      {0x1.67e6666666666p+8, -0x1.999999999a000p-4},     // 359.9 -> -0.10000000000002274
      {-0x1.67e6666666666p+8, 0x1.999999999a000p-4},     // -359.9 -> 0.10000000000002274
      {0x1.2d687e4189375p+20, 0x1.ff90624dd4000p+6},     // 1234567.891 -> 127.89100000006147
      {-0x1.2d687e4189375p+20, -0x1.ff90624dd4000p+6},   // -1234567.891 -> -127.89100000006147
      {0x1.c208000000000p+11, 0x1.0000000000000p-2},     // 3600.25 -> 0.25
      {-0x1.c1f8000000000p+11, 0x1.0000000000000p-2},    // -3599.75 -> 0.25
      {0x1.78c29c0000000p+23, -0x1.4400000000000p+7},    // 12345678.0 -> -162.0
      {-0x1.81cd6e9e1b08ap+16, -0x1.f5ba786c22800p+6},   // -98765.4321 -> -125.43210000000545
      {-0x1.6800000000000p+7, -0x1.6800000000000p+7},    // -180.0 -> -180.0
      {0x1.67fffffffffffp+8, -0x1.0000000000000p-44},    // 359.99999999999994 -> -5.684341886080802e-14
  };
  for (const WrapCase& c : cases) EXPECT_TRUE(same_double(c.out, wrap180(c.in))) << std::hexfloat << c.in;
}

// Covers the inputs where subtracting 360 at a time is no use: values so large that one turn
// hardly changes them, and values that never come into range. The first number below is 45 * 2^60,
// which equals 360 * 2^57, a whole number of turns, so exactly 0.0 is left.
TEST(Wrap180, HugeValuesFoldInsteadOfLoopingAndNonFiniteOnesAreNotANumber) {
  // The loop would run for days on these; the fold is exact, so it still lands
  // on the angle a whole number of turns away.
  EXPECT_TRUE(same_double(0.0, wrap180(std::ldexp(45.0, 60))));
  // This is 2^40 whole turns below -100. The sum is still exact in a double, because the spacing
  // of doubles at that size is 1/16, so the fold has to give back -100 itself.
  EXPECT_TRUE(same_double(-100.0, wrap180(-100.0 - 360.0 * std::ldexp(1.0, 40))));
  // The exact remainder is not pinned here, only that the result lies within half a turn of zero.
  EXPECT_LE(std::fabs(wrap180(1e300)), 180.0);
  for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
    // The check is isnan and not same_double, because a NaN has many bit patterns and only being
    // one matters here.
    EXPECT_TRUE(std::isnan(wrap180(bad))) << bad;
  }
}

// A taught reference as JSON text and the direction expected from it: 1.0 when the raw angle grows
// towards down, -1.0 when it shrinks, none when the points do not settle it.
struct DirCase {
  const char* ref;
  std::optional<double> dir;
};

TEST(TiltDir, TellsWhichWayIsDownOnlyWhenTheTaughtPointsSettleIt) {
  // The offsets from level are folded before they are judged: 350 to 20 is +30, and -3600 to 3590
  // is 7190, which folds to -10. A lowest at least 5 degrees away decides alone. Between 1 and 5
  // degrees it needs a highest at least 5 degrees away on the other side, so -3 with 30 gives -1.0
  // but -3 with 4 gives none. A highest clearly on the same side as the lowest contradicts it, as
  // 20 with 10 does. A highest that is not a number counts as absent.
  const DirCase cases[] = {
      {R"({"level": 10, "lowest": 40})", 1.0},
      {R"({"level": 10, "lowest": -20})", -1.0},
      {R"({"level": 350, "lowest": 20})", 1.0},
      {R"({"level": 0, "lowest": 0.5})", std::nullopt},
      {R"({"level": 0, "lowest": 0.5, "highest": 30})", std::nullopt},
      {R"({"level": 0, "lowest": 1.0})", std::nullopt},
      // a lowest within 1 degree of level is no reference, whatever the highest says
      {R"({"level": 0, "lowest": 0.999, "highest": -30})", std::nullopt},
      {R"({"level": 0, "lowest": 1.0, "highest": -30})", 1.0},
      {R"({"level": 0, "lowest": -1.0, "highest": 30})", -1.0},
      {R"({"level": 0, "lowest": 1.001, "highest": -30})", 1.0},
      {R"({"level": 0, "lowest": -3, "highest": 30})", -1.0},
      {R"({"level": 0, "lowest": -3, "highest": 4})", std::nullopt},
      {R"({"level": 0, "lowest": -3, "highest": -30})", std::nullopt},
      {R"({"level": 0, "lowest": 5.0})", 1.0},
      {R"({"level": 0, "lowest": 20, "highest": 10})", std::nullopt},
      {R"({"level": 0, "lowest": 20, "highest": 0})", 1.0},
      {R"({"level": 0, "lowest": -4.999, "highest": 5.0})", -1.0},
      {R"({"level": 0, "lowest": 4.999, "highest": -5.0})", 1.0},
      {R"({"level": 0, "lowest": 4.999, "highest": -4.999})", std::nullopt},
      {R"({"level": -170.5, "lowest": 175.25})", -1.0},
      {R"({"level": 179, "lowest": -176, "highest": 170})", 1.0},
      {R"({"level": 12.5, "lowest": -70.25, "highest": 80})", -1.0},
      {R"({"level": 0, "lowest": -1.0})", std::nullopt},
      {R"({"level": 0, "lowest": 3, "highest": -200})", std::nullopt},
      {R"({"level": "0", "lowest": 20})", std::nullopt},
      {R"({"lowest": 20})", std::nullopt},
      {R"({"level": 0})", std::nullopt},
      {R"({"level": 0, "lowest": null})", std::nullopt},
      {R"({"level": true, "lowest": 20})", std::nullopt},
      {R"({"level": 0, "lowest": 20, "highest": "up"})", 1.0},
      {R"({"level": 0, "lowest": -20, "highest": null})", -1.0},
      {R"({})", std::nullopt},
      {R"([])", std::nullopt},
      {R"("ref")", std::nullopt},
      {R"(null)", std::nullopt},
      {R"(7)", std::nullopt},
      {R"({"level": 1000000.0, "lowest": 1000030.5})", 1.0},
      {R"({"level": -3600, "lowest": 3590})", -1.0},
  };
  for (const DirCase& c : cases) {
    const Json ref = Json::parse(c.ref);
    // The three functions have to agree on each reference: tilt_ref_ok is true exactly when
    // tilt_dir has a value, and tilt_down_sign gives that value.
    EXPECT_EQ(tilt_dir(ref), c.dir) << c.ref;
    EXPECT_EQ(tilt_ref_ok(ref), c.dir.has_value()) << c.ref;
    // An undecided reference yields 1.0 here, so the sign alone cannot tell a caller whether the
    // reference was usable.
    EXPECT_EQ(tilt_down_sign(ref), c.dir.value_or(1.0)) << c.ref;
  }
}

// These references are built in code because JSON text has no way to write NaN or infinity.
TEST(TiltDir, ANonFiniteReadingDecidesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(tilt_dir({{"level", 0.0}, {"lowest", nan}}), std::nullopt);
  EXPECT_EQ(tilt_dir({{"level", inf}, {"lowest", 20.0}}), std::nullopt);
  // A highest that cannot be folded settles nothing; a lowest far enough still does.
  EXPECT_EQ(tilt_dir({{"level", 0.0}, {"lowest", -20.0}, {"highest", inf}}), -1.0);
  // A lowest of -3 is too close to level to decide alone, and the NaN highest cannot support it,
  // so the direction stays open.
  EXPECT_EQ(tilt_dir({{"level", 0.0}, {"lowest", -3.0}, {"highest", nan}}), std::nullopt);
}

// A reference, a raw head angle in degrees and the exact pitch expected, where looking up is
// positive.
struct PitchCase {
  const char* ref;
  double head_raw;
  double pitch;
};

TEST(PitchOf, MeasuresFromTheTaughtLevelWithUpPositive) {
  // The pitch is the folded distance from level, with its sign turned by the down direction. With
  // level 10 and down at +1, a head at 25 is 15 degrees on the down side, so the pitch is -15;
  // with down at -1 the same head gives +15. At level the negation leaves -0.0, and the bitwise
  // comparison pins that too. The reference with lowest 0.5 settles no direction, so +1 is used
  // and a head at 15 gives -15.
  const PitchCase cases[] = {
      {R"({"level": 10, "lowest": 40})", 0x1.9000000000000p+4, -0x1.e000000000000p+3},          // -15.0
      {R"({"level": 10, "lowest": 40})", 0x1.4000000000000p+3, -0x0.0p+0},                      // -0.0
      {R"({"level": 10, "lowest": 40})", 0x1.7200000000000p+8, -0x0.0p+0},                      // -0.0
      {R"({"level": 10, "lowest": -20})", 0x1.9000000000000p+4, 0x1.e000000000000p+3},          // 15.0
      {R"({"level": 0, "lowest": 0.5})", 0x1.e000000000000p+3, -0x1.e000000000000p+3},          // -15.0
      {R"({"level": 350, "lowest": 20})", 0x1.6000000000000p+2, -0x1.f000000000000p+3},         // -15.5
      {R"({"level": -170.5, "lowest": 175.25})", 0x1.5440000000000p+7, -0x1.3600000000000p+4},  // -19.375
      {R"({"level": 12.5, "lowest": -70.25, "highest": 80})", -0x1.0a66666666666p+5,
       -0x1.6e66666666666p+5},  // -45.8
      {R"({"level": 0, "lowest": -3, "highest": 30})", -0x1.6840000000000p+9, -0x1.0000000000000p-1},  // -0.5
      {R"({"level": 0.1, "lowest": 20})", 0x1.3333333333333p-2,
       -0x1.9999999999999p-3},  // -0.19999999999999998
  };
  for (const PitchCase& c : cases) {
    EXPECT_TRUE(same_double(c.pitch, pitch_of(Json::parse(c.ref), c.head_raw))) << c.ref << " " << c.head_raw;
  }
}

// An undecided direction has a fallback, but a level does not: without a number to measure from,
// pitch_of throws instead of assuming zero. The cases are a missing level, a level given as text,
// and references that are not tables.
TEST(PitchOf, ARefWithoutANumericLevelIsRefused) {
  for (const char* ref : {R"({"lowest": 20})", R"({"level": "10", "lowest": 20})", "[]", "null"}) {
    EXPECT_THROW(pitch_of(Json::parse(ref), 12.0), ValueError) << ref;
  }
}

}  // namespace
}  // namespace pivotta
