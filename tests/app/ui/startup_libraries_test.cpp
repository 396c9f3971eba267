// What the program's start maps: the probe (the program with a hook that says
// when the window first paints) lists the shared libraries mapped at its first
// paint, and none of those that only one feature needs may be among them: the
// masks' OpenCV with BLAS, LAPACK and TBB, libtiff, the camera server client's
// cpp-httplib with OpenSSL, the picture stream's ZeroMQ and FFmpeg, the radio's
// Qt Bluetooth, the release check's Qt Network with Kerberos and libproxy, nor
// the program's own modules that hold them. Each loads at its feature's first
// use. Nor is SQLite's shared library: the program has SQLite linked in.
// The modules' file names come from the build; the libraries under each are
// listed here, and every module of the build must have its row.
// Linux (/proc/self/maps).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "app/core/paths.h"
#include "tests/app/ui/built_modules.h"
#include "tests/support/app/program_env.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/source_paths.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;

// The libraries each of the program's own modules brings with it, by the
// module's target: none of them is mapped before the module is loaded.
struct UnderModule {
  const char* module;
  std::vector<const char*> libraries;
};
// clang-format off
const UnderModule UNDER_MODULES[] = {
    {"pivotta_masks", {"libopencv_", "libtbb", "liblapack", "libblas", "libgfortran"}},
    {"pivotta_dcc_http", {"libcpp-httplib", "libssl.", "libcrypto.", "libbrotlienc"}},
    {"daderuvid_zmq", {"libzmq.", "libsodium", "libpgm", "libnorm"}},
    {"daderuvid_qtble", {"libQt6Bluetooth"}},
    {"pivotta_release_net", {"libQt6Network", "libgssapi_krb5", "libkrb5", "libk5crypto", "libproxy"}},
};
// Loaded at first use through their own C interfaces, with no module of ours.
constexpr const char* WITHOUT_MODULE[] = {
    "libtiff.", "libLerc", "libjbig", "libwebp", "libdeflate",  // TIFF
    "libavcodec", "libswscale", "libavutil",                    // the picture stream's decoder
    "libsqlite3"};                                               // the COLMAP fix-up
// clang-format on

// Every module the build makes has its row above: a module added without one
// would have its libraries checked by nobody.
TEST(StartupLibraries, EveryModuleOfTheBuildHasItsRowOfLibraries) {
  const std::vector<testing::BuiltModule> built = testing::built_modules();
  ASSERT_FALSE(built.empty());
  for (const testing::BuiltModule& m : built) {
    EXPECT_TRUE(std::any_of(std::begin(UNDER_MODULES), std::end(UNDER_MODULES),
                            [&](const UnderModule& row) { return m.target == row.module; }))
        << m.target << " (" << m.file << ") has no row in UNDER_MODULES";
  }
}

TEST(StartupLibraries, TheFirstPaintMapsNothingOfTheFeaturesThatLoadAtFirstUse) {
#if !defined(__linux__)
  GTEST_SKIP() << "the list of mapped libraries is Linux's";
#else
  testing::TempDir tmp;
  const fs::path listed = tmp / "libraries.txt";
  QProcessEnvironment env = testing::program_user(tmp / "home");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.start(QString::fromStdString(::pivotta::testing::probe_program()),
              {"--libraries", path_to_qstring(listed), "--simulate"});
  // A guard against a hung child, not a measured wait.
  ASSERT_TRUE(probe.waitForFinished(120000));
  const std::string err = probe.readAllStandardError().toStdString();
  EXPECT_EQ(probe.exitCode(), 0) << err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
  EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "shown\nclosed 0\n");

  std::ifstream in(listed);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) names.push_back(fs::path(line).filename().string());
  // The window's own libraries are there: the list is the real one.
  ASSERT_TRUE(std::any_of(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("libQt6Widgets"); }))
      << names.size() << " libraries listed";
  // The modules as the build names them, what is under each, and the rest.
  std::vector<std::string> later;
  for (const testing::BuiltModule& m : testing::built_modules()) later.push_back(m.file);
  for (const UnderModule& row : UNDER_MODULES) later.insert(later.end(), row.libraries.begin(), row.libraries.end());
  later.insert(later.end(), std::begin(WITHOUT_MODULE), std::end(WITHOUT_MODULE));
  std::vector<std::string> early;
  for (const std::string& name : names) {
    for (const std::string& prefix : later) {
      if (name.starts_with(prefix)) early.push_back(name);
    }
  }
  EXPECT_TRUE(early.empty()) << ::testing::PrintToString(early);
#endif
}

}  // namespace
}  // namespace pivotta
