// The settings defaults, the forgiving loader and the setters that keep each
// setting's kind.
#include "app/core/prefs.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/app/json_keys.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::json_keys;
using testing::TempDir;

// The settings file lists the general keys first, then the three card keys,
// then the PANORAMA, MOTION and FOCUS STACK groups, each whole and in its own
// order, so a user reading the file finds each tab's settings together.
TEST(PrefDefaults, TheFileOrderIsTheGeneralKeysTheCardKeysThenEachTabsGroupWhole) {
  // Checks the settings from their default table through loading, reading, setting and saving. The
  // default of a key fixes its kind: the loader converts a file value to that kind or falls back
  // to the default, while the setter throws on a value it will not take. The order of the defaults
  // is also the order of the saved file, so it is tested as closely as the values. Later tests
  // write real files in a temporary folder to follow the settings through a save and a load,
  // including a file that cannot be parsed.
  struct Group {
    const Json& table;
    const char* prefix;
  };
  const Group groups[] = {{pano_prefs(), "pano_"}, {motion_prefs(), "motion_"}, {stack_prefs(), "stack_"}};
  // Starts with the card keys and grows by each group in turn, until it is the exact sequence that
  // pref_defaults must end with.
  std::vector<std::string> tail{"card_wait", "card_last_session", "card_last_source"};
  for (const Group& g : groups) {
    SCOPED_TRACE(g.prefix);
    for (const auto& [key, value] : g.table.items()) {
      EXPECT_TRUE(key.starts_with(g.prefix)) << key;
      EXPECT_EQ(pref_defaults().at(key), value) << key;
      tail.push_back(key);
    }
  }
  const std::vector<std::string> all = json_keys(pref_defaults());
  // Keeps the iterator arithmetic below inside the list: end minus tail.size() would be out of
  // range if the list were shorter.
  ASSERT_GT(all.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(tail.size()), all.end()), tail);
  EXPECT_EQ(all.front(), "window_max");
  // The general keys in front must not carry a group's prefix, so a card or tab setting added in
  // the wrong place fails here.
  for (auto k = all.begin(); k != all.end() - static_cast<std::ptrdiff_t>(tail.size()); ++k) {
    for (const char* prefix : {"card_", "pano_", "motion_", "stack_"}) EXPECT_FALSE(k->starts_with(prefix)) << *k;
  }
}

// A setting of each kind loads from a file in its default's kind: a whole
// number from a real is cut, a real from a whole number stays real.
TEST(PrefDefaults, WholeNumbersStayWholeAndRealsStayReal) {
  // Keys whose default is a whole number. A new setting of that kind belongs in this list, and
  // 12.9 must load as 12, not 13.
  for (const char* key : {"stops", "direction", "shots", "rings", "watch_timeout", "mask_offset", "mask_grow",
                          "viewer_width", "pano_overlap", "pano_rows", "pano_frames", "pano_wait", "motion_frames",
                          "motion_fps", "motion_wait", "stack_count", "stack_overlap", "stack_wait"}) {
    const Json loaded = Prefs::from_file_value(Json{{key, 12.9}}).value(key);
    // The kind needs its own check because JSON numbers compare by value: 12.0 would equal 12 and
    // pass the next line.
    EXPECT_TRUE(loaded.is_number_integer()) << key;
    EXPECT_EQ(loaded, 12) << key;
  }
  // These defaults are zero, where a table entry written as 0 and not 0.0 would turn the setting
  // into a whole number and cut its fractions.
  for (const char* key : {"lens_focal", "lens_sensor", "update_last", "pano_pitch0", "motion_lead"}) {
    EXPECT_EQ(pref_defaults().at(key), 0.0) << key;
    const Json loaded = Prefs::from_file_value(Json{{key, 2}}).value(key);
    EXPECT_TRUE(loaded.is_number_float()) << key;
    EXPECT_EQ(loaded, 2.0) << key;
  }
  EXPECT_EQ(pref_defaults().at("motion_keys"), Json::array());
  EXPECT_EQ(pref_defaults().at("card_wait"), 1.5);
  EXPECT_EQ(pref_defaults().at("engine"), "dcc");
}

