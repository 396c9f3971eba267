// The day-by-day log file: one file per local day with a header per run, CR LF
// line ends, 30 days kept, and no failure ever escaping. Local time is UTC here
// and the time comes from a virtual clock.
#include "app/core/daily_log.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/utc_zone.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::VirtualClock;

// Drives the log through messages at chosen virtual times and compares the resulting files byte by
// byte, header and line ends included. The fixture gives each test a fresh temporary directory and
// a log folder path inside it that does not exist yet. Tests that need earlier files make them
// first and backdate their change time, since the cleanup at the start of a day goes by that time.
// A day starts with a written message, not with the log's construction, so files must be in place
// before the first write.
constexpr double AT_0930 = 1797499805.0;  // 2026-12-17 09:30:05 UTC
constexpr double DAY = 86400.0;

class DailyLogTest : public ::testing::Test {
 protected:
  // The first number is where now() starts; the second is the wall time that headers and line
  // stamps come from.
  std::shared_ptr<VirtualClock> clock_at(double wall) { return std::make_shared<VirtualClock>(1000.0, wall); }
  std::string text_of(const std::string& name) { return tmp.read(folder / name); }
  // Makes `name` in the log folder, last changed `age` seconds before AT_0930.
  fs::path old_file(const std::string& name, double age) {
    fs::create_directories(folder);
    // TempDir::write is given a name relative to its own root, so the full path is turned back
    // into one.
    const fs::path p = tmp.write(fs::relative(folder / name, tmp.path()).string(), "old\r\n");
    // Must come after the write, which sets the change time to the real present.
    set_changed(p, AT_0930 - age);
    return p;
  }
  static void set_changed(const fs::path& p, double unix_s) {
    // The cast is needed because double seconds do not convert implicitly to the system clock's
    // integer ticks.
    const auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(unix_s));
    // File times may count from another epoch than Unix time, so the value goes through from_sys.
    fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since)));
  }

  // Declared first, so UTC is in force before the other members are built and until they are gone.
  testing::UtcZone utc;
  testing::TempDir tmp;
  // Built from tmp, so it must stay declared after it.
  fs::path folder = tmp / "docs/Kelvane/pivotta_logs";
};

TEST_F(DailyLogTest, TheFirstMessageOfADayStartsItsFileWithTheHeader) {
  DailyLog log(folder, clock_at(AT_0930), false);
  // Constructing the log starts no day; that waits for the first message.
  EXPECT_EQ(log.day(), std::nullopt);
  log.write("STOP.");
  EXPECT_EQ(log.day(), "20261217");
  EXPECT_EQ(log.path(), folder / "Pivotta_log_20261217.txt");
  EXPECT_EQ(text_of("Pivotta_log_20261217.txt"),
            "===== Pivotta v1.2.0 -- 2026-12-17 09:30:05 =====\r\n[09:30:05]  STOP.\r\n");
}

TEST_F(DailyLogTest, ASecondRunOnTheSameDayAppendsAfterAnEmptyLineAndMarksSimulation) {
  const auto clock = clock_at(AT_0930);
  // The temporary log is destroyed at the end of this statement, so the first run is over before
  // the second begins.
  DailyLog(folder, clock, false).write("one");
  // 09:30:05 plus 65 seconds gives the 09:31:10 of the second header.
  clock->advance(65.0);
  DailyLog second(folder, clock, true);
  second.write("two");
  // Same run and same day, so no further header is expected.
  second.write("three");
  EXPECT_EQ(text_of("Pivotta_log_20261217.txt"),
            "===== Pivotta v1.2.0 -- 2026-12-17 09:30:05 =====\r\n[09:30:05]  one\r\n"
            "\r\n===== Pivotta v1.2.0 -- 2026-12-17 09:31:10  [SIMULATED] =====\r\n"
            "[09:31:10]  two\r\n[09:31:10]  three\r\n");
}

