/*
 * Compares the text written by dumps with expected strings, for whole documents as well as single
 * values. One sample document goes through the compact form and two indentations, so that only the
 * layout differs between those three tests. The rest cover top-level values, floats, string
 * escaping, very deep nesting and a value type that is refused.
 */
#include "daderuvid/json_writer.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"

// Expected texts were produced by python3's json.dumps on the same values (invalid
// UTF-8 as bytes.decode("utf-8", "replace") of the same bytes).

namespace daderuvid::json {
namespace {

// Key order differs from sorted order, empty containers sit at the top level
// of the object, inside arrays and inside nested objects.
Value sample() {
  Value v = Value::object();
  v["name"] = "rig";
  v["zeta"] = 1;
  // Number forms that are easy to get wrong: a whole float keeps its .0, negative zero keeps its
  // sign, and exponents are written with a sign and at least two digits.
  v["alpha"] = Value::array({1.0, 0.1, 1e16, -0.0, 1e-05, nullptr, true, false});
  v["empty_list"] = Value::array();
  v["empty_object"] = Value::object();
  Value k = Value::object();
  k["k"] = Value::array();
  Value c = Value::array(
      {Value::array(), Value::object(), Value::array({Value::array()}), Value::array({Value::object()}), k});
  Value b = Value::object();
  b["c"] = c;
  Value x = Value::object();
  x["x"] = Value::object();
  // Here b goes in before a, so a writer that sorted its keys would fail inside nested objects
  // too.
  v["nested"]["b"] = b;
  v["nested"]["a"] = Value::array({x});
  // Too large for a signed 64-bit integer; it must be written as unsigned and not pass through a
  // double, which would lose digits.
  v["big"] = std::numeric_limits<std::uint64_t>::max();
  v["low"] = std::numeric_limits<std::int64_t>::min();
  v["path"] = "a/b é";
  return v;
}

TEST(JsonDumps, CompactUsesCommaSpaceAndColonSpace) {
  EXPECT_EQ(
      dumps(sample()),
      R"({"name": "rig", "zeta": 1, "alpha": [1.0, 0.1, 1e+16, -0.0, 1e-05, null, true, false], )"
      R"("empty_list": [], "empty_object": {}, "nested": {"b": {"c": [[], {}, [[]], [{}], {"k": []}]}, )"
      R"("a": [{"x": {}}]}, "big": 18446744073709551615, "low": -9223372036854775808, )"
      R"("path": "a/b \u00e9"})");
}

// Each level adds two spaces, and empty containers stay closed on one line at any depth.
TEST(JsonDumps, IndentTwo) {
  EXPECT_EQ(dumps(sample(), {.indent = 2}), R"({
  "name": "rig",
  "zeta": 1,
  "alpha": [
    1.0,
    0.1,
    1e+16,
    -0.0,
    1e-05,
    null,
    true,
    false
  ],
  "empty_list": [],
  "empty_object": {},
  "nested": {
    "b": {
      "c": [
        [],
        {},
        [
          []
        ],
        [
          {}
        ],
        {
          "k": []
        }
      ]
    },
    "a": [
      {
        "x": {}
      }
    ]
  },
  "big": 18446744073709551615,
  "low": -9223372036854775808,
  "path": "a/b \u00e9"
})");
}

// An indent of 0 is not the same as none: line breaks remain, only the leading spaces go. Treating
// 0 as false would give the compact form.
TEST(JsonDumps, IndentZeroStillBreaksLines) {
  EXPECT_EQ(dumps(sample(), {.indent = 0}), R"({
"name": "rig",
"zeta": 1,
"alpha": [
1.0,
0.1,
1e+16,
-0.0,
1e-05,
null,
true,
false
],
"empty_list": [],
"empty_object": {},
"nested": {
"b": {
"c": [
[],
{},
[
[]
],
[
{}
],
{
"k": []
}
]
},
"a": [
{
"x": {}
}
]
},
"big": 18446744073709551615,
"low": -9223372036854775808,
"path": "a/b \u00e9"
})");
}

