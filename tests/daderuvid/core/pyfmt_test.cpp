/*
 * Compares the pyfmt helpers, which give numbers and text the form and arithmetic of Python, with
 * tables of fixed expected results. Most tests loop over such a table and print the offending
 * input on failure; one instead feeds generated bit patterns through repr and reads them back.
 * Results that are doubles go through expect_same_double, because ordinary equality would miss a
 * wrong zero sign and reject a correct NaN. Inputs without a representable answer, such as a zero
 * divisor or a negative precision, must raise ArgumentError. The last test checks that error
 * objects quote their fields in the same literal style.
 */
#include "daderuvid/pyfmt.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/failures.h"

// Expected texts and numbers were produced by python3 (repr, '%.*g' %, f"{x:.{n}f}", round, %, //).

namespace daderuvid {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Copies the bytes instead of casting the pointer, since reading a double through an integer
// pointer is undefined behaviour.
std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Same double, telling -0.0 from 0.0 and matching any NaN.
void expect_same_double(double got, double want, const std::string& context) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << context << " gave " << pyfmt::repr(got);
  } else {
    // Compares bits because -0.0 == 0.0 holds for doubles, which would hide a lost sign.
    EXPECT_EQ(bits_of(got), bits_of(want))
        << context << " gave " << pyfmt::repr(got) << ", want " << pyfmt::repr(want);
  }
}

struct DoubleText {
  double value;
  const char* text;
};

TEST(PyfmtReprDouble, ShortestDigitsWithPythonNotation) {
  // The notation changes at two borders: 0.0001 and 9999999999999998.0 are written out, while
  // 1e-05 and 1e+16 take an exponent of at least two digits. A written-out whole number keeps its
  // ".0", so it still reads as a float.
  const std::vector<DoubleText> cases = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1e16, "1e+16"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {-1e-7, "-1e-07"},
      {100000.0, "100000.0"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {1e22, "1e+22"},
      {1.5e300, "1.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1.5e-323, "1.5e-323"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.5, "-1.5"},
      {0.125, "0.125"},
      {2.675, "2.675"},
      {1.0 / 3, "0.3333333333333333"},
      {12345.678, "12345.678"},
      {NaN, "nan"},
      {-NaN, "nan"},
      {INF, "inf"},
      {-INF, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pyfmt::repr(c.value), c.text);
  }
}

TEST(PyfmtReprDouble, ReadsBackAsTheSameDouble) {
  // A spread of bit patterns over every exponent, subnormals included.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step; the unsigned product wraps modulo 2^64 by definition. The fixed
    // start value makes each run test the same numbers, so a failure can be repeated.
    state = state * 6364136223846793005u + 1442695040888963407u;
    double value = 0;
    std::memcpy(&value, &state, sizeof value);
    // Patterns with all exponent bits set are infinities or NaNs, which have no digits to read
    // back.
    if (!std::isfinite(value)) {
      continue;
    }
    const std::string text = pyfmt::repr(value);
    double back = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc{}) << text;
    // from_chars stops quietly at the first character it cannot use, so the end must be checked
    // too, or trailing rubbish would pass.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    ASSERT_EQ(bits_of(back), bits_of(value)) << text;
  }
}

TEST(PyfmtReprText, QuotesAndEscapesLikeAPythonLiteral) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", R"("it's")"},
      {"say \"hi\"", R"('say "hi"')"},
      {"both ' and \"", R"('both \' and "')"},
      {"back\\slash", R"('back\\slash')"},
      {"a\nb\rc\td", R"('a\nb\rc\td')"},
      {std::string("\x00\x01\x1f", 3), R"('\x00\x01\x1f')"},
      {"\x7f", R"('\x7f')"},
      {"\xc2\x85", R"('\x85')"},        // C1 control
      {"\xc2\xa0", R"('\xa0')"},        // no-break space
      {"\xc2\xad", R"('\xad')"},        // soft hyphen
      {"\xcd\xb8", R"('\u0378')"},      // unassigned
      {"\xe2\x80\xa8", R"('\u2028')"},  // line separator
      {"\xe2\x80\x8b", R"('\u200b')"},  // zero width space
      {"\xef\xbb\xbf", R"('\ufeff')"},  // byte order mark
      {"\xee\x80\x80", R"('\ue000')"},  // private use
      {"\xf3\xa0\x80\x81", R"('\U000e0001')"},
      {"\xf4\x8f\xbf\xbf", R"('\U0010ffff')"},
      {"é", "'é'"},
      {"日本", "'日本'"},
      {"😀", "'😀'"},
      {"🧿", "'🧿'"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(pyfmt::repr(text), want) << want;
  }
}