// One key of a settings file and what it loads as.
struct LoadCase {
  const char* name;
  const char* key;
  // Put under the key directly in memory, so a case can hold NaN or an infinity, which JSON text
  // has no number for.
  Json file_value;
  // Its JSON kind counts as well as its value: a case expecting 2.0 fails if the loader gives the
  // whole number 2.
  Json loaded;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Prefs, LoaderTakesOnlyValuesOfTheDefaultsKind) {
  // Speeds are held to 0.01..1.0, so 5 loads as 1.0, 0 as 0.01, and even NaN lands on 0.01; other
  // reals keep their default when not finite. Whole numbers are cut toward zero, and text must
  // spell a whole number: "  +36 " gives 36 but "12.5" gives the default 24. The reals beside the
  // 64-bit limits are the nearest a double can hold: 2^63 - 1024 still converts, -2^63 - 2048 does
  // not. Truth values, text settings and lists are not converted from other kinds.
  const LoadCase cases[] = {
      {"speed above the top", "jog_max", 5, 1.0},
      {"speed of zero", "move_accel", 0, 0.01},
      {"speed as text", "move_speed", "0.5", 0.5},
      {"speed as a truth value", "move_speed", true, 0.3},
      {"speed NaN", "jog_max", NaN, 0.01},
      {"speed infinite", "move_speed", Inf, 1.0},
      {"speed minus infinity", "move_speed", -Inf, 0.01},
      {"speed at the bounds", "move_accel", 0.01, 0.01},
      {"speed at the top", "jog_max", 1.0, 1.0},
      {"speed null", "jog_max", nullptr, 0.3},
      {"integer from a real", "stops", 24.9, 24},
      {"integer cut toward zero", "stops", 12.9, 12},
      {"integer from a negative real", "direction", -7.9, -7},
      {"integer from text", "stops", "24", 24},
      {"integer from padded text", "stops", "  +36 ", 36},
      {"integer from negative text", "direction", "-1", -1},
      {"integer from decimal text", "stops", "12.5", 24},
      {"integer from null", "stops", nullptr, 24},
      {"integer from a truth value", "stops", false, 24},
      {"integer from a list", "stops", Json::array({1}), 24},
      {"integer from NaN", "stops", NaN, 24},
      {"integer from infinity", "stops", Inf, 24},
      {"integer from a huge real", "stops", 1e300, 24},
      // a real converts while it fits a 64-bit whole number: -2^63 does, 2^63 does not
      {"integer from 2^63", "stops", 9223372036854775808.0, 24},
      {"integer from the real below 2^63", "stops", 9223372036854774784.0, std::int64_t{9223372036854774784}},
      {"integer from -2^63", "direction", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {"integer from the real below -2^63", "direction", -9223372036854777856.0, 1},
      {"integer from a huge whole number", "stops", std::numeric_limits<std::uint64_t>::max(), 24},
      {"real from a whole number", "settle", 2, 2.0},
      {"real from text with exponent", "settle", "1e1", 10.0},
      {"real from other text", "settle", "fast", 1.0},
      {"real NaN keeps the default", "geo_pitch", NaN, -10.0},
      {"real infinity keeps the default", "tilt_step", Inf, 15.0},
      {"real text nan keeps the default", "tilt_step", "nan", 15.0},
      {"bool from a number", "window_max", 1, true},
      {"bool from text", "window_max", "false", true},
      {"bool taken", "window_max", false, false},
      {"text taken", "engine", "watch", "watch"},
      {"text from a number", "engine", 3, "dcc"},
      {"list from a table", "motion_keys", Json::object({{"t", 1}}), Json::array()},
      {"list taken with any elements", "motion_keys", Json::array({1, "x", nullptr}), Json::array({1, "x", nullptr})},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Prefs prefs = Prefs::from_file_value(Json{{c.key, c.file_value}});
    const Json& got = prefs.value(c.key);
    EXPECT_EQ(got, c.loaded);
    // EXPECT_EQ alone would let a whole number pass for an equal real.
    EXPECT_EQ(got.type(), c.loaded.type());
    // Every other key keeps its default.
    std::size_t changed = 0;
    // Adds one for each other key that differs from its default, so a bad value in one setting
    // cannot disturb the rest.
    for (const auto& [k, v] : pref_defaults().items()) changed += k != c.key && prefs.value(k) != v;
    EXPECT_EQ(changed, 0u);
  }
}

TEST(Prefs, NoFileGivesTheDefaultsAndUnknownKeysAreDropped) {
  // An empty object stands for a missing file: with no key to read, each setting falls back to its
  // default.
  const Prefs none = Prefs::from_file_value(Json::object());
  EXPECT_EQ(none.json(), pref_defaults());
  EXPECT_EQ(none.real("jog_max"), 0.3);
  EXPECT_EQ(none.real("move_accel"), 0.25);

  const Prefs loaded = Prefs::from_file_value(Json{{"no_such_key", 1}, {"stops", 12}});
  EXPECT_FALSE(loaded.has("no_such_key"));
  EXPECT_EQ(loaded.integer("stops"), 12);
  // Compares the sequence of keys too: the dropped key leaves no trace and loading "stops" does
  // not move it.
  EXPECT_EQ(json_keys(loaded.json()), json_keys(pref_defaults()));
}

TEST(Prefs, TypedGettersRefuseOtherKindsAndUnknownKeys) {
  // A default-constructed Prefs already holds the defaults, without a file.
  const Prefs prefs;
  EXPECT_TRUE(prefs.boolean("window_max"));
  EXPECT_EQ(prefs.integer("stops"), 24);
  EXPECT_EQ(prefs.real("stops"), 24.0);  // a whole number reads as a real too
  EXPECT_EQ(prefs.text("engine"), "dcc");
  EXPECT_TRUE(prefs.list("motion_keys").empty());
  // Reading is one-way: a whole number can be read as a real, but a real is refused as a whole
  // number even when it has no fraction, as with the 1.0 of "settle".
  EXPECT_THROW(prefs.integer("settle"), ValueError);
  EXPECT_THROW(prefs.text("stops"), ValueError);
  EXPECT_THROW(prefs.boolean("engine"), ValueError);
  // Written out, not as EXPECT_THROW, because the message and the kind name are checked as well.
  // The message is the key in single quotes; FAIL catches the case where nothing is thrown.
  try {
    prefs.value("nope");
    FAIL();
  } catch (const KeyError& e) {
    EXPECT_STREQ(e.what(), "'nope'");
    EXPECT_EQ(e.kind_name(), "KeyError");
  }
}

TEST(Prefs, SettersKeepTheDefaultsKind) {
  Prefs prefs;
  // Numbers are converted to the default's kind as in the loader: 36.7 is cut to 36, and the 2
  // given to "settle" below is stored as 2.0.
  prefs.set("stops", 36.7);
  EXPECT_EQ(prefs.value("stops"), 36);
  EXPECT_TRUE(prefs.value("stops").is_number_integer());
  prefs.set("settle", 2);
  EXPECT_TRUE(prefs.value("settle").is_number_float());
  EXPECT_EQ(prefs.real("settle"), 2.0);
  prefs.set("engine", "watch");
  prefs.set("motion_keys", Json::array({Json{{"t", 0.0}}}));
  EXPECT_EQ(prefs.list("motion_keys").size(), 1u);

  // The setter is stricter than the loader: the text "12" would load from a file as 12, but here
  // it throws, as do NaN, null and a truth value given for a number.
  const struct {
    const char* key;
    Json value;
  } refused[] = {{"window_max", 1},       {"stops", true},    {"stops", "12"}, {"stops", NaN},
                 {"settle", "1.0"},       {"engine", 3},      {"motion_keys", Json::object()},
                 {"update_last", nullptr}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.key);
    // A copy, not a reference, so the check after the throw compares with the value as it was and
    // shows that a refused set changes nothing.
    const Json before = prefs.value(r.key);
    EXPECT_THROW(prefs.set(r.key, r.value), ValueError);
    EXPECT_EQ(prefs.value(r.key), before);
  }

  // A key the defaults lack is added at the end and saved with the rest.
  prefs.set("added_later", "x");
  EXPECT_EQ(json_keys(prefs.json()).back(), "added_later");
}