TEST(JsonDumps, TopLevelValues) {
  struct Case {
    Value value;
    DumpOptions options;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Value::array(), {}, "[]"},
      {Value::object(), {.indent = 2}, "{}"},
      {Value::array({Value::array(), Value::object(), Value::array({nullptr})}),
       {.indent = 2},
       "[\n  [],\n  {},\n  [\n    null\n  ]\n]"},
      {nullptr, {}, "null"},
      {1.5, {}, "1.5"},
      {-7, {}, "-7"},
      {"x", {.indent = 2}, "\"x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dumps(c.value, c.options), c.text);
  }
}

// JSON has no literal for NaN or the infinities, so null stands in for them; negative zero is
// finite and keeps its sign.
TEST(JsonDumps, NonFiniteFloatsBecomeNull) {
  const Value v =
      Value::array({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(), -0.0});
  EXPECT_EQ(dumps(v), "[null, null, null, -0.0]");
}

// The input bytes, then the expected text with the default escaping and with ensure_ascii off.
struct StringCase {
  std::string text;
  std::string ascii;
  std::string utf8;
};

TEST(JsonDumps, StringEscapesWithAndWithoutEnsureAscii) {
  const std::vector<StringCase> cases = {
      {"", R"("")", R"("")"},
      {R"(q"b\s/)", R"("q\"b\\s/")", R"("q\"b\\s/")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
      {"\x7f\xc2\x85", R"("\u007f\u0085")", "\"\x7f\xc2\x85\""},
      {"é日本😀", R"("\u00e9\u65e5\u672c\ud83d\ude00")", "\"é日本😀\""},
      {"\xe2\x80\xa8", R"("\u2028")", "\"\xe2\x80\xa8\""},
      // Bytes that are not UTF-8: one U+FFFD per maximal ill-formed sequence.
      {"\xff", R"("\ufffd")", "\"\xef\xbf\xbd\""},
      {"a\xc3", R"("a\ufffd")", "\"a\xef\xbf\xbd\""},
      {"\xe6\x97"
       "x",
       R"("\ufffdx")",
       "\"\xef\xbf\xbd"
       "x\""},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xc0\xaf", R"("\ufffd\ufffd")", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xf0\x9f\x98", R"("\ufffd")", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dumps(Value(c.text)), c.ascii) << c.ascii;
    EXPECT_EQ(dumps(Value(c.text), {.ensure_ascii = false}), c.utf8) << c.ascii;
  }
}

// The first key would sort after the second, so the expected text also shows that insertion order
// is kept.
TEST(JsonDumps, KeysAreEscapedLikeStrings) {
  Value v = Value::object();
  v["é"] = 1;
  v["a\"b"] = 2;
  EXPECT_EQ(dumps(v), R"({"\u00e9": 1, "a\"b": 2})");
  EXPECT_EQ(dumps(v, {.ensure_ascii = false}), R"({"é": 1, "a\"b": 2})");
}

TEST(JsonDumps, DeepNestingDoesNotUseTheCallStack) {
  Value v = Value::array();
  for (int i = 0; i < 100000; ++i) {
    Value outer = Value::array();
    // Moved rather than copied, as a copy would walk the whole nesting on every round.
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  const std::string text = dumps(v);
  // 100000 wraps around the first array make 100001 arrays, each with two brackets: 200002
  // characters. A writer that recursed for each level could run out of stack here.
  EXPECT_EQ(text.size(), 200002u);
  EXPECT_EQ(text.substr(0, 3), "[[[");
  EXPECT_EQ(text.substr(text.size() - 3), "]]]");
}

// JSON has no form for raw bytes, so dumps throws instead of choosing an encoding.
TEST(JsonDumps, BinaryValuesAreRefused) {
  EXPECT_THROW(dumps(Value::binary({1, 2, 3})), ArgumentError);
}

}  // namespace
}  // namespace daderuvid::json
