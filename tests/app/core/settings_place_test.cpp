// The settings folder as Linux programs keep it (the XDG config folder), and
// the one carry-over from the visible ~/Kelvane folder of earlier versions,
// with a temporary home.
#include <gtest/gtest.h>

#include "app/core/migration.h"
#include "app/core/paths.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::fixed_env;
using testing::TempDir;

// Checks where Paths::from_environment places files for a given environment, and what
// open_user_files then copies out of the older place. The first test compares computed paths row
// by row. The CarryOver tests work on a temporary folder: put lays out old and new files,
// open_user_files acts on them, and get reads back what now lies on disk. The paths are worked out
// before any file is laid out, so each test is free to arrange both places first; the call to
// open_user_files is the step under test.
TEST(SettingsPlace, TheXdgConfigFolder) {
  const fs::path home = "/home/ana";
  const struct {
    const char* name;
    std::map<std::string, std::string, std::less<>> env;
    fs::path settings;
    // Stated for each row because it does not follow XDG_CONFIG_HOME: the "set" row moves the
    // settings to /cfg/ana/Kelvane while the old place stays /home/ana/Kelvane. Only APPDATA
    // shifts it, and that in turn leaves the settings alone.
    fs::path old_place;
  } cases[] = {
      {"unset", {{"HOME", "/home/ana"}}, home / ".config" / "Kelvane", home / "Kelvane"},
      {"set", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg/ana"}}, "/cfg/ana/Kelvane", home / "Kelvane"},
      {"empty counts as unset", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", ""}}, home / ".config" / "Kelvane",
       home / "Kelvane"},
      {"relative is ignored", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "cfg"}}, home / ".config" / "Kelvane",
       home / "Kelvane"},
      {"a tilde is no home for it", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "~/cfg"}},
       home / ".config" / "Kelvane", home / "Kelvane"},
      {"the old place follows APPDATA", {{"HOME", "/home/ana"}, {"APPDATA", "/roam"}}, home / ".config" / "Kelvane",
       "/roam/Kelvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Paths p = Paths::from_environment(fixed_env(c.env), "/docs", "", SettingsPlace::Xdg);
    EXPECT_EQ(p.settings_dir, c.settings);
    EXPECT_EQ(p.prefs_file, c.settings / "pivotta_prefs.json");
    EXPECT_EQ(p.units_file, c.settings / "pivotta_units.json");
    EXPECT_EQ(p.old_settings_dir, c.old_place);
    // Each pair is source, then destination. This list and legacy_files end at the same two
    // destinations and differ only in the source name, so which one wins when both sources exist
    // is a matter of order, tested in CarryOver below.
    EXPECT_EQ(p.moved_files, (std::vector<LegacyFile>{{c.old_place / "pivotta_prefs.json", p.prefs_file},
                                                      {c.old_place / "pivotta_units.json", p.units_file}}));
    EXPECT_EQ(p.legacy_files, (std::vector<LegacyFile>{{c.old_place / "gyrelle_prefs.json", p.prefs_file},
                                                       {c.old_place / "gyrelle_units.json", p.units_file}}));
    EXPECT_EQ(p.old_log_dir, c.old_place / "pivotta_logs");
    // The log folder hangs off the documents folder passed in as "/docs", so it is the same in
    // every row whatever the environment says.
    EXPECT_EQ(p.log_dir, fs::path("/docs/Kelvane/pivotta_logs"));
  }
}

// The environment sets HOME and XDG_CONFIG_HOME inside the temporary folder, so no test reads or
// writes the real settings of whoever runs it.
class CarryOver : public ::testing::Test {
 protected:
  TempDir tmp;
  // Must stay below tmp: members are initialised in the order they are declared, and both this
  // initialiser and the one of old_place use tmp.
  Paths paths = Paths::from_environment(
      fixed_env({{"HOME", (tmp / "home").string()}, {"XDG_CONFIG_HOME", (tmp / "config").string()}}), tmp / "docs", "",
      SettingsPlace::Xdg);
  // Written out by hand instead of taken from paths.old_settings_dir, so the tests do not lean on
  // the value they check. It holds because the fixture's environment has no APPDATA.
  fs::path old_place = tmp / "home" / "Kelvane";

  // Takes a full path, as Paths gives them, and turns it into a name relative to the temporary
  // folder for tmp.write. The parent folders are made first, since neither place exists when a
  // test starts.
  void put(const fs::path& file, std::string_view bytes) const {
    fs::create_directories(file.parent_path());
    tmp.write(fs::relative(file, tmp.path()).string(), bytes);
  }
  std::string get(const fs::path& file) const { return tmp.read(file); }
  std::string moved_notice() const {
    return "Settings and the unit store are now kept in " + (tmp / "config" / "Kelvane").string() + " (copied from " +
           old_place.string() + ", which is no longer used).";
  }
};

