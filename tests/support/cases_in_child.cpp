/*
 * Starts a GoogleTest program as a child process with a filter for chosen cases, then judges the
 * run from its exit status and its printed output. The output is parsed twice, once for passed
 * cases and once for skipped ones. Failures are reported as expectations on the calling test, with
 * the child's output attached.
 */
#include "tests/support/cases_in_child.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

namespace {

// The cases GoogleTest's output names after `tag` ("[       OK ] Suite.Case (3 ms)").
std::vector<std::string> cases_after(const std::string& out, std::string_view tag) {
  std::vector<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(tag)) continue;
    std::string name = line.substr(tag.size());
    name = name.substr(0, name.find(' '));
    // GoogleTest's closing summary reuses the tags, as in "[  SKIPPED ] 1 test, listed below:".
    // That yields "1", which has no dot and is left out.
    if (name.find('.') != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace

void run_cases_in_child(const std::filesystem::path& program,
                        const std::vector<std::pair<std::string, std::string>>& env,
                        std::vector<std::string> cases, const std::filesystem::path& working_folder) {
  if (cases.empty()) {
    // Works only inside a running test: elsewhere there is no current test info.
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    cases.push_back(std::string(current->test_suite_name()) + "." + current->name());
  }
  std::string filter;
  // GoogleTest parts the patterns of a filter by ':', as in "A.x:B.y".
  for (const std::string& name : cases) filter += (filter.empty() ? "" : ":") + name;

  QProcessEnvironment child_env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : env) child_env.insert(QString::fromStdString(name), QString::fromStdString(value));
  // The child runs exactly the cases named, whatever share of a suite this process runs.
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) child_env.remove(name);
  QProcess child;
  child.setProcessEnvironment(child_env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  if (!working_folder.empty()) child.setWorkingDirectory(QString::fromStdString(working_folder.string()));
  child.start(QString::fromStdString(program.string()), {QString::fromStdString("--gtest_filter=" + filter)});
  constexpr int BOUND_MS = 120000;
  int status = -1;  // it did not start, did not end in time, or crashed
  if (child.waitForStarted(BOUND_MS) && child.waitForFinished(BOUND_MS)) {
    if (child.exitStatus() == QProcess::NormalExit) status = child.exitCode();
  } else {
    child.kill();
    // Waits for the killed child to end, so that what it had printed can still be read below.
    child.waitForFinished(5000);
  }
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(status, 0) << out;
  // Needed besides the status: a filter that matches no case can still end with status 0.
  EXPECT_THAT(cases_after(out, "[       OK ] "), ::testing::UnorderedElementsAreArray(cases)) << out;
  EXPECT_THAT(cases_after(out, "[  SKIPPED ] "), ::testing::IsEmpty()) << out;
}

}  // namespace testsupport
