// The JSON files' written form against python3's json.dumps(indent=2), the
// tolerant reader, and saving whole or not at all.
#include "tests/support/source_paths.h"
#include "app/core/json_file.h"

#include <algorithm>
#include <cmath>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

namespace fs = std::filesystem;
using testing::TempDir;

// Holds cases.json, an object of named values, and for each name a golden file called after it.
const fs::path DATA = fs::path(::pivotta::testing::test_data_dir()) / "app" / "core" / "json";

std::string read_bytes(const fs::path& p) { return read_file_bytes(p); }

// The platform's line ends are the only difference a file may have from the golden text.
std::string with_lf(std::string text) {
  // Drops a carriage return only when a line feed follows, so "a\r\nb\r" becomes "a\nb\r" and a
  // stray one still shows up as a difference.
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
  // Guards against a cut-down cases file, with which the loop would pass while checking little or
  // nothing.
  ASSERT_GE(cases->size(), 8u);
  for (const auto& [name, value] : cases->items()) {
    SCOPED_TRACE(name);
    const std::string golden = read_bytes(DATA / (name + ".json"));
    const std::string text = json_file_text(value);
    EXPECT_EQ(with_lf(text), golden);
#if !defined(_WIN32)
    // Compared again without with_lf, which would hide carriage returns written where none belong.
    EXPECT_EQ(text, golden);  // LF line ends, nothing after the last bracket
#endif
  }
}

// The values are compared by their written text, so a changed key order counts as a difference
// too.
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

// The bare words are read as numbers only where a value stands. The key and the string spelled NaN
// must stay text, so replacing the words throughout the input before parsing would fail here.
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

// The words for non-finite numbers are exact: other cases and -NaN are refused. The \xC3 row opens
// a two-byte UTF-8 character that the closing quote cuts short, and the row ending in x has text
// after a complete value.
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
    // An empty optional and an empty string are different cases: the first writes no file and
    // loads as missing, the second writes one of zero bytes, which is unreadable.
    std::optional<std::string> bytes;  // empty: no file at all
    FileState state;
    std::size_t members;
    const char* problem;
  };
  const Case cases[] = {
      {"missing", std::nullopt, FileState::missing, 0, ""},
      {"object", "{\"a\": 1, \"b\": NaN}", FileState::ok, 2, ""},
      {"bom", "\xEF\xBB\xBF{\"a\": 1}", FileState::ok, 1, ""},
      {"array", "[1, 2]", FileState::unreadable, 0, "its top level is not a JSON object"},
      {"number", "12", FileState::unreadable, 0, "its top level is not a JSON object"},
      {"broken", "{\"a\": ", FileState::unreadable, 0, "it is not valid JSON text"},
      {"latin1", "{\"a\": \"\xE9t\xE9\"}", FileState::unreadable, 0, "it is not valid JSON text"},
      {"empty", "", FileState::unreadable, 0, "it is not valid JSON text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp / (std::string(c.name) + ".json");
    if (c.bytes) tmp.write(file.filename().string(), *c.bytes);
    const LoadedJson loaded = load_json_file(file);
    EXPECT_EQ(loaded.state, c.state);
    // The value is an object even when nothing could be loaded, so callers can look up keys
    // without checking the state first.
    EXPECT_TRUE(loaded.value.is_object());
    EXPECT_EQ(loaded.value.size(), c.members);
    EXPECT_EQ(loaded.problem, c.problem);
  }
  fs::create_directory(tmp / "folder.json");
  EXPECT_EQ(load_json_file(tmp / "folder.json").state, FileState::unreadable);
  EXPECT_EQ(load_json_file(tmp / "folder.json").problem, "it is not a regular file");
}

