// Where the settings, the unit store and the logs go, from the environment.
#include "app/core/paths.h"

#include <gtest/gtest.h>

#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::fixed_env;

#if defined(_WIN32)
// Checks how Paths::from_environment turns environment variables, a documents folder and an
// optional log root into the full set of file locations. The environment is a fixed map, so the
// results do not depend on the machine; only the name of the home variable differs by platform.
// The remaining tests cover the conversions between UTF-8, QString and paths, and the folder of
// the running program.
const char* const HOME_VAR = "USERPROFILE";
#else
const char* const HOME_VAR = "HOME";
#endif

TEST(Paths, FromTheEnvironmentInTheApplicationDataFolder) {
  const fs::path home = "/home/ana";
  // Settings go to Kelvane under APPDATA, or under the home folder when APPDATA is unset or empty.
  // Logs go to Kelvane/pivotta_logs under the documents folder, with home/Documents standing in
  // when none is given. A log root replaces both the documents folder and the Kelvane level:
  // "/logs" gives "/logs/pivotta_logs".
  const struct {
    const char* name;
    std::map<std::string, std::string, std::less<>> env;
    fs::path documents;
    fs::path log_root;
    fs::path settings;
    fs::path logs;
  } cases[] = {
      {"APPDATA set", {{HOME_VAR, "/home/ana"}, {"APPDATA", "/roam"}}, "/docs", "", "/roam/Kelvane",
       "/docs/Kelvane/pivotta_logs"},
      {"APPDATA unset", {{HOME_VAR, "/home/ana"}}, "/docs", "", home / "Kelvane", "/docs/Kelvane/pivotta_logs"},
      {"APPDATA empty counts as unset", {{HOME_VAR, "/home/ana"}, {"APPDATA", ""}}, "/docs", "", home / "Kelvane",
       "/docs/Kelvane/pivotta_logs"},
      {"APPDATA with a leading tilde", {{HOME_VAR, "/home/ana"}, {"APPDATA", "~/roam"}}, "/docs", "",
       home / "roam" / "Kelvane", "/docs/Kelvane/pivotta_logs"},
      {"a tilde inside is a name", {{HOME_VAR, "/home/ana"}, {"APPDATA", "/x/~y"}}, "/docs", "", "/x/~y/Kelvane",
       "/docs/Kelvane/pivotta_logs"},
      {"no documents folder reported", {{HOME_VAR, "/home/ana"}}, "", "", home / "Kelvane",
       home / "Documents" / "Kelvane" / "pivotta_logs"},
      {"documents moved by a sync service", {{HOME_VAR, "/home/ana"}}, "/cloud/Docs", "", home / "Kelvane",
       "/cloud/Docs/Kelvane/pivotta_logs"},
      {"log root set", {{HOME_VAR, "/home/ana"}}, "/docs", "/logs", home / "Kelvane", "/logs/pivotta_logs"},
      {"UTF-8 names", {{HOME_VAR, "/home/\xC3\xA9va"}, {"APPDATA", "/r\xC3\xB4le"}}, "/docs", "",
       path_from_utf8("/r\xC3\xB4le") / "Kelvane", "/docs/Kelvane/pivotta_logs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Paths p = Paths::from_environment(fixed_env(c.env), c.documents, c.log_root, SettingsPlace::Appdata);
    EXPECT_EQ(p.settings_dir, c.settings);
    EXPECT_EQ(p.prefs_file, c.settings / "pivotta_prefs.json");
    EXPECT_EQ(p.units_file, c.settings / "pivotta_units.json");
    // An assertion that stops the test, since the next lines index both entries.
    ASSERT_EQ(p.legacy_files.size(), 2u);
    // Each entry pairs a former file with its current one, and both lie in the same settings
    // folder.
    EXPECT_EQ(p.legacy_files[0], (LegacyFile{c.settings / "gyrelle_prefs.json", p.prefs_file}));
    EXPECT_EQ(p.legacy_files[1], (LegacyFile{c.settings / "gyrelle_units.json", p.units_file}));
    EXPECT_EQ(p.log_dir, c.logs);
    // The old log folder follows the settings folder, even when a log root is set.
    EXPECT_EQ(p.old_log_dir, c.settings / "pivotta_logs");
    // With SettingsPlace::Appdata the settings stay in their old folder, so there are no files to
    // list as moved.
    EXPECT_EQ(p.old_settings_dir, c.settings);
    EXPECT_TRUE(p.moved_files.empty());
  }
}

TEST(Paths, Utf8RoundTrips) {
  // Covers ASCII, two-byte and three-byte characters with a separator, and a four-byte character,
  // which takes a surrogate pair in UTF-16 and so in QString.
  for (const char* text : {"plain", "\xC3\x89t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x93\xB7.json"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(path_to_utf8(path_from_utf8(text)), text);
    EXPECT_EQ(path_from_qstring(QString::fromUtf8(text)), path_from_utf8(text));
    EXPECT_EQ(path_to_qstring(path_from_utf8(text)), QString::fromUtf8(text));
  }
}

TEST(Paths, ProgramFolderAndIcon) {
  // Must hold before the lines below dereference the optional.
  ASSERT_TRUE(running_exe().has_value());
  EXPECT_TRUE(running_exe()->is_absolute());
  EXPECT_EQ(app_dir(), fs::weakly_canonical(*running_exe()).parent_path());
  EXPECT_EQ(icon_file("/opt/pivotta"), fs::path("/opt/pivotta/_internal/.assets/Kelvane_icon.ico"));
  EXPECT_TRUE(is_frozen());
}

}  // namespace
}  // namespace pivotta
