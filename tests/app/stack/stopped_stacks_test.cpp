// The search for stopped focus stacks and the count of a log's complete rows,
// on temporary folders: what is offered, what is passed over, what is not
// offered and why (a log that is missing or does not read, photos on disk
// beyond the one frame a kill can leave), and the order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "app/stack/stack_files.h"
#include "app/stack/stack_plan.h"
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
  stack("torn_last", record(), HEADER + row(1) + row(2) + row(3).substr(0, 20));
  stack("torn_whole_fields", record(), HEADER + row(1) + row(2) + row(3).substr(0, row(3).size() - 2));
  stack("extra_field", record(), HEADER + row(1) + "a.jpg,2,1,2,3,4,5\r\n" + row(3));
  stack("unreadable", "{\"kind\": \"focus_stack\",", HEADER);
  stack("not_object", "[1, 2]", HEADER);
  stack("plan_not_object", "{\"kind\": \"focus_stack\", \"plan\": [50, 51]}", HEADER);
  tmp.write("loose.json", record());
  std::vector<std::string> got = names();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"extra_field", "finished_false", "finished_null", "torn_last",
                                           "torn_whole_fields"}));
  for (const StoppedStack& s : stopped_stacks(tmp.path()).stacks) {
    const std::string n = s.folder.filename().string();
    // the extra field's row is no row: the stack has two photos
    const std::map<std::string, std::int64_t> done = {{"torn_last", 2}, {"torn_whole_fields", 2}, {"extra_field", 2},
                                                      {"finished_false", 0}, {"finished_null", 1}};
    EXPECT_EQ(s.done, done.at(n)) << n;
    EXPECT_EQ(s.meta.at("kind"), "focus_stack");
  }
  EXPECT_TRUE(stopped_stacks(tmp.path()).not_offered.empty());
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
       "the log stack_log.csv cannot be read"},
      {"log_a_loop",
       [](const fs::path& d) {
         fs::remove(d / "stack_log.csv");
         fs::create_symlink("stack_log.csv", d / "stack_log.csv");
       },
       "the log stack_log.csv cannot be read"},
      {"log_not_utf8",
       [this](const fs::path& d) { tmp.write(d.filename().string() + "/stack_log.csv", HEADER + "\xff\xfe,1,2,3,4,5\r\n"); },
       "the log stack_log.csv cannot be read"},
      {"the_frame_a_kill_left", [&](const fs::path&) { photos("the_frame_a_kill_left", {5}); }, "", 4},
      {"five_unlogged", [&](const fs::path&) { photos("five_unlogged", {5, 6, 7, 8, 9}); },
       "photos 5-9 are on disk but not in the log"},
      {"one_past_the_next", [&](const fs::path&) { photos("one_past_the_next", {7}); },
       "photo 7 is on disk but not in the log"},
      {"two_apart", [&](const fs::path&) { photos("two_apart", {5, 10}); },
       "photos 5, 10 are on disk but not in the log"},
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
  ASSERT_EQ(found.stacks.size(), 1u);
  EXPECT_EQ(found.stacks[0].folder.filename(), "the_frame_a_kill_left");
  EXPECT_EQ(found.stacks[0].done, 4);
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

// The photos a stopped stack has are its complete rows, whatever their
// "frame" says: a log whose first row says frame 6 after four shots carries
// on at photo 5, and one with a malformed row in the middle after its two
// whole ones.
TEST_F(StoppedStacks, TheResumeStartsAfterTheCompleteRows) {
  stack("renumbered", record("", 10), HEADER + row(6) + row(2) + row(3) + row(4));
  stack("edited", record("", 5), HEADER + row(1) + "broken,2\r\n" + row(3));
  std::map<std::string, std::int64_t> done;
  for (const StoppedStack& s : stopped_stacks(tmp.path()).stacks) done[s.folder.filename().string()] = s.done;
  EXPECT_EQ(done, (std::map<std::string, std::int64_t>{{"edited", 2}, {"renumbered", 4}}));
  // blank lines are no rows, nor a last line without its line end
  EXPECT_EQ(stack_log_rows(HEADER + "\r\n" + row(1) + "\r\n"), 1);
  EXPECT_EQ(stack_log_rows(HEADER + row(1) + "a,2,3"), 1);
  EXPECT_EQ(stack_log_rows(""), 0);
}

}  // namespace
}  // namespace pivotta::testing
