// The search for stopped focus stacks on temporary folders: what is offered,
// what is passed over, what is not offered and why (a record or a log that
// is missing or does not read, a row that does not read, frames missing or
// doubled, photos on disk beyond the one frame a kill can leave), a torn last
// line however it was cut, and the order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "app/stack/stack_files.h"
#include "app/stack/stack_plan.h"
#include "tests/support/app/log_cuts.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

const std::string HEADER = "photo,frame,target_mm,slide_mm,depth_mm,time\r\n";

std::string row(int frame) {
  return "s_" + std::to_string(frame) + ".jpg," + std::to_string(frame) + ",50.000,50.001,0.000,2024-05-01T14:03:09\r\n";
}

std::string record(const std::string& extra = "", int positions = 3, const std::string& kind = "focus_stack",
                   const std::string& session = "stack") {
  std::string pos;
  for (int i = 0; i < positions; ++i) pos += (i ? ", " : "") + std::to_string(50 + i);
  return "{\"tool\": \"Pivotta 1.2.0\", \"kind\": \"" + kind + "\", \"plan\": {\"session\": \"" + session +
         "\", \"positions\": [" + pos + "]}" + extra + "}";
}

class StoppedStacks : public ::testing::Test {
 protected:
  void stack(const std::string& name, const std::string& meta, const std::optional<std::string>& log) {
    tmp.write(name + "/session.json", meta);
    if (log) tmp.write(name + "/stack_log.csv", *log);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const StoppedStack& s : stopped_stacks(tmp.path()).stacks) out.push_back(s.folder.filename().string());
    return out;
  }
  TempDir tmp;
};

TEST_F(StoppedStacks, WhatIsOffered) {
  stack("finished", record(", \"finished\": \"2024-05-01T15:00:00\""), HEADER + row(1));
  stack("finished_null", record(", \"finished\": null"), HEADER + row(1));
  stack("finished_false", record(", \"finished\": false"), HEADER);
  stack("other_kind", record("", 3, "turntable"), HEADER);
  stack("no_positions", record("", 0), HEADER);
  stack("full_log", record(), HEADER + row(1) + row(2) + row(3));
  stack("plan_not_object", "{\"kind\": \"focus_stack\", \"plan\": [50, 51]}", HEADER);
  tmp.write("loose.json", record());
  fs::create_directory(tmp / "no_record");
  std::vector<std::string> got = names();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"finished_false", "finished_null"}));
  for (const StoppedStack& s : stopped_stacks(tmp.path()).stacks) {
    const std::string n = s.folder.filename().string();
    EXPECT_EQ(s.done, n == "finished_null" ? 1 : 0) << n;
    EXPECT_EQ(s.meta.at("kind"), "focus_stack");
  }
  EXPECT_TRUE(stopped_stacks(tmp.path()).not_offered.empty());
  EXPECT_TRUE(stopped_stacks(tmp.path()).refused.empty());
}

// A session record that cannot be read may be a stopped stack's: it is named,
// not passed over in silence, and never read past its bound.
TEST_F(StoppedStacks, ARecordThatCannotBeReadIsNamed) {
  stack("cut_record", "{\"kind\": \"focus_stack\",", HEADER);
  stack("a_list", "[1, 2]", HEADER);
  fs::create_directories(tmp / "a_folder" / "session.json");
  stack("too_large", std::string(17u << 20, ' '), HEADER);
  std::vector<std::string> lines = stopped_stacks(tmp.path()).not_offered;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "a_folder is not offered for RESUME: its session.json cannot be read (it is not a regular file).",
                "a_list is not offered for RESUME: its session.json cannot be read (its top level is not a JSON "
                "object).",
                "cut_record is not offered for RESUME: its session.json cannot be read (it is not valid JSON text).",
                "too_large is not offered for RESUME: its session.json cannot be read (it holds more than 16 MB, far "
                "more than such a file ever holds, and is not read)."}));
}

// The photos a stopped stack has are its whole rows: a torn last line, however
// it was cut, is no photo (the resume cuts it off) and is named.
TEST_F(StoppedStacks, ATornLastLineIsNoPhotoHoweverItWasCut) {
  for (const LogCut& cut : row_cuts(row(3), 2)) {
    SCOPED_TRACE(cut.name);
    fs::remove_all(tmp / "torn");
    stack("torn", record("", 5), HEADER + row(1) + row(2) + cut.text);
    const StackSearch found = stopped_stacks(tmp.path());
    ASSERT_EQ(found.stacks.size(), 1u);
    EXPECT_EQ(found.stacks[0].done, 2);
    EXPECT_TRUE(found.not_offered.empty());
    EXPECT_EQ(found.refused,
              (std::vector<std::string>{(tmp / "torn" / "stack_log.csv").string() + " line 4 is cut short: left out."}));
  }
}

