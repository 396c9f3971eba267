// What the program's start maps: the probe (the program with a hook that says
// when the window first paints) lists the shared libraries mapped at its first
// paint, and none of those that only one feature needs may be among them: the
// masks' OpenCV with BLAS, LAPACK and TBB, libtiff, the camera server client's
// cpp-httplib with OpenSSL, the picture stream's ZeroMQ and FFmpeg, the radio's
// Qt Bluetooth, the release check's Qt Network with Kerberos and libproxy, nor
// the program's own modules that hold them. Each loads at its feature's first
// use. Nor is SQLite's shared library: the program has SQLite linked in.
// Linux (/proc/self/maps).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  // clang-format off
  static constexpr const char* LATER[] = {
      "libopencv_", "libtbb", "liblapack", "libblas", "libgfortran",          // the masks
      "libtiff.", "libLerc", "libjbig", "libwebp", "libdeflate",              // TIFF
      "libcpp-httplib", "libssl.", "libcrypto.", "libbrotlienc",              // the camera server's client
      "libzmq.", "libsodium", "libpgm", "libnorm",                            // the picture stream
      "libavcodec", "libswscale", "libavutil",                                // its decoder
      "libQt6Bluetooth",                                                      // the radio
      "libQt6Network", "libgssapi_krb5", "libkrb5", "libk5crypto", "libproxy", // the release check
      "libsqlite3",                                                           // the COLMAP fix-up
      "libpivotta_masks", "libpivotta_dcc_http", "libdaderuvid_zmq",          // the modules
      "libdaderuvid_qtble", "libpivotta_release_net"};
  // clang-format on
  std::vector<std::string> early;
  for (const std::string& name : names) {
    for (const char* later : LATER) {
      if (name.starts_with(later)) early.push_back(name);
    }
  }
  EXPECT_TRUE(early.empty()) << ::testing::PrintToString(early);
#endif
}

}  // namespace
}  // namespace pivotta
