#include "daderuvid/protocol/dartcore.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "tests/daderuvid/protocol/codec_test_support.h"

namespace daderuvid {

// Values 0, 1, 3, 2: positions and values part at position 2.
DADERUVID_DART_ENUM(Shuffled, (ZERO, 0), (ONE, 1), (THREE, 3), (TWO, 2));
DADERUVID_DART_ENUM_FALLBACK(Lenient, OFF, (ON, 1), (OFF, 0), (BROKEN, 200));

namespace {

using codec_test::error_of;

TEST(DartEnum, PositionAndValueAreDifferentThings) {
  std::vector<std::int64_t> values, indexes;
  std::vector<std::string_view> names;
  for (Shuffled m : Shuffled::members()) {
    values.push_back(m.value());
    indexes.push_back(m.index());
    names.push_back(m.name());
  }
  EXPECT_EQ(values, (std::vector<std::int64_t>{0, 1, 3, 2}));
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(names, (std::vector<std::string_view>{"ZERO", "ONE", "THREE", "TWO"}));
  EXPECT_EQ(Shuffled::at_position(2), Shuffled::THREE);
  EXPECT_EQ(Shuffled::from_value(2), Shuffled::TWO);
  EXPECT_EQ(Shuffled::from_value(2).index(), 3);
  EXPECT_EQ(Shuffled::THREE.index(), 2);
  EXPECT_EQ(Shuffled::size(), 4u);
}

TEST(DartEnum, AMemberIsItsValueAsAnInteger) {
  Cells ptr(4, 0);
  at(ptr, 1) = Shuffled::THREE;
  EXPECT_EQ(ptr[1], 3);
  EXPECT_TRUE(Shuffled::THREE == 3);
  EXPECT_TRUE(3 == Shuffled::THREE);
  EXPECT_TRUE(Shuffled::TWO < Shuffled::THREE);
  EXPECT_TRUE(Shuffled::TWO != Shuffled::THREE);
  EXPECT_EQ(Shuffled::THREE + 1, 4);
  EXPECT_EQ(fmt::format("{}", Shuffled::THREE), "3");
  EXPECT_EQ(fmt::format("[{:>3}]", Shuffled::THREE), "[  3]");
  // Members of different enumerations compare by value.
  EXPECT_TRUE(Shuffled::ONE == Lenient::ON);
  switch (Shuffled::from_value(3)) {
    case Shuffled::THREE:
      break;
    default:
      ADD_FAILURE() << "switch on a member";
  }
  static_assert(Shuffled::TWO.value() == 2 && Shuffled::TWO.index() == 3);
  static_assert(sizeof(Shuffled) == 2);
}

TEST(DartEnum, LookupsByValue) {
  EXPECT_EQ(Shuffled::find_value(3), Shuffled::THREE);
  EXPECT_EQ(Shuffled::find_value(4), std::nullopt);
  EXPECT_EQ(Shuffled::from_value_or(4, Shuffled::ZERO), Shuffled::ZERO);
  EXPECT_EQ(Shuffled::from_value_or(-1, Shuffled::TWO), Shuffled::TWO);
  for (std::int64_t v : {std::int64_t{4}, std::int64_t{-1}, std::int64_t{256}, std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(error_of<StateError>([&] { Shuffled::from_value(v); }),
              "firstWhere: no matching element and no orElse given")
        << v;
  }
  // A member of another enumeration is looked up by its integer value.
  EXPECT_EQ(Shuffled::from_value(Lenient::ON), Shuffled::ONE);
}

TEST(DartEnum, AnEnumerationWithAFallbackNeverFailsByValue) {
  EXPECT_TRUE(Lenient::has_fallback());
  EXPECT_FALSE(Shuffled::has_fallback());
  EXPECT_EQ(Lenient::from_value(200), Lenient::BROKEN);
  EXPECT_EQ(Lenient::from_value(7), Lenient::OFF);
  EXPECT_EQ(Lenient::from_value(-1), Lenient::OFF);
  EXPECT_EQ(Lenient::from_value(7).index(), 1);
}

TEST(DartEnum, LookupByPositionIsGuarded) {
  EXPECT_EQ(Shuffled::at_position(0), Shuffled::ZERO);
  EXPECT_EQ(Shuffled::at_position(3), Shuffled::TWO);
  EXPECT_EQ(error_of<RangeError>([] { Shuffled::at_position(-1); }), "negative index: -1");
  EXPECT_EQ(error_of<RangeError>([] { Shuffled::at_position(4); }), "index 4 out of range for length 4");
}

TEST(FirstWhere, StopsAtTheFirstMatch) {
  std::vector<int> seen;
  const std::vector<int> items{1, 2, 3, 4};
  EXPECT_EQ(first_where(items, [&](int x) {
              seen.push_back(x);
              return x % 2 == 0;
            }),
            2);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(FirstWhere, FallbackOrStateError) {
  const std::vector<int> odd{1, 3};
  const std::vector<int> empty;
  auto even = [](int x) { return x % 2 == 0; };
  EXPECT_EQ(first_where(odd, even, [] { return 0; }), 0);
  EXPECT_EQ(error_of<StateError>([&] { first_where(odd, even); }),
            "firstWhere: no matching element and no orElse given");
  EXPECT_EQ(error_of<StateError>([&] { first_where(empty, even); }),
            "firstWhere: no matching element and no orElse given");
  EXPECT_EQ(first_where(Shuffled::members(), [](Shuffled m) { return m.value() == 2; }), Shuffled::TWO);
}

TEST(Lists, FilledAndGenerated) {
  EXPECT_EQ(list_filled(3, std::int64_t{0}), (Cells{0, 0, 0}));
  EXPECT_TRUE(list_filled(0, 7).empty());
  EXPECT_TRUE(list_filled(-2, 7).empty());
  std::vector<std::int64_t> calls;
  auto squares = list_generate(3, [&](std::int64_t i) {
    calls.push_back(i);
    return i * i;
  });
  EXPECT_EQ(squares, (std::vector<std::int64_t>{0, 1, 4}));
  EXPECT_EQ(calls, (std::vector<std::int64_t>{0, 1, 2}));
  calls.clear();
  EXPECT_TRUE(list_generate(0, [&](std::int64_t i) { calls.push_back(i); return i; }).empty());
  EXPECT_TRUE(list_generate(-1, [&](std::int64_t i) { calls.push_back(i); return i; }).empty());
  EXPECT_TRUE(calls.empty());
}

TEST(Length, CountsUtf16CodeUnitsOfTextAndElementsOfSequences) {
  EXPECT_EQ(length("abc"), 3);
  EXPECT_EQ(length(std::string("\xF0\x9F\x98\x80")), 2);  // U+1F600
  EXPECT_EQ(length(""), 0);
  EXPECT_EQ(length("\xC3\xA9t\xC3\xA9"), 3);          // été
  EXPECT_EQ(length("\xE2\x82\xAC"), 1);               // U+20AC
  EXPECT_EQ(length(std::string_view("\xFF\x80", 2)), 2);  // malformed bytes count one each
  EXPECT_EQ(length(std::string_view("\xF0\x9F\x98", 3)), 3);  // truncated sequence
  EXPECT_EQ(length(std::vector<std::uint8_t>(13)), 13);
  EXPECT_EQ(length(Cells{1, 2}), 2);
}

TEST(Idx, GuardsNegativeIndexes) {
  EXPECT_EQ(idx(0), 0);
  EXPECT_EQ(idx(17), 17);
  EXPECT_EQ(error_of<RangeError>([] { idx(-1); }), "negative index: -1");
}

TEST(Cells, CheckedAccess) {
  Cells ptr(3, 0);
  at(ptr, 2) = 9;
  EXPECT_EQ(ptr[2], 9);
  const Cells& view = ptr;
  EXPECT_EQ(at(view, 2), 9);
  EXPECT_EQ(error_of<RangeError>([&] { at(ptr, -1) = 1; }), "negative index: -1");
  EXPECT_EQ(error_of<RangeError>([&] { at(ptr, 3) = 1; }), "index 3 out of range for length 3");
  EXPECT_EQ(error_of<RangeError>([&] { at(view, std::numeric_limits<std::int64_t>::max()); }),
            "index 9223372036854775807 out of range for length 3");
}

TEST(Sublist, SlicesAndRangeErrors) {
  const Cells five{10, 11, 12, 13, 14};
  EXPECT_EQ(sublist(five, 0), five);
  EXPECT_TRUE(sublist(five, 5).empty());
  EXPECT_TRUE(sublist(five, 2, 2).empty());
  EXPECT_EQ(sublist(five, 1, 3), (Cells{11, 12}));
  EXPECT_EQ(error_of<RangeError>([&] { sublist(five, 6); }), "sublist start out of range: 6 (length 5)");
  EXPECT_EQ(error_of<RangeError>([&] { sublist(five, -1, 2); }), "sublist start out of range: -1 (length 5)");
  EXPECT_EQ(error_of<RangeError>([&] { sublist(five, 3, 2); }),
            "sublist end out of range: 2 (start 3, length 5)");
  EXPECT_EQ(error_of<RangeError>([&] { sublist(five, 0, 6); }),
            "sublist end out of range: 6 (start 0, length 5)");
  EXPECT_EQ(error_of<RangeError>([&] { sublist(five, 7, 9); }), "sublist start out of range: 7 (length 5)");
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(sublist(bytes, 4), (Cells{5, 6}));
}

TEST(ToFixed, ExactValueTiesAwayFromZero) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {2.675, 2, "2.67"},   {0.125, 2, "0.13"},     {-0.125, 2, "-0.13"},  {0.05, 1, "0.1"},
      {0.15, 1, "0.1"},     {0.25, 1, "0.3"},       {1.005, 2, "1.00"},    {8.345, 2, "8.35"},
      {123.456, 1, "123.5"}, {2.5, 0, "3"},         {-2.5, 0, "-3"},       {12345.6789, 0, "12346"},
      {0.0, 2, "0.00"},     {-0.0, 2, "-0.00"},     {-0.001, 2, "-0.00"},  {-0.04, 1, "-0.0"},
      {9.99e20, 2, "999000000000000000000.00"},      {1e21, 2, "1e+21"},    {1.5e22, 1, "1.5e+22"},
      {-1e21, 2, "-1e+21"}, {1.7976931348623157e308, 2, "1.7976931348623157e+308"},
      {99.995, 2, "100.00"}, {9.5, 0, "10"},        {-9.96, 1, "-10.0"},   {0.9999999, 6, "1.000000"},
      {5e-324, 6, "0.000000"}, {1.0 / 3.0, 6, "0.333333"}, {45.0, 1, "45.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_fixed(c.value, c.digits), c.text) << c.value << " digits " << c.digits;
  }
  EXPECT_EQ(to_fixed(5, 2), "5.00");
  EXPECT_EQ(to_fixed(std::int64_t{-7}, 0), "-7");
  EXPECT_EQ(to_fixed(std::numeric_limits<std::int64_t>::min(), 1), "-9223372036854775808.0");
  for (int digits : {0, 2, 6}) {
    EXPECT_EQ(to_fixed(std::nan(""), digits), "NaN");
    EXPECT_EQ(to_fixed(std::numeric_limits<double>::infinity(), digits), "Infinity");
    EXPECT_EQ(to_fixed(-std::numeric_limits<double>::infinity(), digits), "-Infinity");
  }
}

TEST(ToFixed, RefusesDigitCountsNoCallerUses) {
  EXPECT_EQ(error_of<ArgumentError>([] { to_fixed(1.5, 7); }), "toFixed digits must be 0..6: 7");
  EXPECT_EQ(error_of<ArgumentError>([] { to_fixed(1.5, -1); }), "toFixed digits must be 0..6: -1");
  EXPECT_EQ(error_of<ArgumentError>([] { to_fixed(3, 7); }), "toFixed digits must be 0..6: 7");
}

}  // namespace
}  // namespace daderuvid
