// Carrying over the former name's files and the old log folder, then loading.
#include "app/core/migration.h"

#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs the migration calls on real files in a temporary folder that is fresh for each test. A test
// lays out former settings files or an old log folder with put, calls migrate_legacy_files,
// move_old_logs or open_user_files, then reads the results back with get. Repeated calls matter as
// much as the first: once everything is carried over they must report nothing, and after a blocked
// step they must finish the work. open_user_files is tested last, as it joins both migrations with
// the loading.
class Migration : public ::testing::Test {
 protected:
  TempDir tmp;
  // Built from tmp, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  Paths paths = tmp.paths();

  // Creates the missing parent folders first, so a test can place a file in a folder that does not
  // exist yet. The path is made relative because TempDir::write is given a name below the
  // temporary folder, while Paths holds full ones.
  void put(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    tmp.write(fs::relative(file, tmp.path()).string(), bytes);
  }
  std::string get(const fs::path& file) { return tmp.read(file); }
};

TEST_F(Migration, BothFormerFilesAreCopiedOnceThenNeverAgain) {
  put(paths.legacy_files[0].former, "{\"stops\": 12}");
  put(paths.legacy_files[1].former, "{\"AA\": {\"alias\": \"Desk\"}}");
  // The result lists the former names of the files copied, in the order of legacy_files.
  EXPECT_EQ(migrate_legacy_files(paths), (std::vector<std::string>{"gyrelle_prefs.json", "gyrelle_units.json"}));
  EXPECT_EQ(get(paths.prefs_file), "{\"stops\": 12}");  // byte for byte
  EXPECT_EQ(get(paths.units_file), "{\"AA\": {\"alias\": \"Desk\"}}");
  EXPECT_TRUE(fs::exists(paths.legacy_files[0].former));  // former files are kept
  // The former files still exist, so it is the presence of the current files that stops a second
  // copy.
  EXPECT_TRUE(migrate_legacy_files(paths).empty());
}

TEST_F(Migration, OnlyWhatIsMissingIsCopied) {
  put(paths.legacy_files[0].former, "{\"stops\": 12}");
  put(paths.prefs_file, "{\"stops\": 36}");
  put(paths.legacy_files[1].former, "{}");
  // Each file is decided on its own: the settings already exist and are left alone, while the
  // units file is still copied.
  EXPECT_EQ(migrate_legacy_files(paths), (std::vector<std::string>{"gyrelle_units.json"}));
  EXPECT_EQ(get(paths.prefs_file), "{\"stops\": 36}");
}

TEST_F(Migration, ACurrentNameTakenByAFolderIsNotCopiedOver) {
  put(paths.legacy_files[0].former, "{}");
  fs::create_directories(paths.prefs_file);
  // A folder at the current name counts as taken, so the former file is skipped and no error comes
  // out.
  EXPECT_TRUE(migrate_legacy_files(paths).empty());
}

TEST_F(Migration, ABlockedCopyLeavesNoCurrentFileAndIsRetriedAtTheNextStart) {
  put(paths.legacy_files[0].former, "{\"stops\": 12}");
  fs::create_directories(tmp_path(paths.prefs_file));  // the copy's .tmp cannot be written
  // A failed copy does not throw; it shows only as a name absent from the result.
  EXPECT_TRUE(migrate_legacy_files(paths).empty());
  EXPECT_FALSE(fs::exists(paths.prefs_file));

  // With the obstacle gone the same call succeeds, because the failed try left no current file
  // that would count as already carried over.
  fs::remove(tmp_path(paths.prefs_file));
  EXPECT_EQ(migrate_legacy_files(paths), (std::vector<std::string>{"gyrelle_prefs.json"}));
  EXPECT_EQ(get(paths.prefs_file), "{\"stops\": 12}");
}

TEST_F(Migration, OldLogsAreMovedAndSameDayFilesMergedOldLinesFirst) {
  put(paths.old_log_dir / "pivotta_20240101.txt", "old day one\n");
  put(paths.old_log_dir / "pivotta_20240102.txt", "old day two\n");
  put(paths.log_dir / "pivotta_20240102.txt", "new day two\n");
  // The count covers both ways of carrying a log over: one file is moved as it is, the other is
  // merged into the file of the same day.
  EXPECT_EQ(move_old_logs(paths), 2);
  EXPECT_EQ(get(paths.log_dir / "pivotta_20240101.txt"), "old day one\n");
  EXPECT_EQ(get(paths.log_dir / "pivotta_20240102.txt"), "old day two\nnew day two\n");
  EXPECT_FALSE(fs::exists(paths.old_log_dir));
  // The first call removed the emptied folder, and a missing old folder gives zero, not an error.
  EXPECT_EQ(move_old_logs(paths), 0);
}

