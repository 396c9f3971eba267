#include "tests/support/without_libraries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/process_id.h"
#include "platform/process_info.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Set in the child: the folder of its unloadable files.
constexpr const char* CHILD_MARK = "PIVOTTA_TEST_UNLOADABLE_LIBRARIES";

// The cases GoogleTest's output names after `tag` ("[       OK ] Suite.Case (3 ms)").
std::vector<std::string> cases_after(const std::string& out, std::string_view tag) {
  std::vector<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(tag)) continue;
    std::string name = line.substr(tag.size());
    name = name.substr(0, name.find(' '));
    if (name.find('.') != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace

bool without_libraries_supported() {
#if defined(__GLIBC__)
  return true;
#else
  return false;
#endif
}

bool in_child_without_libraries() {
  return std::getenv(CHILD_MARK) != nullptr;
}

std::string module_file(std::string_view target) {
#ifdef _WIN32
  return std::string(target) + ".dll";
#else
  return "lib" + std::string(target) + ".so";
#endif
}

void expect_pass_without_libraries(const std::vector<std::string>& files, std::vector<std::string> cases) {
  const auto program = platform::executable_path();
  ASSERT_TRUE(program) << "the test program's own file is not known";
  if (cases.empty()) {
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    cases.push_back(std::string(current->test_suite_name()) + "." + current->name());
  }
  std::string filter;
  for (const std::string& name : cases) filter += (filter.empty() ? "" : ":") + name;
  static std::atomic<int> made{0};
  const fs::path folder =
      fs::temp_directory_path() /
      ("pivotta-unloadable-" + std::to_string(platform::process_id()) + "-" + std::to_string(++made));
  fs::create_directories(folder);
  for (const std::string& name : files) std::ofstream(folder / name) << "not a library\n";

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString path = QString::fromStdString(folder.string());
  const QString before = env.value("LD_LIBRARY_PATH");
  env.insert("LD_LIBRARY_PATH", before.isEmpty() ? path : path + ":" + before);
  env.insert(CHILD_MARK, path);
  // The child runs exactly the cases named, whatever share of a suite this process runs.
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) env.remove(name);
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QString::fromStdString(program->string()),
              {QString::fromStdString("--gtest_filter=" + filter)});
  constexpr int BOUND_MS = 120000;
  int status = -1;  // it did not start, did not end in time, or crashed
  if (child.waitForStarted(BOUND_MS) && child.waitForFinished(BOUND_MS)) {
    if (child.exitStatus() == QProcess::NormalExit) status = child.exitCode();
  } else {
    child.kill();
    child.waitForFinished(5000);
  }
  const std::string out = child.readAll().toStdString();
  std::error_code ec;
  fs::remove_all(folder, ec);
  EXPECT_EQ(status, 0) << out;
  EXPECT_THAT(cases_after(out, "[       OK ] "), ::testing::UnorderedElementsAreArray(cases)) << out;
  EXPECT_THAT(cases_after(out, "[  SKIPPED ] "), ::testing::IsEmpty()) << out;
}

}  // namespace testsupport