// "Could not read" is not "nothing done": a stopped stack whose log is gone or
// does not read, or whose folder holds photos the log does not account for,
// is not offered and is named with the reason; nothing in it changes.
TEST_F(StoppedStacks, WhatIsNotOfferedAndWhy) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> damage;
    std::string reason;  // empty: offered
    std::int64_t done = 0;
  };
  const auto photos = [this](const std::string& name, std::initializer_list<int> frames) {
    for (int f : frames) {
      tmp.write(name + "/bug_" + std::string(f < 10 ? "00" : "0") + std::to_string(f) + ".jpg", "jpeg");
      tmp.write(name + "/bug_" + std::string(f < 10 ? "00" : "0") + std::to_string(f) + ".xmp", "xmp");
    }
  };
  const std::vector<Case> cases = {
      {"log_missing", [](const fs::path& d) { fs::remove(d / "stack_log.csv"); }, "the log stack_log.csv is missing"},
      {"log_a_folder",
       [](const fs::path& d) {
         fs::remove(d / "stack_log.csv");
         fs::create_directory(d / "stack_log.csv");
       },
       "the log stack_log.csv cannot be read (it is not a regular file)"},
      {"log_a_loop",
       [](const fs::path& d) {
         fs::remove(d / "stack_log.csv");
         fs::create_symlink("stack_log.csv", d / "stack_log.csv");
       },
       "the log stack_log.csv cannot be read ([Errno 40] Too many levels of symbolic links)"},
      {"log_not_utf8",
       [this](const fs::path& d) { tmp.write(d.filename().string() + "/stack_log.csv", HEADER + "\xff\xfe,1,2,3,4,5\r\n"); },
       "the log stack_log.csv cannot be read (it is not UTF-8 text)"},
      {"the_frame_a_kill_left", [&](const fs::path&) { photos("the_frame_a_kill_left", {5}); }, "", 4},
      {"five_unlogged", [&](const fs::path&) { photos("five_unlogged", {5, 6, 7, 8, 9}); },
       "photos 5-9 are on disk but not in the log"},
      {"one_past_the_next", [&](const fs::path&) { photos("one_past_the_next", {7}); },
       "photo 7 is on disk but not in the log"},
      {"two_apart", [&](const fs::path&) { photos("two_apart", {5, 10}); },
       "photos 5, 10 are on disk but not in the log"},
      // What a kill or a failed write leaves of a later sidecar is no photo.
      {"a_tmp_a_write_left",
       [&](const fs::path&) {
         photos("a_tmp_a_write_left", {5});
         tmp.write("a_tmp_a_write_left/bug_007.jpg.tmp", "");
         tmp.write("a_tmp_a_write_left/bug_008.xmp.tmp", "");
       },
       "", 4},
      // Saved again by a spreadsheet: with a byte-order mark it reads as before;
      // with lone CR line ends it is no torn row of 0 photos.
      {"a_byte_order_mark",
       [this](const fs::path& d) {
         tmp.write(d.filename().string() + "/stack_log.csv", "\xEF\xBB\xBF" + HEADER + row(1) + row(2) + row(3) + row(4));
       },
       "", 4},
      {"lone_cr_line_ends",
       [this](const fs::path& d) {
         std::string log = HEADER + row(1) + row(2) + row(3) + row(4);
         std::erase(log, '\n');
         tmp.write(d.filename().string() + "/stack_log.csv", log);
       },
       "the log stack_log.csv is damaged at line 1 (from this line on, its lines end in a carriage return alone)"},
  };
  for (const Case& c : cases) {
    stack(c.name, record(", \"finished\": null", 10, "focus_stack", "bug"), HEADER + row(1) + row(2) + row(3) + row(4));
    photos(c.name, {1, 2, 3, 4});
    c.damage(tmp / c.name);
  }
  const auto contents = [this] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
      std::error_code ec;
      if (e.is_regular_file(ec)) out[e.path().string()] = tmp.read(e.path());
    }
    return out;
  };
  const std::map<std::string, std::string> before = contents();
  const StackSearch found = stopped_stacks(tmp.path());
  std::vector<std::string> lines = found.not_offered;
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    if (!c.reason.empty()) expected.push_back(std::string(c.name) + " is not offered for RESUME: " + c.reason + ".");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  std::map<std::string, std::int64_t> offered;
  for (const StoppedStack& st : found.stacks) offered[st.folder.filename().string()] = st.done;
  std::map<std::string, std::int64_t> expected_offered;
  for (const Case& c : cases) {
    if (c.reason.empty()) expected_offered[c.name] = c.done;
  }
  EXPECT_EQ(offered, expected_offered);
  EXPECT_EQ(contents(), before) << "the search changes nothing";
}