TEST(PyfmtReprText, InvalidUtf8BytesAreEscapedOneByOne) {
  // Python text cannot hold these; each offending byte is shown as \xNN.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xff", R"('\xff')"},
      {"a\xc3", R"('a\xc3')"},  // cut two-byte sequence
      {"\xe6\x97"
       "x",
       R"('\xe6\x97x')"},                             // cut three-byte sequence
      {"\xed\xa0\x80", R"('\xed\xa0\x80')"},          // encoded surrogate
      {"\xc0\xaf", R"('\xc0\xaf')"},                  // overlong
      {"\xf4\x90\x80\x80", R"('\xf4\x90\x80\x80')"},  // above U+10FFFF
      {"\xf0\x9f\x98", R"('\xf0\x9f\x98')"},          // cut at the end
      {"\x80"
       "é",
       R"('\x80é')"},  // stray continuation byte
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(pyfmt::repr(text), want) << want;
  }
}

TEST(PyfmtReprScalars, IntegersAndBooleans) {
  EXPECT_EQ(pyfmt::repr(std::int64_t{0}), "0");
  EXPECT_EQ(pyfmt::repr(-42), "-42");
  // The lowest value has no positive counterpart in 64 bits, so it cannot be printed by negating
  // it first.
  EXPECT_EQ(pyfmt::repr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(pyfmt::repr(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  // A bool converts silently to an integer in C++, so this guards against true coming out as "1".
  EXPECT_EQ(pyfmt::repr(true), "True");
  EXPECT_EQ(pyfmt::repr(false), "False");
  EXPECT_STREQ(pyfmt::boolean(false), "False");
  EXPECT_STREQ(pyfmt::NONE, "None");
}

// Shared by three tests: precision counts significant digits for g, but digits after the point for
// fixed and fixed_signed.
struct Formatted {
  double value;
  int precision;
  const char* text;
};

TEST(PyfmtG, MatchesPrintfG) {
  // The exponent form is used when the decimal exponent is below -4 or not below the precision:
  // 100.0 at precision 1 has exponent 2 and gives 1e+02, while 100000.0 at 6 has exponent 5 and
  // stays plain. Precision 0 counts as 1, so 2.5 gives 2. Trailing zeros are dropped, and a NaN
  // loses its sign.
  const std::vector<Formatted> cases = {
      {0.0001, 6, "0.0001"},
      {123456789.0, 6, "1.23457e+08"},
      {1e-5, 6, "1e-05"},
      {100000.0, 6, "100000"},
      {1e6, 6, "1e+06"},
      {0.1 + 0.2, 6, "0.3"},
      {0.1 + 0.2, 17, "0.30000000000000004"},
      {2.5, 0, "2"},
      {1234.5, 3, "1.23e+03"},
      {123456.5, 6, "123456"},
      {0.00001234, 2, "1.2e-05"},
      {100.0, 1, "1e+02"},
      {1.0, 6, "1"},
      {0.0, 6, "0"},
      {-0.0, 6, "-0"},
      {1e-300, 6, "1e-300"},
      {5e-324, 3, "4.94e-324"},
      {NaN, 6, "nan"},
      {-NaN, 6, "nan"},
      {INF, 6, "inf"},
      {-INF, 6, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pyfmt::g(c.value, c.precision), c.text) << pyfmt::repr(c.value) << " %." << c.precision << "g";
  }
  // Without a precision argument the result is that of precision 6.
  EXPECT_EQ(pyfmt::g(123456789.0), "1.23457e+08");
  EXPECT_THROW(pyfmt::g(1.0, -1), ArgumentError);
}

TEST(PyfmtFixed, RoundsTheExactBinaryValueTiesToEven) {
  const std::vector<Formatted> cases = {
      {2.675, 2, "2.67"},  // binary value is below the half
      {1.005, 2, "1.00"},
      {0.125, 2, "0.12"},  // exact tie: to even
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-2.5, 0, "-2"},
      {-0.0, 2, "-0.00"},
      {-0.001, 2, "-0.00"},
      {123.456, 0, "123"},
      {1e16, 1, "10000000000000000.0"},
      {1e22, 0, "10000000000000000000000"},
      {0.1, 20, "0.10000000000000000555"},
      {5e-324, 3, "0.000"},
      {NaN, 2, "nan"},
      {INF, 2, "inf"},
      {-INF, 2, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pyfmt::fixed(c.value, c.precision), c.text)
        << pyfmt::repr(c.value) << " ." << c.precision << "f";
  }
  // The largest double has 309 digits before the point, all of them exact, so no short fixed
  // buffer or rounded digit string will do.
  EXPECT_EQ(
      pyfmt::fixed(1.7976931348623157e308, 0),
      "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817"
      "15404589535143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685"
      "08455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124"
      "858368");
  EXPECT_THROW(pyfmt::fixed(1.0, -1), ArgumentError);
}

TEST(PyfmtFixedSigned, ShowsTheSignLikePrintfPlus) {
  // Each text is what python3 gives for "%+.<n>f" of the value.
  const std::vector<Formatted> cases = {
      {1.5, 3, "+1.500"},
      {-0.25, 3, "-0.250"},
      {0.0, 3, "+0.000"},
      {-0.0, 3, "-0.000"},
      {-0.0001, 3, "-0.000"},  // rounds to zero and keeps its minus
      {0.0004, 3, "+0.000"},
      {0.0005, 3, "+0.001"},  // the binary value lies above the half
      {2.675, 2, "+2.67"},
      {0.06, 3, "+0.060"},
      {-0.2, 3, "-0.200"},
      {3.5, 0, "+4"},
      {1e16, 3, "+10000000000000000.000"},
      {NaN, 3, "+nan"},
      {-NaN, 3, "+nan"},
      {INF, 3, "+inf"},
      {-INF, 3, "-inf"},
  };
  // The sign comes from the value before rounding, which is why -0.0001 gives -0.000. NaN is the
  // exception and shows a plus whatever its sign bit.
  for (const auto& c : cases) {
    EXPECT_EQ(pyfmt::fixed_signed(c.value, c.precision), c.text)
        << pyfmt::repr(c.value) << " +." << c.precision << "f";
  }
  EXPECT_THROW(pyfmt::fixed_signed(1.0, -1), ArgumentError);
}

struct Rounded {
  double value;
  int digits;
  double result;
};

TEST(PyfmtRound, HalfToEvenOnTheExactBinaryValue) {
  // Scaling by a power of ten and rounding would go wrong here: 2.675 * 100 comes out as 267.5 and
  // would round to 2.68, though the stored value lies below the half. At the bottom of the range,
  // 5e-324 is about 0.49 units of 1e-323 and becomes zero, while 1e-323 is about 0.99 units and
  // stays.
  const std::vector<Rounded> cases = {
      {2.675, 2, 2.67},
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {1.005, 2, 1.0},
      {2.5, 0, 2.0},
      {3.5, 0, 4.0},
      {-2.5, 0, -2.0},
      {-0.4, 0, -0.0},
      {0.1 + 0.2, 15, 0.3},
      {0.1 + 0.2, 16, 0.3},
      // Negative digits round to tens, hundreds ...; the fraction breaks a tie.
      {1250.5, -2, 1300.0},
      {1250.0, -2, 1200.0},
      {1350.0, -2, 1400.0},
      {-1250.0, -2, -1200.0},
      {-4.0, -1, -0.0},
      {49.0, -2, 0.0},
      {999.9, -3, 1000.0},
      {1e16 + 2, -1, 1e16},
      {9.5e307, -308, 1e308},
      // Beyond the range of doubles nothing changes, or only a signed zero is left.
      {5e-324, 323, 0.0},
      {1e-323, 323, 1e-323},
      {5e-324, 324, 5e-324},
      {123.456, -400, 0.0},
      {-123.456, -400, -0.0},
      {NaN, 2, NaN},
      {INF, 2, INF},
      {-INF, -2, -INF},
  };
  for (const auto& c : cases) {
    expect_same_double(pyfmt::round(c.value, c.digits), c.result,
                       "round(" + pyfmt::repr(c.value) + ", " + pyfmt::repr(c.digits) + ")");
  }
  // One significant digit is left, so 1.79e308 would round up to 2e308, which is beyond the
  // largest double.
  EXPECT_THROW(pyfmt::round(1.7976931348623157e308, -308), ArgumentError);
}

TEST(PyfmtRoundInt, HalfToEvenAndRefusals) {
  // 4503599627370497 is 2^52 + 1, where doubles are spaced one apart. Adding 0.5 and flooring
  // would land on ...498, so whole values must come through unchanged.
  const std::vector<std::pair<double, std::int64_t>> cases = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {-0.5, 0},
      {1.5, 2},
      {2.4999999999999996, 2},
      {-0.0, 0},
      {4503599627370497.0, 4503599627370497},
      {-9.223372036854775808e18, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(pyfmt::round_int(value), want) << pyfmt::repr(value);
  }
  // The accepted range is lopsided: -2^63 fits and is in the table above, but 2^63 is one more
  // than the largest int64 and must be refused.
  for (double bad : {NaN, INF, -INF, 9.223372036854775808e18, -1e19}) {
    EXPECT_THROW(pyfmt::round_int(bad), ArgumentError) << pyfmt::repr(bad);
  }
}

struct Division {
  double a;
  double b;
  double mod;
  double floordiv;
};

TEST(PyfmtFloored, DoubleModAndFloordiv) {
  // The remainder takes the divisor's sign and the quotient rounds down: -190 by 360 leaves -190
  // when truncated, so 360 is added to give 170 and the quotient drops to -1. A zero remainder
  // takes the divisor's sign as well, hence -0.0 for 7.0 by -0.5.
  const std::vector<Division> cases = {
      {-190.0, 360.0, 170.0, -1.0}, {190.0, 360.0, 190.0, 0.0},   {370.0, 360.0, 10.0, 1.0},
      {-360.0, 360.0, 0.0, -1.0},   {-1e-20, 360.0, 360.0, -1.0},  // the sum rounds up to the divisor
      {5.0, -3.0, -1.0, -2.0},      {-5.0, 3.0, 1.0, -2.0},       {5.5, 2.0, 1.5, 2.0},
      {7.0, -0.5, -0.0, -14.0},     {0.0, -5.0, -0.0, -0.0},      {-0.0, 5.0, 0.0, -0.0},
      {-1.0, INF, INF, -1.0},       {1.0, -INF, -INF, -1.0},
  };
  for (const auto& c : cases) {
    const std::string context = pyfmt::repr(c.a) + ", " + pyfmt::repr(c.b);
    expect_same_double(pyfmt::mod(c.a, c.b), c.mod, "mod(" + context + ")");
    expect_same_double(pyfmt::floordiv(c.a, c.b), c.floordiv, "floordiv(" + context + ")");
  }
  EXPECT_THROW(pyfmt::mod(1.0, 0.0), ArgumentError);
  EXPECT_THROW(pyfmt::floordiv(1.0, -0.0), ArgumentError);
}

TEST(PyfmtFloored, IntegerModAndFloordiv) {
  constexpr std::int64_t LOW = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t HIGH = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t a, b, mod, floordiv;
  };
  // C++ division truncates toward zero, so -5 by 3 gives -1 remainder -2, which must become -2 and
  // 1. Each row satisfies a = floordiv * b + mod; here -2 * 3 + 1 = -5.
  const std::vector<Case> cases = {
      {5, -3, -1, -2},
      {-5, 3, 1, -2},
      {-5, -3, -2, 1},
      {5, 3, 2, 1},
      {0, -3, 0, 0},
      {-6, 3, 0, -2},
      {-190, 360, 170, -1},
      {LOW, 2, 0, -4611686018427387904},
      {HIGH, -2, -1, -4611686018427387904},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pyfmt::mod(c.a, c.b), c.mod) << c.a << " % " << c.b;
    EXPECT_EQ(pyfmt::floordiv(c.a, c.b), c.floordiv) << c.a << " // " << c.b;
  }
  // The remainder is mathematically 0, but the built-in % is undefined for this pair because the
  // quotient overflows, so it needs its own path.
  EXPECT_EQ(pyfmt::mod(LOW, std::int64_t{-1}), 0);
  EXPECT_THROW(pyfmt::floordiv(LOW, std::int64_t{-1}), ArgumentError);  // 2^63 does not fit
  EXPECT_THROW(pyfmt::mod(std::int64_t{1}, std::int64_t{0}), ArgumentError);
  EXPECT_THROW(pyfmt::floordiv(std::int64_t{1}, std::int64_t{0}), ArgumentError);
}

TEST(ErrorDebugText, QuotesReasonAndMessageAsLiterals) {
  // The message holds both kinds of quote, so it stays in single quotes with the apostrophe
  // escaped.
  EXPECT_EQ(CommandError("bad_argument", "It's \"x\"").debug_text(),
            R"(CommandError('bad_argument', 'It\'s "x"'))");
  EXPECT_EQ(ConnectionError("lost", "Line\nbreak").debug_text(), R"(ConnectionError('lost', 'Line\nbreak'))");
}

}  // namespace
}  // namespace daderuvid