TEST_F(CarryOver, ANewUserStartsWithTheDefaultsAndNothingIsMade) {
  UserFiles files = open_user_files(paths);
  EXPECT_EQ(files.prefs.json(), pref_defaults());
  EXPECT_EQ(files.units.size(), 0u);
  EXPECT_TRUE(files.notices.empty());
  // Opening must not leave an empty settings folder behind when there is nothing to carry over.
  EXPECT_FALSE(fs::exists(paths.settings_dir));
  EXPECT_FALSE(fs::exists(old_place));
}

TEST_F(CarryOver, TheOldPlacesFilesAreCarriedOnceAndKept) {
  // The three values of stops tell the sources apart: 12 comes from the current name, 48 from the
  // former name, and anything else would be a default.
  put(old_place / "pivotta_prefs.json", "{\"stops\": 12}");
  put(old_place / "pivotta_units.json", "{\"AA\": {\"alias\": \"Desk\"}}");
  // A former-name file beside them is older than the current one.
  put(old_place / "gyrelle_prefs.json", "{\"stops\": 48}");
  put(old_place / "pivotta_logs" / "pivotta_20240101.txt", "old day\n");

  UserFiles files = open_user_files(paths);
  EXPECT_EQ(files.prefs.integer("stops"), 12);
  EXPECT_EQ(files.units.entry("AA")["alias"], "Desk");
  EXPECT_EQ(files.prefs.file().path(), tmp / "config" / "Kelvane" / "pivotta_prefs.json");
  EXPECT_EQ(files.units.file().path(), tmp / "config" / "Kelvane" / "pivotta_units.json");
  // Compared byte for byte, space after the colon included, so the file has to be copied as it
  // stands and not parsed and written out again.
  EXPECT_EQ(get(paths.prefs_file), "{\"stops\": 12}");
  EXPECT_EQ(get(paths.log_dir / "pivotta_20240101.txt"), "old day\n");
  // An assertion that stops the test, because the next lines index both notices: the settings
  // first, then the logs.
  ASSERT_EQ(files.notices.size(), 2u);
  EXPECT_EQ(files.notices[0], moved_notice());
  EXPECT_TRUE(files.notices[1].starts_with("Log files are now kept in")) << files.notices[1];
  EXPECT_EQ(get(old_place / "pivotta_prefs.json"), "{\"stops\": 12}");  // the old files are kept

  // Once: a change made in the new place stands, and nothing is said again.
  put(paths.prefs_file, "{\"stops\": 24}");
  // Both places now differ from the first run, so a second copy would show as 99 and values kept
  // from the first run as 12. Only reading the new place afresh gives 24.
  put(old_place / "pivotta_prefs.json", "{\"stops\": 99}");
  UserFiles again = open_user_files(paths);
  EXPECT_EQ(again.prefs.integer("stops"), 24);
  EXPECT_TRUE(again.notices.empty());
}

// Each file exists in both places, so nothing is copied and there is no notice to give.
TEST_F(CarryOver, WithBothPlacesTheNewOneStands) {
  put(old_place / "pivotta_prefs.json", "{\"stops\": 12}");
  put(old_place / "pivotta_units.json", "{\"AA\": {\"alias\": \"Old\"}}");
  put(paths.prefs_file, "{\"stops\": 36}");
  put(paths.units_file, "{\"AA\": {\"alias\": \"New\"}}");
  UserFiles files = open_user_files(paths);
  EXPECT_EQ(files.prefs.integer("stops"), 36);
  EXPECT_EQ(files.units.entry("AA")["alias"], "New");
  EXPECT_TRUE(files.notices.empty());
}

// The copy takes the current name on the way, with no stop under that name in the old place. The
// user gets the welcome notice alone, not the moved notice as well.
TEST_F(CarryOver, FormerNameFilesInTheOldPlaceComeStraightToTheNewOne) {
  put(old_place / "gyrelle_units.json", "{\"AA\": {\"alias\": \"Desk\"}}");
  UserFiles files = open_user_files(paths);
  EXPECT_EQ(files.units.entry("AA")["alias"], "Desk");
  EXPECT_EQ(get(paths.units_file), "{\"AA\": {\"alias\": \"Desk\"}}");
  EXPECT_EQ(files.notices, std::vector<std::string>{welcome_notice()});
}

}  // namespace
}  // namespace pivotta
