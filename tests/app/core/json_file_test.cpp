// The JSON files' written form against python3's json.dumps(indent=2), the
// tolerant reader, and saving whole or not at all.
#include "tests/support/source_paths.h"
#include "app/core/json_file.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path DATA = fs::path(::pivotta::testing::test_data_dir()) / "app" / "core" / "json";

std::string read_bytes(const fs::path& p) { return read_file_bytes(p); }

// The platform's line ends are the only difference a file may have from the golden text.
std::string with_lf(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

TEST(JsonFile, WrittenFormMatchesPythonsIndentedDumpsByteForByte) {
  const std::optional<Json> cases = parse_json_text(read_bytes(DATA / "cases.json"));
  ASSERT_TRUE(cases.has_value());
  ASSERT_GE(cases->size(), 8u);
  for (const auto& [name, value] : cases->items()) {
    SCOPED_TRACE(name);
    const std::string golden = read_bytes(DATA / (name + ".json"));
    const std::string text = json_file_text(value);
    EXPECT_EQ(with_lf(text), golden);
#if !defined(_WIN32)
    EXPECT_EQ(text, golden);  // LF line ends, nothing after the last bracket
#endif
  }
}

TEST(JsonFile, GoldenFilesReadBackToTheSameValues) {
  const Json cases = *parse_json_text(read_bytes(DATA / "cases.json"));
  for (const auto& [name, value] : cases.items()) {
    if (name == "non_finite") continue;  // written as null: not the same value
    SCOPED_TRACE(name);
    const std::optional<Json> back = parse_json_text(read_bytes(DATA / (name + ".json")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(json_file_text(*back), json_file_text(value));
  }
}

TEST(JsonFile, ReaderAcceptsNanAndInfinitiesOutsideStringsOnly) {
  const std::optional<Json> v = parse_json_text(
      R"({"a": NaN, "NaN": "NaN", "b": [Infinity, -Infinity, 1], "c": {"Infinity": -Infinity}, "d": 2.5})");
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(std::isnan((*v).at("a").get<double>()));
  EXPECT_EQ((*v).at("NaN"), "NaN");
  EXPECT_EQ((*v).at("b")[0].get<double>(), INFINITY);
  EXPECT_EQ((*v).at("b")[1].get<double>(), -INFINITY);
  EXPECT_EQ((*v).at("b")[2], 1);
  EXPECT_EQ((*v).at("c").at("Infinity").get<double>(), -INFINITY);
  EXPECT_EQ((*v).at("d"), 2.5);
  // Keys keep the file's order.
  const std::vector<std::string> keys = json_keys(*v);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "NaN", "b", "c", "d"}));
}

TEST(JsonFile, ReaderRefusesWhatIsNotJson) {
  for (const std::string_view text : {"", "{", "{\"a\": nan}", "{\"a\": -NaN}", "{\"a\": infinity}",
                                      "{\"a\": 1,}", "{'a': 1}", "{\"a\": \"\xC3\"}", "{\"a\": 1} x",
                                      "\"unterminated"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_json_text(text).has_value());
  }
}

TEST(JsonFile, ByteOrderMarkIsSkipped) {
  const std::optional<Json> v = parse_json_text("\xEF\xBB\xBF{\"stops\": 12}");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v).at("stops"), 12);
}

TEST(JsonFile, LoadTellsMissingOkAndUnreadable) {
  TempDir tmp;
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // empty: no file at all
    FileState state;
    std::size_t members;
  };
  const Case cases[] = {
      {"missing", std::nullopt, FileState::missing, 0},
      {"object", "{\"a\": 1, \"b\": NaN}", FileState::ok, 2},
      {"bom", "\xEF\xBB\xBF{\"a\": 1}", FileState::ok, 1},
      {"array", "[1, 2]", FileState::unreadable, 0},
      {"number", "12", FileState::unreadable, 0},
      {"broken", "{\"a\": ", FileState::unreadable, 0},
      {"latin1", "{\"a\": \"\xE9t\xE9\"}", FileState::unreadable, 0},
      {"empty", "", FileState::unreadable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp / (std::string(c.name) + ".json");
    if (c.bytes) tmp.write(file.filename().string(), *c.bytes);
    const LoadedJson loaded = load_json_file(file);
    EXPECT_EQ(loaded.state, c.state);
    EXPECT_TRUE(loaded.value.is_object());
    EXPECT_EQ(loaded.value.size(), c.members);
  }
  fs::create_directory(tmp / "folder.json");
  EXPECT_EQ(load_json_file(tmp / "folder.json").state, FileState::unreadable);
}