TEST_F(StoppedStacks, NewestRecordFirst) {
  stack("older", record(), HEADER + row(1));
  stack("newer", record(), HEADER);
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(tmp / "older/session.json", now - std::chrono::hours(2));
  fs::last_write_time(tmp / "newer/session.json", now - std::chrono::hours(1));
  EXPECT_EQ(names(), (std::vector<std::string>{"newer", "older"}));
  fs::last_write_time(tmp / "older/session.json", now);
  EXPECT_EQ(names(), (std::vector<std::string>{"older", "newer"}));
  // a folder that is not there gives nothing
  EXPECT_TRUE(stopped_stacks(tmp / "missing").stacks.empty());
}

// A stopped stack is offered only when its rows name the frames 1 to n once
// each: with a row removed by hand, counting rows carried on at the wrong
// frame and shot over a logged photo. A row that does not read is named by
// its line, before any photo on disk is blamed on the log.
TEST_F(StoppedStacks, OfferedOnlyWhenTheRowsNameFramesOneToNOnceEach) {
  const auto photos = [this](const std::string& name, std::initializer_list<int> frames) {
    for (int f : frames) tmp.write(name + "/stack_00" + std::to_string(f) + ".jpg", "jpeg");
  };
  const struct {
    const char* name;
    std::string log;
    std::initializer_list<int> on_disk;
    std::string reason;  // empty: offered
    std::int64_t done;
  } cases[] = {
      {"in_order", HEADER + row(1) + row(2) + row(3), {1, 2, 3}, "", 3},
      {"out_of_order", HEADER + row(2) + row(1) + row(3), {1, 2, 3}, "", 3},
      {"a_gap", HEADER + row(1) + row(2) + row(4) + row(5) + row(6), {1, 2, 4, 5, 6},
       "the log stack_log.csv has no row of frame 3", 0},
      {"renumbered", HEADER + row(6) + row(2) + row(3) + row(4), {2, 3, 4, 6},
       "the log stack_log.csv has no row of frames 1, 5", 0},
      {"doubled", HEADER + row(1) + row(2) + row(2) + row(3), {1, 2, 3},
       "the log stack_log.csv has more than one row of frame 2", 0},
      {"both", HEADER + row(1) + row(1) + row(3), {1, 3},
       "the log stack_log.csv has no row of frame 2 and more than one row of frame 1", 0},
      {"row_lost_a_field", HEADER + row(1) + "s_2.jpg,2,51.000,51.001,1.000\r\n" + row(3) + row(4) + row(5), {1, 2, 3, 4, 5, 6},
       "the log stack_log.csv is damaged at line 3 (5 field(s) where the header has 6)", 0},
      {"extra_field", HEADER + row(1) + "a.jpg,2,1,2,3,4,5\r\n" + row(3), {1, 2, 3},
       "the log stack_log.csv is damaged at line 3 (7 field(s) where the header has 6)", 0},
      {"frame_not_a_number", HEADER + row(1) + "s_2.jpg,2b,51.000,51.001,1.000,t\r\n" + "s_3.jpg,0,1,1,1,t\r\n",
       {1, 2, 3}, "the log stack_log.csv is damaged at line 3 (its frame '2b' is not a photo number) and at 1 more line(s)",
       0},
  };
  for (const auto& c : cases) {
    stack(c.name, record("", 20), c.log);
    photos(c.name, c.on_disk);
  }
  const StackSearch found = stopped_stacks(tmp.path());
  std::map<std::string, std::int64_t> offered;
  for (const StoppedStack& s : found.stacks) offered[s.folder.filename().string()] = s.done;
  std::vector<std::string> lines = found.not_offered;
  std::sort(lines.begin(), lines.end());
  std::map<std::string, std::int64_t> want_offered;
  std::vector<std::string> want_lines;
  for (const auto& c : cases) {
    if (c.reason.empty()) {
      want_offered[c.name] = c.done;
    } else {
      want_lines.push_back(std::string(c.name) + " is not offered for RESUME: " + c.reason + ".");
    }
  }
  std::sort(want_lines.begin(), want_lines.end());
  EXPECT_EQ(offered, want_offered);
  EXPECT_EQ(lines, want_lines);
}

}  // namespace
}  // namespace pivotta::testing