// Every setting comes back from a save and a load as it was set, in its kind,
// and the file lists them in the defaults' order.
TEST(Prefs, EverySettingSurvivesASaveAndALoadInOrder) {
  TempDir tmp;
  const Paths paths = tmp.paths();
  Prefs prefs = load_prefs(paths.prefs_file);
  // A missing file is no error: the defaults are loaded and the state records that nothing was
  // found.
  EXPECT_EQ(prefs.file().found(), FileState::missing);
  // Numbers the settings from 1 and goes into most of the new values, so that two settings swapped
  // on the way to the file would rarely go unnoticed.
  std::size_t n = 0;
  for (const auto& [key, value] : pref_defaults().items()) {
    ++n;
    Json changed;
    if (value.is_boolean()) {
      // A truth value is tested before the numbers, and whole numbers before is_number, which is
      // true for both number kinds.
      changed = !value.get<bool>();
    } else if (value.is_number_integer()) {
      changed = value.get<std::int64_t>() + static_cast<std::int64_t>(n);
    } else if (value.is_number()) {
      // the three speeds are held to 0.01..1.0: halve them
      changed = value.get<double>() <= SPEED_MAX ? value.get<double>() / 2.0 + 0.001 * static_cast<double>(n)
                                                 : value.get<double>() + 0.5;
      // Replaces the value computed above for a default of 0.0, where halving has no effect and
      // only the small 0.001 * n would remain.
      if (value.get<double>() == 0.0) changed = 0.25 * static_cast<double>(n);
    } else if (value.is_string()) {
      // The accented letters make the pure ASCII check at the end meaningful: they must be escaped
      // in the file and come back unchanged.
      changed = value.get<std::string>() + "Été " + std::to_string(n);
    } else {
      // Mixed element kinds, since a list setting is stored without looking at its elements.
      changed = Json::array({static_cast<std::int64_t>(n), "x", nullptr});
    }
    prefs.set(key, changed);
    // Shows that the setter neither clamped nor converted the new value, which would weaken the
    // comparison after the load.
    ASSERT_EQ(prefs.value(key), changed) << key;
    // Shows that the value really left its default; otherwise a setting lost in the save would
    // reload as the default and still pass.
    ASSERT_NE(prefs.value(key), value) << key;
  }
  // save returns an empty optional on success, so a value here means a failure.
  ASSERT_FALSE(prefs.save(0.0).has_value());  // makes the settings folder

  const Prefs back = load_prefs(paths.prefs_file);
  EXPECT_EQ(back.file().found(), FileState::ok);
  for (const auto& [key, value] : prefs.json().items()) {
    EXPECT_EQ(back.value(key), value) << key;
    // A real such as 2.0 written without its fraction would read back as an equal whole number,
    // which only the kind reveals.
    EXPECT_EQ(back.value(key).type(), value.type()) << key;
  }
  const std::string text = tmp.read(paths.prefs_file);
  // Read from the raw text and not through the loader, whose result starts from the defaults and
  // would hide a missing or misplaced key.
  EXPECT_EQ(json_keys(Json::parse(text)), json_keys(pref_defaults()));
  // The file is pure ASCII.
  for (const char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(Prefs, AnUnreadableSettingsFileLoadsTheDefaultsAndIsKeptAtTheFirstSave) {
  TempDir tmp;
  const Paths paths = tmp.paths();
  // The comma before the closing brace makes this invalid JSON. The stops value of 12 is readable
  // to a person but must not be picked out: the whole file falls back to the defaults.
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"stops\": 12, }");
  Prefs prefs = load_prefs(paths.prefs_file);
  EXPECT_EQ(prefs.file().found(), FileState::unreadable);
  EXPECT_EQ(prefs.json(), pref_defaults());
  ASSERT_FALSE(prefs.save(0.0).has_value());
  // The first save puts the old bytes aside before the new file takes the name, and kept_as tells
  // where, so a user can still recover a file with a typing slip.
  ASSERT_TRUE(prefs.file().kept_as().has_value());
  EXPECT_EQ(tmp.read(*prefs.file().kept_as()), "{\"stops\": 12, }");
}

}  // namespace
}  // namespace pivotta
