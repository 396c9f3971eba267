// The search for stopped focus stacks and the count of a log's complete rows,
// on temporary folders: what is offered, what is passed over, and the order.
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

std::string record(const std::string& extra = "", int positions = 3, const std::string& kind = "focus_stack") {
  std::string pos;
  for (int i = 0; i < positions; ++i) pos += (i ? ", " : "") + std::to_string(50 + i);
  return "{\"tool\": \"Pivotta 1.2.0\", \"kind\": \"" + kind + "\", \"plan\": {\"positions\": [" + pos + "]}" + extra +
         "}";
}

class StoppedStacks : public ::testing::Test {
 protected:
  void stack(const std::string& name, const std::string& meta, const std::optional<std::string>& log) {
    tmp.write(name + "/session.json", meta);
    if (log) tmp.write(name + "/stack_log.csv", *log);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const StoppedStack& s : stopped_stacks(tmp.path())) out.push_back(s.folder.filename().string());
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
  stack("not_utf8", record(), HEADER + "\xff\xfe,1,2,3,4,5\r\n");
  stack("no_log", record(), std::nullopt);
  tmp.write("loose.json", record());
  std::vector<std::string> got = names();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"extra_field", "finished_false", "finished_null", "no_log", "torn_last",
                                           "torn_whole_fields"}));
  for (const StoppedStack& s : stopped_stacks(tmp.path())) {
    const std::string n = s.folder.filename().string();
    // the extra field's row is no row, but photo 3 after it is: the resume starts after it
    const std::map<std::string, std::int64_t> done = {{"torn_last", 2}, {"torn_whole_fields", 2}, {"extra_field", 3},
                                                      {"no_log", 0}, {"finished_false", 0}, {"finished_null", 1}};
    EXPECT_EQ(s.done, done.at(n)) << n;
    EXPECT_EQ(s.meta.at("kind"), "focus_stack");
  }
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
  EXPECT_TRUE(stopped_stacks(tmp / "missing").empty());
}

TEST_F(StoppedStacks, ResumeStartsAfterTheHighestFrame) {
  // a hand-edited log with a malformed row in the middle: 2 complete rows, frame 3 the last
  stack("edited", record("", 5), HEADER + row(1) + "broken,2\r\n" + row(3));
  const std::vector<StoppedStack> found = stopped_stacks(tmp.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].done, 3);
  EXPECT_EQ(tally_stack_log(tmp / "edited/stack_log.csv"), (LogTally{2, 3}));
  // blank lines are no rows
  tmp.write("blank.csv", HEADER + "\r\n" + row(1) + "\r\n");
  EXPECT_EQ(tally_stack_log(tmp / "blank.csv"), (LogTally{1, 1}));
  EXPECT_EQ(tally_stack_log(tmp / "none.csv"), (LogTally{0, 0}));
}

}  // namespace
}  // namespace pivotta::testing
