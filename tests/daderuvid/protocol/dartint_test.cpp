#include "daderuvid/protocol/dartint.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"

namespace daderuvid {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

template <class F>
std::string argument_error_of(F f) {
  try {
    f();
  } catch (const ArgumentError& e) {
    return e.what();
  }
  return "(no ArgumentError)";
}

TEST(DartInt, Constants) {
  EXPECT_EQ(I64_MIN, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(I64_MAX, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(UINT64_MASK, std::numeric_limits<std::uint64_t>::max());
}

TEST(DartInt, WrappingArithmeticIsTheLow64BitsOfTheExactResult) {
  EXPECT_EQ(i64_bits(0x8000000000000000ULL), I64_MIN);          // 2^63
  EXPECT_EQ(i64(I64_MAX), I64_MAX);
  EXPECT_EQ(i64_sub(I64_MIN, 1), I64_MAX);                      // -2^63 - 1
  EXPECT_EQ(i64_bits(0xFFFFFFFFFFFFFFFFULL), -1);               // 2^64 - 1
  EXPECT_EQ(i64_add(i64_bits(0xFFFFFFFFFFFFFFFFULL), 1), 0);    // 2^64
  EXPECT_EQ(i64_add(i64_bits(0xFFFFFFFFFFFFFFFFULL), 6), 5);    // 2^64 + 5
  EXPECT_EQ(i64_add(I64_MAX, 1), I64_MIN);
  EXPECT_EQ(i64_mul(I64_MAX, 2), -2);
  EXPECT_EQ(i64_mul(0x100000000LL, 0x100000000LL), 0);
  EXPECT_EQ(i64_neg(I64_MIN), I64_MIN);
  EXPECT_EQ(i64_neg(5), -5);
}

TEST(DartInt, ShiftLeft) {
  struct Case {
    std::int64_t value, shift, expected;
  };
  for (const Case& c : {Case{1, 63, I64_MIN}, Case{3, 62, -(std::int64_t{1} << 62)}, Case{-1, 1, -2},
                        Case{0x7FFFFFFF, 32, 0x7FFFFFFF00000000LL}, Case{5, 0, 5}, Case{1, 64, 0},
                        Case{1, 200, 0}, Case{-1, 63, I64_MIN}}) {
    EXPECT_EQ(shl(c.value, c.shift), c.expected) << c.value << " << " << c.shift;
  }
  EXPECT_EQ(static_cast<std::uint64_t>(shl(3, 62)), 0xC000000000000000ULL);
  EXPECT_EQ(argument_error_of([] { shl(5, -1); }), "negative shift: -1");
  EXPECT_EQ(argument_error_of([] { shl(5, I64_MIN); }), "negative shift: -9223372036854775808");
}

TEST(DartInt, UnsignedShiftRight) {
  struct Case {
    std::int64_t value, shift, expected;
  };
  for (const Case& c : {Case{-1, 60, 15}, Case{-1, 1, I64_MAX}, Case{-1, 63, 1}, Case{-16, 2, 0x3FFFFFFFFFFFFFFCLL},
                        Case{256, 4, 16}, Case{-1, 0, -1}, Case{5, 64, 0}, Case{-1, 1000, 0}}) {
    EXPECT_EQ(ushr(c.value, c.shift), c.expected) << c.value << " >>> " << c.shift;
  }
  EXPECT_EQ(argument_error_of([] { ushr(5, -2); }), "negative shift: -2");
}

TEST(DartInt, DivisionNeverFailsOnZero) {
  EXPECT_EQ(dart_div(std::int64_t{1}, std::int64_t{0}), INF);
  EXPECT_EQ(dart_div(std::int64_t{-1}, std::int64_t{0}), -INF);
  EXPECT_EQ(dart_div(std::int64_t{1}, -0.0), -INF);
  EXPECT_EQ(dart_div(std::int64_t{-1}, -0.0), INF);
  EXPECT_EQ(dart_div(1.0, 0.0), INF);
  EXPECT_TRUE(std::isnan(dart_div(std::int64_t{0}, std::int64_t{0})));
  EXPECT_TRUE(std::isnan(dart_div(0.0, -0.0)));
  EXPECT_TRUE(std::isnan(dart_div(-0.0, 0.0)));
  EXPECT_TRUE(std::isnan(dart_div(NaN, std::int64_t{0})));
  EXPECT_TRUE(std::isnan(dart_div(NaN, 2.0)));
  EXPECT_EQ(dart_div(INF, std::int64_t{0}), INF);
  EXPECT_EQ(dart_div(-INF, 0.0), -INF);
  EXPECT_EQ(dart_div(std::int64_t{7}, std::int64_t{2}), 3.5);
  EXPECT_EQ(dart_div(std::int64_t{-7}, std::int64_t{2}), -3.5);
  EXPECT_EQ(dart_div(std::int64_t{1}, std::int64_t{3}), 0.3333333333333333);
  EXPECT_EQ(dart_div((std::int64_t{1} << 53) + 1, std::int64_t{1}), 9007199254740992.0);
  EXPECT_EQ(dart_div(1.0, INF), 0.0);
  EXPECT_EQ(dart_div(7.0, std::int64_t{2}), 3.5);
}

TEST(DartInt, ToSigned) {
  struct Case {
    std::int64_t value, width, expected;
  };
  for (const Case& c : {Case{0xFF, 8, -1}, Case{0x7F, 8, 127}, Case{0x80, 8, -128}, Case{0x8000, 16, -32768},
                        Case{0x1FF, 8, -1}, Case{-1, 8, -1}, Case{1, 1, -1}, Case{0, 1, 0},
                        Case{0xFFFFFFFF, 32, -1}, Case{I64_MIN, 64, I64_MIN}, Case{I64_MAX, 63, -1},
                        Case{0x800000, 24, -8388608}, Case{0x7FFFFF, 24, 8388607}, Case{0x1234, 8, 0x34}}) {
    EXPECT_EQ(to_signed(c.value, c.width), c.expected) << c.value << " width " << c.width;
  }
  EXPECT_EQ(argument_error_of([] { to_signed(1, 0); }), "toSigned width must be 1..64: 0");
  EXPECT_EQ(argument_error_of([] { to_signed(1, 65); }), "toSigned width must be 1..64: 65");
  EXPECT_EQ(argument_error_of([] { to_signed(1, -3); }), "toSigned width must be 1..64: -3");
}

TEST(DartInt, ToIntTruncatesAndSaturates) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  for (const Case& c : {Case{2.9, 2}, Case{-2.9, -2}, Case{-0.5, 0}, Case{-0.0, 0}, Case{1e19, I64_MAX},
                        Case{9.223372036854776e18, I64_MAX}, Case{-1e19, I64_MIN},
                        Case{-9.223372036854776e18, I64_MIN}, Case{9.2233720368547748e18, 9223372036854774784LL},
                        Case{1e300, I64_MAX}, Case{-1e300, I64_MIN}}) {
    EXPECT_EQ(to_int(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(to_int(std::int64_t{-42}), -42);
  EXPECT_EQ(to_int(I64_MIN), I64_MIN);
  EXPECT_EQ(argument_error_of([&] { to_int(NaN); }), "toInt() called on a non-finite number: nan");
  EXPECT_EQ(argument_error_of([&] { to_int(-NaN); }), "toInt() called on a non-finite number: nan");
  EXPECT_EQ(argument_error_of([] { to_int(INF); }), "toInt() called on a non-finite number: inf");
  EXPECT_EQ(argument_error_of([] { to_int(-INF); }), "toInt() called on a non-finite number: -inf");
}

TEST(DartInt, RoundHalfAwayFromZeroOnTheExactFraction) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  for (const Case& c : {Case{2.5, 3}, Case{-2.5, -3}, Case{0.5, 1}, Case{-0.5, -1}, Case{2.4, 2}, Case{-2.6, -3},
                        Case{1.4999999999999998, 1}, Case{0.49999999999999994, 0}, Case{-0.49999999999999994, 0},
                        Case{4503599627370497.0, 4503599627370497LL}, Case{1e19, I64_MAX}, Case{-1e300, I64_MIN},
                        Case{9.223372036854776e18, I64_MAX}, Case{-9.223372036854776e18, I64_MIN},
                        Case{-0.0, 0}}) {
    EXPECT_EQ(dart_round(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(dart_round(std::int64_t{7}), 7);
  EXPECT_EQ(argument_error_of([&] { dart_round(NaN); }), "round() called on a non-finite number: nan");
  EXPECT_EQ(argument_error_of([] { dart_round(INF); }), "round() called on a non-finite number: inf");
  EXPECT_EQ(argument_error_of([] { dart_round(-INF); }), "round() called on a non-finite number: -inf");
}

TEST(DartInt, Abs) {
  EXPECT_EQ(dart_abs(std::int64_t{-5}), 5);
  EXPECT_EQ(dart_abs(I64_MIN), I64_MIN);
  EXPECT_EQ(dart_abs(I64_MAX), I64_MAX);
  const double z = dart_abs(-0.0);
  EXPECT_EQ(z, 0.0);
  EXPECT_FALSE(std::signbit(z));
  EXPECT_EQ(dart_abs(-2.5), 2.5);
  EXPECT_TRUE(std::isnan(dart_abs(NaN)));
  EXPECT_EQ(dart_abs(-INF), INF);
}

}  // namespace
}  // namespace daderuvid