TEST(JsonFile, SaveMakesTheFolderAndLeavesNoTmp) {
  TempDir tmp;
  const fs::path file = tmp / "a/b/settings.json";
  Json data = {{"x", 1}, {"y", "é"}};
  EXPECT_FALSE(save_json(file, data).has_value());
  EXPECT_EQ(tmp.read(file), json_file_text(data));
  EXPECT_FALSE(fs::exists(tmp_path(file)));
  EXPECT_EQ(load_json_file(file).value, data);
}

TEST(JsonFile, SaveBlockedByAFolderNamedTmpKeepsTheOldFileAndReturnsTheFailure) {
  TempDir tmp;
  const fs::path file = tmp / "pivotta_prefs.json";
  ASSERT_FALSE(save_json(file, Json{{"old", true}}).has_value());
  const std::string before = tmp.read(file);
  fs::create_directory(tmp_path(file));

  const std::optional<OsError> failure = save_json(file, Json{{"new", true}});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind_name(), "OSError");
  EXPECT_NE(std::string(failure->what()).find("pivotta_prefs.json.tmp'"), std::string::npos) << failure->what();
  EXPECT_EQ(std::string(failure->what()).rfind("[Errno ", 0), 0u) << failure->what();
  EXPECT_EQ(tmp.read(file), before);
  EXPECT_EQ(load_json_file(file).value, (Json{{"old", true}}));
}

TEST(JsonFile, SessionRecordRaisesAndMakesNoFolder) {
  TempDir tmp;
  const fs::path file = tmp / "no_such_session/session.json";
  EXPECT_THROW(write_session_json(file, Json{{"a", 1}}), OsError);
  EXPECT_FALSE(fs::exists(file.parent_path()));

  const fs::path record = tmp / "session.json";
  write_session_json(record, Json{{"n", 1}});
  fs::create_directory(tmp_path(record));
  EXPECT_THROW(write_session_json(record, Json{{"n", 2}}), OsError);
  EXPECT_EQ(load_json_file(record).value, (Json{{"n", 1}}));
}

TEST(JsonFile, NonFiniteNumbersAreWrittenAsNull) {
  const Json data = {{"a", NAN}, {"b", Json::array({INFINITY, -1.5})}};
  EXPECT_EQ(with_lf(json_file_text(data)), "{\n  \"a\": null,\n  \"b\": [\n    null,\n    -1.5\n  ]\n}");
}

TEST(UserFile, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveOnly) {
  TempDir tmp;
  const fs::path file = tmp.write("pivotta_prefs.json", "{\"stops\": 12,, oops");
  UserFile user(file, load_json_file(file).state);
  ASSERT_EQ(user.found(), FileState::unreadable);

  // 2024-10-24 12:00:00 UTC; the stamp is local time, so only its shape is fixed.
  EXPECT_FALSE(user.save(Json{{"stops", 24}}, 1729771200.0).has_value());
  ASSERT_TRUE(user.kept_as().has_value());
  const std::string kept = user.kept_as()->filename().string();
  EXPECT_EQ(kept.rfind("pivotta_prefs.json.unreadable-", 0), 0u) << kept;
  EXPECT_EQ(kept.size(), std::string("pivotta_prefs.json.unreadable-20241024_120000").size()) << kept;
  EXPECT_EQ(tmp.read(*user.kept_as()), "{\"stops\": 12,, oops");
  EXPECT_EQ(load_json_file(file).value, (Json{{"stops", 24}}));

  // Later saves replace the file as usual and keep nothing more.
  EXPECT_FALSE(user.save(Json{{"stops", 36}}, 1729771200.0).has_value());
  int kept_files = 0;
  for (const auto& item : fs::directory_iterator(tmp.path())) {
    kept_files += item.path().filename().string().find(".unreadable-") != std::string::npos;
  }
  EXPECT_EQ(kept_files, 1);
}

TEST(UserFile, TwoUnreadableFilesInOneSecondAreBothKept) {
  TempDir tmp;
  const fs::path file = tmp / "pivotta_units.json";
  for (const char* bytes : {"first broken", "second broken"}) {
    tmp.write("pivotta_units.json", bytes);
    UserFile user(file, FileState::unreadable);
    EXPECT_FALSE(user.save(Json::object(), 1729771200.0).has_value());
  }
  std::vector<std::string> kept;
  for (const auto& item : fs::directory_iterator(tmp.path())) {
    if (item.path().filename().string().find(".unreadable-") != std::string::npos) kept.push_back(tmp.read(item.path()));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first broken", "second broken"}));
}

TEST(UserFile, AMissingOrReadableFileIsNeverMoved) {
  TempDir tmp;
  const fs::path file = tmp.write("pivotta_prefs.json", "{}");
  for (const FileState state : {FileState::missing, FileState::ok}) {
    UserFile user(file, state);
    EXPECT_FALSE(user.save(Json{{"a", 1}}, 0.0).has_value());
    EXPECT_FALSE(user.kept_as().has_value());
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace pivotta
