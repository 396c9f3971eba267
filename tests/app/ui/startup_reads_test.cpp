// What the program's start reads and writes besides its settings and log: the
// program (the probe's start, with the window icon beside it as a release has
// it) runs to its first paint and closes with its temporary folder pointing at
// a plain file, so that any file it tried to make there would fail, and with
// the dynamic loader naming every library it loads: no image-format plugin may
// be among them (the style sheet's arrows, Qt's own pictures and the window
// icon are all read without one). Linux with glibc (its loader's report).
#include <filesystem>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "app/core/paths.h"
#include "tests/support/app/program_env.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/source_paths.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;

TEST(StartupReads, TheStartWritesNoTemporaryFileAndLoadsNoImagePlugin) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the loader's report (LD_DEBUG) is glibc's";
#else
  testing::TempDir tmp;
  // The probe where a release keeps the program: its icon in _internal/.assets.
  const fs::path program = tmp / "bin" / "pivotta_probe";
  fs::create_directories(program.parent_path());
  fs::copy_file(::pivotta::testing::probe_program(), program);
  fs::create_directories(icon_file(program.parent_path()).parent_path());
  fs::copy_file(fs::path(::pivotta::testing::test_data_dir()) / ".." / ".." / "app" / "assets" / "Kelvane_icon.ico",
                icon_file(program.parent_path()));
  const fs::path not_a_folder = tmp.write("not_a_folder", "a file where the temporary folder should be");
  const fs::path runtime = tmp / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);

  QProcessEnvironment env = testing::program_user(tmp / "home");
  env.insert("TMPDIR", path_to_qstring(not_a_folder));
  env.insert("XDG_RUNTIME_DIR", path_to_qstring(runtime));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LD_DEBUG", "files");
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.start(path_to_qstring(program), {"--simulate"});
  // A guard against a hung child, not a measured wait.
  ASSERT_TRUE(probe.waitForFinished(120000));
  const std::string out = probe.readAllStandardOutput().toStdString();
  const std::string err = probe.readAllStandardError().toStdString();
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0) << err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
  // Without "closed", the program ended at once after closing: the error stream names what still ran.
  const std::size_t left = err.find("still running");
  EXPECT_EQ(out, "shown\nclosed 0\n") << (left == std::string::npos ? std::string("nothing named as left running")
                                                                      : err.substr(left, err.find('\n', left) - left));
  // The loader names each library it maps ("file=<path> [0];  generating link map").
  ASSERT_NE(err.find("generating link map"), std::string::npos) << "the loader reported nothing";
  std::size_t at = 0;
  int plugins = 0;
  std::string named;
  while ((at = err.find("/imageformats/", at)) != std::string::npos) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    if (line.find("generating link map") != std::string::npos) {
      ++plugins;
      named += line + "\n";
    }
    at = end;
  }
  EXPECT_EQ(plugins, 0) << named;
  // The temporary folder's place is still the plain file it was.
  EXPECT_TRUE(fs::is_regular_file(not_a_folder));
#endif
}

}  // namespace
}  // namespace pivotta