TEST_F(DailyLogTest, EveryLineBreakOfAMessageIsWrittenAsCrLf) {
  const struct {
    const char* message;
    const char* line;
  } cases[] = {
      {"a\nb", "[09:30:05]  a\r\nb\r\n"},
      {"a\r\nb", "[09:30:05]  a\r\nb\r\n"},
      {"a\rb", "[09:30:05]  a\r\nb\r\n"},
      {"a\n\nb", "[09:30:05]  a\r\n\r\nb\r\n"},
      {"ZudaREZ ·\xc2\xb0 ok", "[09:30:05]  ZudaREZ ·\xc2\xb0 ok\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A folder per case, so that each file holds one header and one message.
    testing::TempDir own;
    DailyLog log(own.path(), clock_at(AT_0930), false);
    log.write(c.message);
    const std::string text = own.read(own.path() / "Pivotta_log_20261217.txt");
    // Skips the header: its closing signs start at offset 44, and 7 more for five signs and CR LF
    // lead to offset 51, where the message line begins.
    EXPECT_EQ(text.substr(text.find("=====\r\n", 8) + 7), c.line);
  }
}

TEST_F(DailyLogTest, StartingADayDeletesOnlyThisToolsLogsOlderThanThirtyDays) {
  // 31 and 29 days lie on either side of the 30-day limit.
  const fs::path old = old_file("Pivotta_log_20261116.txt", 31 * DAY);
  const fs::path kept = old_file("Pivotta_log_20261118.txt", 29 * DAY);
  const fs::path other = old_file("notes.txt", 90 * DAY);
  const fs::path other_tool = old_file("Gyrelle_log_20250101.txt", 90 * DAY);
  // The name's date is not read: a file changed today stays.
  const fs::path renamed = old_file("Pivotta_log_20200101.txt", 60.0);
  DailyLog log(folder, clock_at(AT_0930), false);
  log.write("first");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(other_tool));
  EXPECT_TRUE(fs::exists(renamed));
  // Not again within the day: a file that grows old meanwhile waits for tomorrow.
  set_changed(kept, AT_0930 - 40 * DAY);
  log.write("second");
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(DailyLogTest, AnOldFileThatCannotBeDeletedStaysAndTheLineIsStillWritten) {
  // A log name that cannot be removed: a folder with something in it.
  const fs::path stuck = folder / "Pivotta_log_20250101.txt";
  fs::create_directories(stuck);
  // Adding a file changes the folder's own time, so the folder is backdated afterwards.
  tmp.write(fs::relative(stuck / "inside", tmp.path()).string(), "x");
  set_changed(stuck, AT_0930 - 90 * DAY);
  // This one can be deleted and must go, whichever of the two the cleanup meets first.
  const fs::path old = old_file("Pivotta_log_20250102.txt", 90 * DAY);
  DailyLog log(folder, clock_at(AT_0930), false);
  log.write("STOP.");
  EXPECT_TRUE(fs::exists(stuck / "inside"));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(text_of("Pivotta_log_20261217.txt"),
            "===== Pivotta v1.2.0 -- 2026-12-17 09:30:05 =====\r\n[09:30:05]  STOP.\r\n");
}

TEST_F(DailyLogTest, AfterMidnightTheNextMessageGoesIntoTheNewDaysFileAfterItsHeader) {
  const auto clock = clock_at(1797551999.0);  // 23:59:59
  DailyLog log(folder, clock, false);
  log.write("late");
  // Two seconds lead to 00:00:01 of the next day; the file changes with the next write.
  clock->advance(2.0);
  log.write("early");
  EXPECT_EQ(log.day(), "20261218");
  EXPECT_EQ(text_of("Pivotta_log_20261217.txt"),
            "===== Pivotta v1.2.0 -- 2026-12-17 23:59:59 =====\r\n[23:59:59]  late\r\n");
  EXPECT_EQ(text_of("Pivotta_log_20261218.txt"),
            "===== Pivotta v1.2.0 -- 2026-12-18 00:00:01 =====\r\n[00:00:01]  early\r\n");
}

TEST_F(DailyLogTest, AFolderThatCannotBeMadeLosesTheLinesButNeverFailsAndIsTriedAgain) {
  // A file where a folder of the path should be.
  tmp.write("docs", "not a folder");
  DailyLog log(folder, clock_at(AT_0930), false);
  EXPECT_NO_THROW(log.write("lost"));
  // A failed start leaves the day unset, so the next write tries the folder again and still puts
  // the header first.
  EXPECT_EQ(log.day(), std::nullopt);
  fs::remove(tmp / "docs");
  log.write("kept");
  // The lost line is not kept for later: the file begins with the message after it.
  EXPECT_EQ(text_of("Pivotta_log_20261217.txt"),
            "===== Pivotta v1.2.0 -- 2026-12-17 09:30:05 =====\r\n[09:30:05]  kept\r\n");
}

TEST(DailyLogNames, OnlyThisToolsDailyFilesCount) {
  EXPECT_EQ(DailyLog::file_name("20261217"), "Pivotta_log_20261217.txt");
  EXPECT_TRUE(DailyLog::is_log_name("Pivotta_log_20261217.txt"));
  // Only the prefix and the ending count; what stands between them may even be empty.
  EXPECT_TRUE(DailyLog::is_log_name("Pivotta_log_.txt"));
  EXPECT_FALSE(DailyLog::is_log_name("Pivotta_log_20261217.txt.bak"));
  EXPECT_FALSE(DailyLog::is_log_name("pivotta_log_20261217.txt"));
  EXPECT_FALSE(DailyLog::is_log_name("Pivotta_log.txt"));
}

}  // namespace
}  // namespace pivotta
