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

TEST(PrefDefaults, HoldTheHundredAndTenKeysInTableOrder) {
  const std::vector<std::string> keys = json_keys(pref_defaults());
  ASSERT_EQ(keys.size(), 110u);
  EXPECT_EQ(keys[0], "window_max");
  EXPECT_EQ(keys[47], "auto_scan");
  EXPECT_EQ(keys[48], "card_wait");
  EXPECT_EQ(keys[50], "card_last_source");
  EXPECT_EQ(keys[51], "pano_focal");
  EXPECT_EQ(keys[76], "motion_keys");
  EXPECT_EQ(keys[94], "stack_near_mm");
  EXPECT_EQ(keys[109], "stack_return");
}

TEST(PrefDefaults, TheThreeTabGroupsAreTheirPrefixesInOrder) {
  struct Group {
    const Json& table;
    const char* prefix;
    std::size_t size;
    std::size_t first;  // position of its first key in the defaults
  };
  const Group groups[] = {{pano_prefs(), "pano_", 25, 51}, {motion_prefs(), "motion_", 18, 76},
                          {stack_prefs(), "stack_", 16, 94}};
  const std::vector<std::string> all = json_keys(pref_defaults());
  for (const Group& g : groups) {
    SCOPED_TRACE(g.prefix);
    const std::vector<std::string> keys = json_keys(g.table);
    ASSERT_EQ(keys.size(), g.size);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].rfind(g.prefix, 0), 0u) << keys[i];
      EXPECT_EQ(all[g.first + i], keys[i]);
      EXPECT_EQ(pref_defaults()[keys[i]], g.table[keys[i]]);
    }
    std::size_t with_prefix = 0;
    for (const std::string& k : all) with_prefix += k.rfind(g.prefix, 0) == 0;
    EXPECT_EQ(with_prefix, g.size);
  }
}

TEST(PrefDefaults, WholeNumbersStayWholeAndRealZerosStayReal) {
  for (const char* key : {"stops", "direction", "shots", "rings", "watch_timeout", "mask_offset", "mask_grow",
                          "viewer_width", "pano_overlap", "pano_rows", "pano_frames", "pano_wait", "motion_frames",
                          "motion_fps", "motion_wait", "stack_count", "stack_overlap", "stack_wait"}) {
    EXPECT_TRUE(pref_defaults()[key].is_number_integer()) << key;
  }
  for (const char* key : {"lens_focal", "lens_sensor", "update_last", "pano_pitch0", "motion_lead"}) {
    EXPECT_TRUE(pref_defaults()[key].is_number_float()) << key;
    EXPECT_EQ(pref_defaults()[key].get<double>(), 0.0) << key;
  }
  EXPECT_EQ(pref_defaults()["motion_keys"], Json::array());
  EXPECT_EQ(pref_defaults()["card_wait"], 1.5);
  EXPECT_EQ(pref_defaults()["engine"], "dcc");
}

// One key of a settings file and what it loads as.
struct LoadCase {
  const char* name;
  const char* key;
  Json file_value;
  Json loaded;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Prefs, LoaderTakesOnlyValuesOfTheDefaultsKind) {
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
    EXPECT_EQ(got.type(), c.loaded.type());
    // Every other key keeps its default.
    std::size_t changed = 0;
    for (const auto& [k, v] : pref_defaults().items()) changed += k != c.key && prefs.value(k) != v;
    EXPECT_EQ(changed, 0u);
  }
}

TEST(Prefs, NoFileGivesTheDefaultsAndUnknownKeysAreDropped) {
  const Prefs none = Prefs::from_file_value(Json::object());
  EXPECT_EQ(none.json(), pref_defaults());
  EXPECT_EQ(none.real("jog_max"), 0.3);
  EXPECT_EQ(none.real("move_accel"), 0.25);

  const Prefs loaded = Prefs::from_file_value(Json{{"no_such_key", 1}, {"stops", 12}});
  EXPECT_FALSE(loaded.has("no_such_key"));
  EXPECT_EQ(loaded.integer("stops"), 12);
  EXPECT_EQ(json_keys(loaded.json()), json_keys(pref_defaults()));
}

TEST(Prefs, TypedGettersRefuseOtherKindsAndUnknownKeys) {
  const Prefs prefs;
  EXPECT_TRUE(prefs.boolean("window_max"));
  EXPECT_EQ(prefs.integer("stops"), 24);
  EXPECT_EQ(prefs.real("stops"), 24.0);  // a whole number reads as a real too
  EXPECT_EQ(prefs.text("engine"), "dcc");
  EXPECT_TRUE(prefs.list("motion_keys").empty());
  EXPECT_THROW(prefs.integer("settle"), ValueError);
  EXPECT_THROW(prefs.text("stops"), ValueError);
  EXPECT_THROW(prefs.boolean("engine"), ValueError);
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
  prefs.set("stops", 36.7);
  EXPECT_EQ(prefs.value("stops"), 36);
  EXPECT_TRUE(prefs.value("stops").is_number_integer());
  prefs.set("settle", 2);
  EXPECT_TRUE(prefs.value("settle").is_number_float());
  EXPECT_EQ(prefs.real("settle"), 2.0);
  prefs.set("engine", "watch");
  prefs.set("motion_keys", Json::array({Json{{"t", 0.0}}}));
  EXPECT_EQ(prefs.list("motion_keys").size(), 1u);

  const struct {
    const char* key;
    Json value;
  } refused[] = {{"window_max", 1},       {"stops", true},    {"stops", "12"}, {"stops", NaN},
                 {"settle", "1.0"},       {"engine", 3},      {"motion_keys", Json::object()},
                 {"update_last", nullptr}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.key);
    const Json before = prefs.value(r.key);
    EXPECT_THROW(prefs.set(r.key, r.value), ValueError);
    EXPECT_EQ(prefs.value(r.key), before);
  }

  // A key the defaults lack is added at the end and saved with the rest.
  prefs.set("added_later", "x");
  EXPECT_EQ(json_keys(prefs.json()).back(), "added_later");
}

TEST(Prefs, SaveAndLoadRoundTripInOrder) {
  TempDir tmp;
  const Paths paths = tmp.paths();
  Prefs prefs = load_prefs(paths.prefs_file);
  EXPECT_EQ(prefs.file().found(), FileState::missing);
  prefs.set("stops", 12);
  prefs.set("pano_session", "Été");
  ASSERT_FALSE(prefs.save(0.0).has_value());  // makes the settings folder

  const Prefs back = load_prefs(paths.prefs_file);
  EXPECT_EQ(back.file().found(), FileState::ok);
  EXPECT_EQ(back.json(), prefs.json());
  EXPECT_EQ(json_keys(back.json()), json_keys(pref_defaults()));
  // The file is pure ASCII.
  for (const char c : tmp.read(paths.prefs_file)) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(Prefs, AnUnreadableSettingsFileLoadsTheDefaultsAndIsKeptAtTheFirstSave) {
  TempDir tmp;
  const Paths paths = tmp.paths();
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"stops\": 12, }");
  Prefs prefs = load_prefs(paths.prefs_file);
  EXPECT_EQ(prefs.file().found(), FileState::unreadable);
  EXPECT_EQ(prefs.json(), pref_defaults());
  ASSERT_FALSE(prefs.save(0.0).has_value());
  ASSERT_TRUE(prefs.file().kept_as().has_value());
  EXPECT_EQ(tmp.read(*prefs.file().kept_as()), "{\"stops\": 12, }");
}

}  // namespace
}  // namespace pivotta