TEST_F(Migration, OtherFilesKeepTheOldLogFolder) {
  put(paths.old_log_dir / "a.txt", "a");
  put(paths.old_log_dir / "notes.md", "keep me");
  // Only a.txt is carried over and counted. notes.md stays, and so the old folder must stay with
  // it.
  EXPECT_EQ(move_old_logs(paths), 1);
  EXPECT_TRUE(fs::exists(paths.log_dir / "a.txt"));
  EXPECT_EQ(get(paths.old_log_dir / "notes.md"), "keep me");
}

TEST_F(Migration, ALogFolderThatIsTheOldOneMovesNothing) {
  put(paths.old_log_dir / "a.txt", "a");
  // Passing the settings folder as the log root puts the logs in its pivotta_logs subfolder, which
  // is exactly where old_log_dir points.
  const Paths same = Paths::from_environment(testing::fixed_env({{"HOME", (tmp / "home").string()},
                                                                 {"USERPROFILE", (tmp / "home").string()},
                                                                 {"APPDATA", (tmp / "appdata").string()}}),
                                             tmp / "docs", paths.settings_dir);
  // Checks the premise of the test; if the two folders differed, the zero below would prove
  // nothing.
  ASSERT_EQ(same.log_dir, same.old_log_dir);
  EXPECT_EQ(move_old_logs(same), 0);
  EXPECT_EQ(get(same.old_log_dir / "a.txt"), "a");
#if !defined(_WIN32)
  // Reached through a link, too.
  fs::create_directories(paths.log_dir.parent_path());
  // Now the two paths differ as text but lead to the same folder, so comparing their spelling
  // would not be enough to spot it. The parent is made first because the link itself must be the
  // log_dir entry.
  fs::create_directory_symlink(paths.old_log_dir, paths.log_dir);
  EXPECT_EQ(move_old_logs(paths), 0);
  EXPECT_EQ(get(paths.old_log_dir / "a.txt"), "a");
#endif
}

TEST_F(Migration, ABlockedMergeStopsWithTheCountSoFarAndLosesNothing) {
  put(paths.old_log_dir / "day.txt", "old\n");
  put(paths.log_dir / "day.txt", "new\n");
  // A folder where the merge would write its .tmp file makes the merge fail. Both day files must
  // then keep their own content, so no line is lost or doubled.
  fs::create_directories(tmp_path(paths.log_dir / "day.txt"));
  EXPECT_EQ(move_old_logs(paths), 0);
  EXPECT_EQ(get(paths.old_log_dir / "day.txt"), "old\n");
  EXPECT_EQ(get(paths.log_dir / "day.txt"), "new\n");

  fs::remove(tmp_path(paths.log_dir / "day.txt"));
  // The retry merges from the untouched originals, and the one merged file counts as one.
  EXPECT_EQ(move_old_logs(paths), 1);
  EXPECT_EQ(get(paths.log_dir / "day.txt"), "old\nnew\n");
}

TEST_F(Migration, OpenUserFilesMigratesThenLoadsAndReturnsTheNotices) {
  put(paths.legacy_files[0].former, "{\"stops\": 12, \"unknown\": 1}");
  put(paths.legacy_files[1].former, "{\"AA\": {\"alias\": \"Desk\"}}");
  put(paths.old_log_dir / "a.txt", "a");
  put(paths.old_log_dir / "b.txt", "b");

  UserFiles files = open_user_files(paths);
  EXPECT_EQ(files.prefs.integer("stops"), 12);
  // The settings pass through the forgiving loader after the copy, so a key the defaults lack is
  // dropped here although the copied file still has it.
  EXPECT_FALSE(files.prefs.has("unknown"));
  EXPECT_EQ(files.units.entry("AA")["alias"], "Desk");
  EXPECT_EQ(files.prefs.file().path(), paths.prefs_file);
  EXPECT_EQ(files.units.file().path(), paths.units_file);
  // The log notice comes before the welcome, and its "2" is the count of a.txt and b.txt moved
  // above.
  EXPECT_EQ(files.notices,
            (std::vector<std::string>{
                "Log files are now kept in Documents > Kelvane > pivotta_logs (2 earlier file(s) moved there). "
                "Help > Open Log Folder opens it.",
                "Welcome to Pivotta (formerly Gyrelle): your settings, Precision Tuning results, tilt limits, unit "
                "names and keys were carried over."}));

  // Both migrations find nothing left to do on a second start, so the user sees each notice once.
  EXPECT_TRUE(open_user_files(paths).notices.empty());
}

TEST_F(Migration, NothingToCarryOverGivesTheDefaultsAndNoNotice) {
  UserFiles files = open_user_files(paths);
  EXPECT_EQ(files.prefs.json(), pref_defaults());
  EXPECT_EQ(files.units.size(), 0u);
  EXPECT_TRUE(files.notices.empty());
  EXPECT_FALSE(fs::exists(paths.settings_dir));  // loading creates nothing
}

}  // namespace
}  // namespace pivotta