// A pipe or a device in the file's place is never opened (a pipe would hold the
// start for good, /dev/zero fill the memory), and a file far larger than any real
// one is refused by its size, saying so.
TEST(JsonFile, OnlyRegularFilesUpToTheLimitAreRead) {
  // Two things are checked before any content is read: what kind of file it is, with links
  // followed, and its size. Each refusal has its own wording, which is fixed here.
  TempDir tmp;
  const std::string limit_text = "it holds more than 16 MB, far more than such a file ever holds, and is not read";
#if !defined(_WIN32)
  ASSERT_EQ(::mkfifo((tmp / "fifo.json").c_str(), 0600), 0);
  const LoadedJson fifo = load_json_file(tmp / "fifo.json");
  EXPECT_EQ(fifo.state, FileState::unreadable);
  EXPECT_EQ(fifo.problem, "it is not a regular file");
  // The link leads to a character device, so the type must be taken from the target and not from
  // the link.
  fs::create_symlink("/dev/zero", tmp / "zero.json");
  const LoadedJson zero = load_json_file(tmp / "zero.json");
  EXPECT_EQ(zero.state, FileState::unreadable);
  EXPECT_EQ(zero.problem, "it is not a regular file");
  // A link to a regular file is read through.
  tmp.write("real.json", "{\"a\": 1}");
  fs::create_symlink(tmp / "real.json", tmp / "link.json");
  EXPECT_EQ(load_json_file(tmp / "link.json").value, (Json{{"a", 1}}));
#endif
  // Valid JSON (an object padded with blanks) at the limit is read; a byte more is not.
  std::string at_limit(JSON_FILE_LIMIT, ' ');
  at_limit.front() = '{';
  at_limit.back() = '}';
  tmp.write("at_limit.json", at_limit);
  EXPECT_EQ(load_json_file(tmp / "at_limit.json").state, FileState::ok);
  at_limit.insert(1, " ");
  tmp.write("over.json", at_limit);
  const LoadedJson over = load_json_file(tmp / "over.json");
  EXPECT_EQ(over.state, FileState::unreadable);
  EXPECT_EQ(over.problem, limit_text);
  // The lower-level reader throws where load_json_file reports a state. Its text puts the quoted
  // path before the same reason.
  try {
    (void)read_regular_file(tmp / "over.json", JSON_FILE_LIMIT);
    ADD_FAILURE() << "read";
  } catch (const OsError& e) {
    EXPECT_NE(std::string(e.what()).find("over.json': " + limit_text), std::string::npos) << e.what();
  }
}

// An empty optional means the save worked. Missing parent folders are made on the way, and the
// temporary file must be gone afterwards.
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
  // A folder under the temporary name means the new text cannot be written there. The old file
  // must survive, so it may be replaced only once the new one is complete.
  fs::create_directory(tmp_path(file));

  const std::optional<OsError> failure = save_json(file, Json{{"new", true}});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind_name(), "OSError");
  EXPECT_NE(std::string(failure->what()).find("pivotta_prefs.json.tmp'"), std::string::npos) << failure->what();
  EXPECT_EQ(std::string(failure->what()).rfind("[Errno ", 0), 0u) << failure->what();
  EXPECT_EQ(tmp.read(file), before);
  EXPECT_EQ(load_json_file(file).value, (Json{{"old", true}}));
}

// Unlike save_json, this one throws and does not make the parent folder, so a session folder that
// has gone is not brought back by its record. The second half shows that a failed write leaves the
// earlier record as it was.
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

// JSON has no such numbers, so they are lost on writing. That is why the read-back test leaves out
// the non_finite case.
TEST(JsonFile, NonFiniteNumbersAreWrittenAsNull) {
  const Json data = {{"a", NAN}, {"b", Json::array({INFINITY, -1.5})}};
  EXPECT_EQ(with_lf(json_file_text(data)), "{\n  \"a\": null,\n  \"b\": [\n    null,\n    -1.5\n  ]\n}");
}

