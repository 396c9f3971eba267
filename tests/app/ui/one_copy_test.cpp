// Two copies of the program on one home folder. The second says which process
// holds the settings folder, on its error stream and in a box, and ends with 1
// once the box is closed, having written nothing; what the first saves is still
// there after both have ended. A lock that a copy left behind is taken over, a
// settings folder that cannot be written starts without one, and the COLMAP
// fix-up runs beside a running copy.
//
// Every copy is a child process: the probe (tests/probe) on the offscreen
// platform, which closes a refused start's box with its OK button as a user
// would, or with --hold keeps its window open and takes commands. POSIX (the
// probe's commands come through its standard input's file descriptor).
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/core/paths.h"
#include "app/core/values.h"
#include "app/ui/shell/one_copy.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/program_env.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/source_paths.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;

// A guard against a hung child, not a measured wait.
constexpr int GUARD_MS = 120000;

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// One program started on `home`, offscreen; its input closed when it goes,
// which ends a held probe.
class Copy {
 public:
  Copy(const fs::path& home, const std::string& program, const QStringList& args) {
    QProcessEnvironment env = testing::program_user(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(env);
    process_.start(QString::fromStdString(program), args);
  }
  // The probe with the program's arguments.
  Copy(const fs::path& home, const QStringList& args) : Copy(home, testing::probe_program(), args) {}
  ~Copy() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(GUARD_MS)) process_.kill();
    process_.waitForFinished(GUARD_MS);
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  // Whether the program printed the line `line` before it ended.
  bool wait_for(const std::string& line) {
    for (;;) {
      out_ += process_.readAllStandardOutput().toStdString();
      if (has_line(out_, line)) return true;
      if (process_.state() == QProcess::NotRunning) return false;
      if (!process_.waitForReadyRead(GUARD_MS) && process_.state() != QProcess::NotRunning) return false;
    }
  }
  void send(const std::string& command) {
    process_.write(QByteArray::fromStdString(command + "\n"));
    process_.waitForBytesWritten(GUARD_MS);
  }
  // Waits for the end: the exit status, -1 for a crash or a hang.
  int finish() {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(GUARD_MS)) return -1;
    out_ += process_.readAllStandardOutput().toStdString();
    err_ += process_.readAllStandardError().toStdString();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  // Ends it as a crash or a power cut would.
  void kill() {
    process_.kill();
    process_.waitForFinished(GUARD_MS);
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  QProcess process_;
  std::string out_;
  std::string err_;
};

fs::path settings_dir(const testing::TempDir& home) { return home / ".config/Kelvane"; }
fs::path prefs_file(const testing::TempDir& home) { return settings_dir(home) / "pivotta_prefs.json"; }
fs::path lock_file(const testing::TempDir& home) { return settings_dir(home) / LOCK_FILE_NAME; }

// What the program keeps under `home` (its settings folders and its documents
// folder), each day's log reduced to its start lines: a copy's own later log
// lines do not count, a second start would.
std::map<std::string, std::string> program_files(const testing::TempDir& home) {
  std::map<std::string, std::string> kept;
  for (auto& [name, bytes] : testing::file_contents(home.path())) {
    if (name.rfind("Documents/Kelvane/pivotta_logs/", 0) == 0) {
      std::string starts;
      for (std::size_t at = 0; (at = bytes.find("=====", at)) != std::string::npos; at = bytes.find('\n', at)) {
        starts += bytes.substr(at, bytes.find('\n', at) - at) + "\n";
      }
      kept[name] = starts;
    } else if (name.rfind(".config/Kelvane/", 0) == 0 || name.rfind("Kelvane/", 0) == 0 ||
               name.rfind("Documents/", 0) == 0) {
      kept[name] = bytes;
    }
  }
  return kept;
}

bool can_hold() {
#if defined(__unix__)
  return true;
#else
  return false;
#endif
}

struct SecondCopy {
  const char* name;
  QStringList first;
  QStringList second;
  friend void PrintTo(const SecondCopy& c, std::ostream* os) { *os << c.name; }
};

class SecondCopyTest : public ::testing::TestWithParam<SecondCopy> {};

// The fault: with both copies open, the later close wrote its own settings over
// the first copy's change. Now the second start ends at once and writes nothing.
TEST_P(SecondCopyTest, IsRefusedWritesNothingAndTheFirstCopysSavesSurvive) {
  if (!can_hold()) GTEST_SKIP() << "the probe takes commands on POSIX systems only";
  const SecondCopy& c = GetParam();
  testing::TempDir home;
  // No scan on launch: the first copy stays quiet while the second one starts.
  home.write(".config/Kelvane/pivotta_prefs.json", R"({"auto_scan": false})");
  Copy first(home.path(), QStringList{"--hold"} + c.first);
  ASSERT_TRUE(first.wait_for("shown")) << first.err();
  const auto before = program_files(home);

  Copy second(home.path(), QStringList{"--hold"} + c.second);
  const bool opened = second.wait_for("shown");
  EXPECT_FALSE(opened) << "the second copy opened its window beside the first";
  const std::string text = "Pivotta is already running (process " + std::to_string(first.pid()) +
                           "). Close it, then start Pivotta again.";
  if (!opened) {
    EXPECT_EQ(second.finish(), 1);
    // Among the toolkit's own notes.
    EXPECT_TRUE(has_line(second.err(), text)) << second.err();
    EXPECT_EQ(second.out(), "box: " + text + "\nclosed 1\n");
    EXPECT_EQ(program_files(home), before);
  }

  // The first copy changes a setting, which is written at once, and closes.
  first.send("trigger Check for Updates at Start");
  first.send("close");
  EXPECT_EQ(first.finish(), 0) << first.err();
  EXPECT_EQ(first.out(), "shown\ntriggered Check for Updates at Start\nclosed 0\n");
  if (opened) {
    second.send("close");
    second.finish();
  }
  const Json prefs = Json::parse(home.read(prefs_file(home)), nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << home.read(prefs_file(home));
  EXPECT_EQ(prefs.value("update_check", true), false) << "the first copy's save was undone";
  EXPECT_EQ(prefs.value("auto_scan", true), false);
  // Given back at the end: the next start finds the folder free.
  EXPECT_FALSE(fs::exists(lock_file(home)));
}

INSTANTIATE_TEST_SUITE_P(OneCopy, SecondCopyTest,
                         ::testing::Values(SecondCopy{"BothSimulated", {"--simulate"}, {"--simulate"}},
                                           SecondCopy{"RealBesideSimulated", {"--simulate"}, {}},
                                           SecondCopy{"SimulatedBesideReal", {}, {"--simulate"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock that no running copy holds: the start takes it over, opens its
// window, closes and leaves no lock behind.
struct LeftLock {
  const char* name;
  bool needs_hold;
  void (*leave)(const testing::TempDir& home);
  friend void PrintTo(const LeftLock& c, std::ostream* os) { *os << c.name; }
};

class LeftLockTest : public ::testing::TestWithParam<LeftLock> {};

TEST_P(LeftLockTest, IsTakenOver) {
  if (GetParam().needs_hold && !can_hold()) GTEST_SKIP() << "the probe takes commands on POSIX systems only";
  testing::TempDir home;
  GetParam().leave(home);
  ASSERT_TRUE(fs::exists(lock_file(home)));
  Copy copy(home.path(), {"--simulate"});
  EXPECT_EQ(copy.finish(), 0) << copy.err();
  EXPECT_EQ(copy.out(), "shown\nclosed 0\n") << copy.err();
  EXPECT_EQ(copy.err().find("already running"), std::string::npos) << copy.err();
  EXPECT_TRUE(fs::exists(prefs_file(home)));
  EXPECT_FALSE(fs::exists(lock_file(home)));
}

INSTANTIATE_TEST_SUITE_P(
    OneCopy, LeftLockTest,
    ::testing::Values(LeftLock{"AKilledCopys", true,
                               [](const testing::TempDir& home) {
                                 Copy killed(home.path(), {"--hold", "--simulate"});
                                 ASSERT_TRUE(killed.wait_for("shown")) << killed.err();
                                 killed.kill();
                               }},
                      // Made, but cut off before its process id was written.
                      LeftLock{"AnEmptyOne", false,
                               [](const testing::TempDir& home) {
                                 home.write(std::string(".config/Kelvane/") + LOCK_FILE_NAME, "");
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no lock file can be made the start goes on: the saves say they fail
// (and closing would stop at the box saying so, hence the kill).
TEST(OneCopy, ASettingsFolderThatTakesNoLockStillOpensTheWindow) {
  if (!can_hold()) GTEST_SKIP() << "the probe takes commands on POSIX systems only";
  testing::TempDir home;
  home.write(".config/Kelvane", "a file where the settings folder should be");
  Copy copy(home.path(), {"--hold", "--simulate"});
  EXPECT_TRUE(copy.wait_for("shown")) << copy.err();
  copy.kill();
  EXPECT_EQ(copy.err().find("already running"), std::string::npos) << copy.err();
}

// A lock file that names no process and cannot be taken over (here a folder
// by its name) was said as another copy running, though none ran: the start
// now names the file and says to remove it when no copy runs, and ends with 1
// once the box is closed, having written nothing.
TEST(OneCopy, ALockThatCannotBeUsedIsNamedWithWhatToDo) {
  testing::TempDir home;
  fs::create_directories(lock_file(home));
  const std::string text = "The lock file " + path_to_utf8(lock_file(home)) +
                           " cannot be used. If no copy of Pivotta is running, remove it, then start Pivotta again.";
  {
    const SettingsLock lock(settings_dir(home));
    EXPECT_EQ(lock.outcome(), SettingsLock::Outcome::Unusable);
    EXPECT_EQ(lock.refusal(), text);
  }
  const auto before = program_files(home);
  Copy copy(home.path(), {"--simulate"});
  EXPECT_EQ(copy.finish(), 1);
  EXPECT_TRUE(has_line(copy.err(), text)) << copy.err();
  EXPECT_EQ(copy.out(), "box: " + text + "\nclosed 1\n");
  EXPECT_EQ(program_files(home), before);
  EXPECT_TRUE(fs::is_directory(lock_file(home)));
}

// The COLMAP batch file starts the program while the user's copy is open: the
// fix-up takes no lock and says nothing (1: the folder holds no COLMAP export).
TEST(OneCopy, TheColmapFixUpRunsBesideARunningCopy) {
  if (!can_hold()) GTEST_SKIP() << "the probe takes commands on POSIX systems only";
  testing::TempDir home;
  Copy first(home.path(), {"--hold", "--simulate"});
  ASSERT_TRUE(first.wait_for("shown")) << first.err();
  testing::TempDir folder;
  Copy fixup(home.path(), testing::built_program(), {"--colmap-ids", path_to_qstring(folder.path())});
  EXPECT_EQ(fixup.finish(), 1);
  EXPECT_EQ(fixup.out() + fixup.err(), "");
  first.send("close");
  EXPECT_EQ(first.finish(), 0) << first.err();
}

}  // namespace
}  // namespace pivotta
