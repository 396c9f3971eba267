/*
 * Checks how records become JSON in two steps: to_plain turns C++ values into PlainValue, and that
 * is then written as text. Two small records drive it, one with to_json and to_dict of its own and
 * one that just lists its fields and is rendered when nested. Further tests fix the spelling of
 * numbers, characters and enumerations, and the order of sets, whose output must not depend on how
 * the container stores them.
 */
#include "daderuvid/api/record_json.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/models.h"

namespace daderuvid {
namespace {

// A record that is not Jsonable itself, nested in one that is.
struct Inner {
  std::int64_t count = 0;
  std::optional<double> level = std::nullopt;
  // Pairs each key with a pointer to its member. The order of this tuple is the order in the
  // output, and a member left out of it gets no key.
  static constexpr auto json_fields() {
    return std::tuple{json_field("count", &Inner::count), json_field("level", &Inner::level)};
  }
};

struct Sample {
  std::string name;
  double value = 0.0;
  std::optional<std::string> note = std::nullopt;
  std::vector<std::int64_t> list = {};
  std::map<std::string, Inner> parts = {};
  Inner inner = {};

  static constexpr auto json_fields() {
    return std::tuple{json_field("name", &Sample::name),   json_field("value", &Sample::value),
                      json_field("note", &Sample::note),   json_field("list", &Sample::list),
                      json_field("parts", &Sample::parts), json_field("inner", &Sample::inner)};
  }
  // Supplies the operations that the tests call on Sample. Inner lacks this line, which is what
  // the two static assertions below tell apart.
  DADERUVID_JSONABLE(Sample)
};

static_assert(Jsonable<Sample>);
static_assert(!Jsonable<Inner>);  // renders as a record, but has no operations of its own

Sample full() {
  Sample s;
  // The value itself is Zürich "cam"\1. In JSON the quotes and the backslash each gain a
  // backslash, while ü stays as it is.
  s.name = "Zürich \"cam\"\\1";
  // A whole double must still be written as 2.0, so that it stays distinct from the integers in
  // list.
  s.value = 2.0;
  s.note = std::nullopt;
  s.list = {1, -2};
  s.parts = {{"b", Inner{.count = 3, .level = 0.5}}};
  s.inner = Inner{.count = 0, .level = std::nullopt};
  return s;
}

TEST(RecordJson, CompactFormInFieldOrder) {
  EXPECT_EQ(full().to_json(),
            R"({"name": "Zürich \"cam\"\\1", "value": 2.0, "note": null, "list": [1, -2], )"
            R"("parts": {"b": {"count": 3, "level": 0.5}}, "inner": {"count": 0, "level": null}})");
}

TEST(RecordJson, IndentedForms) {
  Sample s = full();
  s.list = {};
  s.parts = {};
  EXPECT_EQ(s.to_json({.indent = 2}),
            "{\n"
            "  \"name\": \"Zürich \\\"cam\\\"\\\\1\",\n"
            "  \"value\": 2.0,\n"
            "  \"note\": null,\n"
            "  \"list\": [],\n"
            "  \"parts\": {},\n"
            "  \"inner\": {\n"
            "    \"count\": 0,\n"
            "    \"level\": null\n"
            "  }\n"
            "}");
  // An indent of 0 still breaks the lines but adds no spaces, which differs from the compact form.
  // A negative indent such as -3 gives the same text as 0.
  const std::string zero =
      "{\n\"name\": \"Zürich \\\"cam\\\"\\\\1\",\n\"value\": 2.0,\n\"note\": null,\n\"list\": [],\n\"parts\": {},\n"
      "\"inner\": {\n\"count\": 0,\n\"level\": null\n}\n}";
  EXPECT_EQ(s.to_json({.indent = 0}), zero);
  EXPECT_EQ(s.to_json({.indent = -3}), zero);
}

TEST(RecordJson, NumbersAndCharacters) {
  struct Case {
    double value;
    const char* text;
  };
  // The rows sit on both sides of the change to exponent form: 0.0001 is written out, 0.00001
  // becomes 1e-05 with a two-digit exponent. The special values are spelled NaN and Infinity here,
  // where debug_form gives nan and inf.
  const std::vector<Case> numbers = {
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : numbers) {
    EXPECT_EQ(plain_json(to_plain(c.value)), c.text);
  }
  // Only JSON's own escapes; everything beyond ASCII stays as it is.
  EXPECT_EQ(plain_json(to_plain(std::string("a\b\f\n\r\t\x01\x1f\x7f é ✓ 😀"))),
            "\"a\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é ✓ 😀\"");
}

TEST(RecordJson, ToDictIsANewMappingEveryCall) {
  const Sample s = full();
  PlainValue first = s.to_dict();
  // Changes the returned mapping alone; the next to_dict call and the record's JSON must not see
  // it.
  first["name"] = "changed";
  EXPECT_EQ(s.to_dict()["name"], "Zürich \"cam\"\\1");
  EXPECT_EQ(s.to_json(), full().to_json());
}

TEST(ToPlain, EnumerationsRenderAsTextValueOrLowerCaseName) {
  EXPECT_EQ(to_plain(DdvSetup::SLIDE_ONLY), "slide_only");  // not the number 4
  EXPECT_EQ(to_plain(DdvSetup::PAN_TILT_DOLLY_AND_SLIDER), "pan_tilt_dolly_and_slider");
  EXPECT_EQ(to_plain(RigAxis::JIB_PAN), "jib_pan");
  // This enumeration has a text value of its own, headModule, which is used in place of the
  // lower-case member name head_module.
  EXPECT_EQ(to_plain(DeviceFamily::HEAD_MODULE), "headModule");
  EXPECT_EQ(to_plain(FirmwareType::RADIO), "radio");
  // An empty optional becomes null whatever type it would hold.
  EXPECT_EQ(to_plain(std::optional<DdvSetup>{}), nullptr);
}

TEST(ToPlain, ModelsBytesAndRecordsWithoutJsonable) {
  EXPECT_EQ(to_plain(RIRE_VEDO_V3()), "RireVEDO V3");
  // A vector of std::uint8_t is treated as bytes and becomes one lower-case hex text with two
  // digits per byte. A vector of std::int64_t, as in Sample, becomes a list of numbers.
  EXPECT_EQ(to_plain(std::vector<std::uint8_t>{0x0A, 0xFF}), "0aff");
  EXPECT_EQ(to_plain(std::vector<std::uint8_t>{}), "");
  EXPECT_EQ(plain_json(to_plain(RigPose{.pan_deg = 1.5, .slide_cm = -0.0})),
            R"({"pan_deg": 1.5, "tilt_deg": null, "slide_cm": -0.0, "focus_cm": null, "jib_pan_deg": null, )"
            R"("jib_tilt_deg": null})");
}

TEST(ToPlain, SetsAreSortedTextsFirstThenByTextForm) {
  // Numbers in a set are ordered by their text, not their size: "-1", "10", "100", "9", since the
  // character 1 comes before 9.
  EXPECT_EQ(plain_json(to_plain(std::set<std::int64_t>{9, 10, -1, 100})), "[-1, 10, 100, 9]");
  // Texts compare by character code, so upper-case B comes before a, and é comes after the ASCII
  // letters.
  EXPECT_EQ(plain_json(to_plain(std::set<std::string>{"b", "B", "a", "é"})), R"(["B", "a", "b", "é"])");
  EXPECT_EQ(plain_json(to_plain(std::set<std::int64_t>{})), "[]");
  // The order does not depend on the set's own order.
  const std::unordered_set<std::string> a{"tilt", "pan", "slide"};
  // Filled in another order than a, since an unordered set promises no iteration order; both must
  // still give the same text.
  std::unordered_set<std::string> b;
  for (const char* x : {"slide", "tilt", "pan"}) b.insert(x);
  EXPECT_EQ(plain_json(to_plain(a)), plain_json(to_plain(b)));
  EXPECT_EQ(plain_json(to_plain(a)), R"(["pan", "slide", "tilt"])");

  std::vector<PlainValue> mixed{PlainValue(10), PlainValue("z"), PlainValue(true), PlainValue(nullptr),
                                PlainValue(9),  PlainValue("a"), PlainValue(2.5)};
  // Texts form the first group, so z stands before 10. The rest follow by text form, which puts 10
  // before 2.5 before 9.
  EXPECT_EQ(plain_json(detail::sorted_set(mixed)), R"(["a", "z", 10, 2.5, 9, null, true])");
  EXPECT_EQ(sort_key(PlainValue("x")), (std::pair<int, std::string>{0, "x"}));
  // The key uses the spelling False, not JSON's false; group 1 marks a value that is not a text.
  EXPECT_EQ(sort_key(PlainValue(false)), (std::pair<int, std::string>{1, "False"}));
}

}  // namespace
}  // namespace daderuvid