// The save needs to know how the file was found, so the state from loading is handed to UserFile.
// The damaged bytes go to a name with a time stamp before the new text takes the file's place.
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
  // The time zone of the machine changes the digits but not their number, so the length is
  // compared and not the stamp.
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

// Both rounds use the same time and so the same stamp; the second copy must find a free name
// instead of replacing the first. Each round needs its own UserFile, because one object sets a
// file aside only once.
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
  // A directory is listed in no fixed order, so the contents are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first broken", "second broken"}));
}

// At start the window sets a damaged file aside at once, to say where the copy
// is; the saves after that write as usual and keep nothing more.
TEST(UserFile, SetAsideKeepsTheUnreadableFileOnceAndSavesThenWrite) {
  TempDir tmp;
  const fs::path file = tmp.write("pivotta_units.json", "{broken");
  const LoadedJson loaded = load_json_file(file);
  UserFile user(file, loaded.state, loaded.problem);
  EXPECT_EQ(user.problem(), "it is not valid JSON text");
  EXPECT_FALSE(user.set_aside(1729771200.0).has_value());
  ASSERT_TRUE(user.kept_as().has_value());
  EXPECT_EQ(tmp.read(*user.kept_as()), "{broken");
  // The file is moved and not copied, so until the next save there is none under its usual name.
  EXPECT_FALSE(fs::exists(file));
  // The second call has nothing left to move and must report no failure for that.
  EXPECT_FALSE(user.set_aside(1729771200.0).has_value());
  EXPECT_FALSE(user.save(Json{{"a", 1}}, 1729771200.0).has_value());
  EXPECT_EQ(load_json_file(file).value, (Json{{"a", 1}}));
  int kept_files = 0;
  for (const auto& item : fs::directory_iterator(tmp.path())) {
    kept_files += item.path().filename().string().find(".unreadable-") != std::string::npos;
  }
  EXPECT_EQ(kept_files, 1);
}

// What a failed save loses: the data differs from what the file was last
// loaded or saved as until a save works.
TEST(UserFile, DiffersFromWhatWasLastLoadedOrSaved) {
  TempDir tmp;
  // A regular file stands where a parent folder is needed, so the folders cannot be made and the
  // save is sure to fail.
  const fs::path blocked = tmp.write("blocked", "a file where the settings folder should be");
  UserFile user(blocked / "Kelvane" / "pivotta_prefs.json", FileState::missing);
  // Until something is marked or saved, all data differs, even an empty object.
  EXPECT_TRUE(user.differs(Json::object()));
  user.mark_matched(Json{{"a", 1}});
  EXPECT_FALSE(user.differs(Json{{"a", 1}}));
  EXPECT_TRUE(user.differs(Json{{"a", 2}}));
  // The failed save returns its error and must not move the mark: {"a": 2} still differs, so the
  // change is known to be unsaved. The writable file below shows the mark moving on success.
  EXPECT_TRUE(user.save(Json{{"a", 2}}, 0.0).has_value());
  EXPECT_TRUE(user.differs(Json{{"a", 2}}));

  UserFile writable(tmp / "pivotta_prefs.json", FileState::missing);
  writable.mark_matched(Json{{"a", 1}});
  EXPECT_FALSE(writable.save(Json{{"a", 2}}, 0.0).has_value());
  EXPECT_FALSE(writable.differs(Json{{"a", 2}}));
}

// What counts is the state handed in, not the disk: the first round says missing although the file
// is there, and it is simply replaced.
TEST(UserFile, AMissingOrReadableFileIsNeverMoved) {
  TempDir tmp;
  const fs::path file = tmp.write("pivotta_prefs.json", "{}");
  for (const FileState state : {FileState::missing, FileState::ok}) {
    UserFile user(file, state);
    EXPECT_FALSE(user.save(Json{{"a", 1}}, 0.0).has_value());
    EXPECT_FALSE(user.kept_as().has_value());
  }
  // One entry in the folder means that neither a kept copy nor a temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace pivotta
