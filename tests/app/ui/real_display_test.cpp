// The program on a real X server (Xvfb) of the test's own: the window appears,
// the ready line reaches the day's log file, and closing it ends the program
// with status 0 and no thread left running. Without a display the program says
// so and ends with 1. The programs run as child processes with a home folder of
// their own.
#include <filesystem>
#include <string>

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "tests/support/source_paths.h"
#include "app/ui/shell/program.h"
#include "tests/support/app/program_env.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;

// An X server of the test's own, on the display number the server chose
// itself (-displayfd): it takes the first number whose sockets it can hold, so
// no other X server, started before or at the same moment, shares it. A number
// picked beforehand from the lock files that are there (xvfb-run -a) is taken by
// both of two servers starting together. The server ends with the object.
class OwnXServer {
 public:
  OwnXServer() {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    // It writes its number when it is ready for clients. A guard against a
    // server that never gets ready, not a measured wait.
    for (int i = 0; i < 600 && !server_.canReadLine() && server_.state() != QProcess::NotRunning; ++i) {
      server_.waitForReadyRead(100);
    }
    const QByteArray line = server_.readLine().trimmed();
    bool number = false;
    line.toInt(&number);
    if (number) display_ = ":" + QString::fromLatin1(line);
  }
  ~OwnXServer() {
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
      server_.kill();
      server_.waitForFinished(10000);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // ":<number>"; empty when the server did not get ready.
  const QString& display() const { return display_; }
  // What the server said on its error stream so far.
  std::string said() { return server_.readAllStandardError().toStdString(); }

 private:
  QProcess server_;
  QString display_;
};

std::string day_files_text(const fs::path& folder) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    testing::TempDir none;
    text += none.read(entry.path());
  }
  return text;
}

TEST(RealDisplay, TheWindowAppearsLogsItsReadyLineAndClosesWithEveryThreadJoined) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
    GTEST_SKIP() << "Xvfb is missing: scripts/bootstrap installs it";
  }
  OwnXServer x;
  ASSERT_FALSE(x.display().isEmpty()) << x.said();
  testing::TempDir home;
  QProcess probe;
  QProcessEnvironment env = testing::program_user(home.path());
  env.insert("DISPLAY", x.display());
  probe.setProcessEnvironment(env);
  probe.start(QString::fromStdString(::pivotta::testing::probe_program()), {"--simulate"});
  // A guard against a hung child, not a measured wait.
  ASSERT_TRUE(probe.waitForFinished(120000)) << probe.readAllStandardError().toStdString();
  const std::string out = probe.readAllStandardOutput().toStdString();
  const std::string err = probe.readAllStandardError().toStdString();
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0) << err;
  EXPECT_EQ(out, "shown\nclosed 0\n") << err;
  EXPECT_EQ(err.find("still running"), std::string::npos) << err;
  const std::string log = day_files_text(home.path() / "Documents/Kelvane/pivotta_logs");
  EXPECT_NE(log.find("]  Pivotta v1.2.0 ready.  SIMULATED units -- no hardware is driven.\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[SIMULATED] =====\r\n"), std::string::npos) << log;
  // Closing wrote the settings, in the XDG config folder (the environment has no
  // XDG_CONFIG_HOME, so the default one under the home folder).
  EXPECT_TRUE(fs::exists(home.path() / ".config/Kelvane/pivotta_prefs.json"));
  EXPECT_FALSE(fs::exists(home.path() / "Kelvane"));
}

TEST(RealDisplay, WithoutADisplayTheProgramSaysSoAndEndsWithOne) {
  testing::TempDir home;
  QProcess program;
  program.setProcessEnvironment(testing::program_user(home.path()));
  program.start(QString::fromStdString(::pivotta::testing::built_program()), {"--simulate"});
  ASSERT_TRUE(program.waitForFinished(120000));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_EQ(program.readAllStandardError().toStdString(), std::string(NO_DISPLAY_TEXT) + "\n");
  EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
  // Nothing was started: no log, no settings.
  EXPECT_FALSE(fs::exists(home.path() / "Documents"));
  EXPECT_FALSE(fs::exists(home.path() / "Kelvane"));
  EXPECT_FALSE(fs::exists(home.path() / ".config/Kelvane"));
}

}  // namespace
}  // namespace pivotta
