// What the window says about its two files: a save through a settings folder
// that cannot be written logs one red line naming the file and the reason,
// closing with a change that could not be written says so before the window
// goes, and a damaged or special file found at start is set aside (or left)
// with one line that says where the copy is.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::ShellTest;

std::string lower(std::string_view colour) {
  return QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size())).toLower().toStdString();
}

class SavesTest : public ShellTest {
 protected:
  // The log's lines from `from` on, and the colour of each.
  std::vector<std::pair<std::string, std::string>> since(MainWindow& w, std::size_t from) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::vector<std::string> all = lines(w);
    for (std::size_t i = from; i < all.size(); ++i) out.emplace_back(all[i], colour_of_line(w, static_cast<int>(i)));
    return out;
  }
  // The names in the settings folder, sorted.
  std::vector<std::string> settings_files() {
    std::vector<std::string> out;
    for (const auto& item : fs::directory_iterator(paths.settings_dir)) out.push_back(path_to_utf8(item.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SavesTest, EachFailedSaveLogsOneRedLineNamingTheFileAndTheReason) {
  const auto w = make();
  block_settings_folder();
  const std::size_t before = lines(*w).size();
  MainWindow& owner = *w;
  owner.save_settings();
  EXPECT_FALSE(!w->gear().save_store().has_value());
  owner.save_settings();
  const auto said = since(*w, before);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_TRUE(is_save_failure(said[0].first, "Settings", paths.prefs_file)) << said[0].first;
  EXPECT_TRUE(is_save_failure(said[1].first, "Unit records", paths.units_file)) << said[1].first;
  EXPECT_TRUE(is_save_failure(said[2].first, "Settings", paths.prefs_file)) << said[2].first;
  for (const auto& [text, colour] : said) EXPECT_EQ(colour, lower(C_RED)) << text;
  // The reason names the place that stopped the write.
  EXPECT_NE(said[0].first.find(path_to_utf8(paths.settings_dir)), std::string::npos) << said[0].first;
  EXPECT_EQ(tmp.read(paths.settings_dir), "not a folder");
  w->close();
}

TEST_F(SavesTest, AWorkingSaveSaysNothingAndAnswersTrue) {
  const auto w = make();
  const std::size_t before = lines(*w).size();
  MainWindow& owner = *w;
  owner.save_settings();
  EXPECT_TRUE(!w->gear().save_store().has_value());
  EXPECT_EQ(lines(*w).size(), before);
  w->close();
  EXPECT_EQ(prompter->log().count("notice"), 0u);
}

// Settings changed and unit records unchanged: the box at closing names what is
// lost, and only that; the window closes all the same.
TEST_F(SavesTest, ClosingWithAChangeThatCannotBeWrittenSaysSoBeforeTheWindowGoes) {
  const auto w = make();
  block_settings_folder();
  w->prefs().set("card_last_source", "/media/card");
  w->show();
  EXPECT_TRUE(w->close());
  ASSERT_EQ(prompter->log().count("notice"), 1u);
  const Json args = prompter->log().calls("notice").at(0).args;
  EXPECT_EQ(args[0], "Changes not saved");
  const std::string text = args[1].get<std::string>();
  EXPECT_EQ(text.rfind("What changed could not be saved, and it is lost as Pivotta closes:\n\nSettings: [Errno ", 0), 0u)
      << text;
  EXPECT_TRUE(text.ends_with("\n" + path_to_utf8(paths.prefs_file))) << text;
  EXPECT_EQ(text.find("Unit records"), std::string::npos) << text;
  // Both failed saves are in the day's log file, which outlives the window.
  const std::string day = day_file();
  EXPECT_NE(day.find("Settings could not be saved: [Errno "), std::string::npos);
  EXPECT_NE(day.find("Unit records could not be saved: [Errno "), std::string::npos);
}

// Nothing changed since the files were last written (by the closing before):
// the failed saves are logged, but nothing is lost, so closing asks for no
// attention.
TEST_F(SavesTest, ClosingWithNothingChangedNeedsNoBoxEvenWhenTheSavesFail) {
  make()->close();
  const auto w = make();
  block_settings_folder();
  w->show();
  EXPECT_TRUE(w->close());
  EXPECT_EQ(prompter->log().count("notice"), 0u);
  const std::vector<std::string> all = lines(*w);
  ASSERT_GE(all.size(), 2u);
  EXPECT_TRUE(is_save_failure(all[all.size() - 2], "Settings", paths.prefs_file)) << all[all.size() - 2];
  EXPECT_TRUE(is_save_failure(all.back(), "Unit records", paths.units_file)) << all.back();
}

// A damaged file is kept beside its place at once, and the log says where.
TEST_F(SavesTest, DamagedFilesAreSetAsideAtStartWithOneLineEach) {
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"stops\": 12,, oops");
  tmp.write("appdata/Kelvane/pivotta_units.json", "[\"not\", \"a\", \"table\"]");
  const auto w = make();
  const std::string prefs_copy = path_to_utf8(paths.prefs_file) + ".unreadable-20261217_093005";
  const std::string units_copy = path_to_utf8(paths.units_file) + ".unreadable-20261217_093005";
  const auto said = since(*w, 0);
  ASSERT_EQ(said.size(), 4u);
  EXPECT_EQ(said[2].first, "[09:30:05]  The settings file " + path_to_utf8(paths.prefs_file) +
                               " could not be read (it is not valid JSON text): it is kept as " + prefs_copy +
                               ", and every setting starts from its default.");
  EXPECT_EQ(said[3].first, "[09:30:05]  The unit records " + path_to_utf8(paths.units_file) +
                               " could not be read (its top level is not a JSON object): it is kept as " + units_copy +
                               ", and no unit has a name, role, tuning or tilt limits until they are set again.");
  EXPECT_EQ(said[2].second, lower(C_WARN));
  EXPECT_EQ(said[3].second, lower(C_WARN));
  EXPECT_EQ(tmp.read(prefs_copy), "{\"stops\": 12,, oops");
  EXPECT_EQ(tmp.read(units_copy), "[\"not\", \"a\", \"table\"]");
  EXPECT_EQ(w->prefs().integer("stops"), 24);
  w->show();
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1100, 720)}) {
    w->resize(size);
    testing::grab(w.get(), QString("saves_set_aside_%1").arg(size.width()));
  }
  w->close();
  // The copies stay as they are; the closing writes fresh files in their place.
  EXPECT_EQ(settings_files(), (std::vector<std::string>{"pivotta_prefs.json", "pivotta_prefs.json.unreadable-20261217_093005",
                                                        "pivotta_units.json",
                                                        "pivotta_units.json.unreadable-20261217_093005"}));
  EXPECT_EQ(load_json_file(paths.prefs_file).state, FileState::ok);
  EXPECT_EQ(tmp.read(prefs_copy), "{\"stops\": 12,, oops");
}

#if !defined(_WIN32)
// A pipe as the settings file would hold the start for good and a link to
// /dev/zero would fill the memory: neither is opened, and the closing replaces
// them with real files.
TEST_F(SavesTest, APipeOrADeviceInAFilesPlaceIsNeverReadAndIsReplaced) {
  fs::create_directories(paths.settings_dir);
  ASSERT_EQ(::mkfifo(paths.prefs_file.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", paths.units_file);
  const auto w = make();
  const auto said = since(*w, 0);
  ASSERT_EQ(said.size(), 4u);
  EXPECT_EQ(said[2].first, "[09:30:05]  The settings file " + path_to_utf8(paths.prefs_file) +
                               " could not be read (it is not a regular file): every setting starts from its default, "
                               "and the next save replaces it.");
  EXPECT_EQ(said[3].first, "[09:30:05]  The unit records " + path_to_utf8(paths.units_file) +
                               " could not be read (it is not a regular file): no unit has a name, role, tuning or tilt "
                               "limits until they are set again, and the next save replaces it.");
  w->close();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paths.prefs_file)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paths.units_file)));
  EXPECT_EQ(load_json_file(paths.units_file).state, FileState::ok);
}
#endif

}  // namespace
}  // namespace pivotta
