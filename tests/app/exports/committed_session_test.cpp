// The committed session folder tests/data/sessions/turntable_small: a turntable
// capture of 2 rings x 4 stops with backlit twins and 160 x 120 photos, kept
// small (under 200 KB) for the tests that need a real session folder on disk.
// It was made by write_session(turntable(COMMITTED)) with the folder given by its
// bare name, so the texts name no machine's folders; this test keeps it in step
// with the fixture and exports a copy of it with every step.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "app/core/identity.h"
#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const testing::FixtureSession COMMITTED{.rings = 2, .stops = 4, .mask_pass = true, .photo_folder = ""};

fs::path committed() { return exports_test::sessions_dir() / "turntable_small"; }

TEST(CommittedSession, IsTheFixtureTable) {
  const testing::FixtureSession s = testing::turntable(COMMITTED);
  TempDir tmp;
  // The record names the version that wrote it; a newer one changes nothing else.
  std::string record = testing::session_json_text(s, "turntable_small");
  const std::string now = std::string(TOOL_NAME) + " " + std::string(VERSION);
  record.replace(record.find(now), now.size(), "Pivotta 1.2.0");
  EXPECT_EQ(tmp.read(committed() / "session.json"), record);
  EXPECT_EQ(tmp.read(committed() / "capture_log.csv"), testing::capture_log_text(s.rows));
  ASSERT_EQ(s.rows.size(), 16u);
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(committed())) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  EXPECT_LT(total, 200u * 1000u);
  for (const testing::FixtureShot& row : s.rows) {
    const fs::path photo = committed() / (row.pass == "mask" ? "backlit" : "") / row.photo;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(photo.string()))) << photo;
    EXPECT_EQ(image.width(), 160);
    EXPECT_EQ(image.height(), 120);
    EXPECT_TRUE(is_own_sidecar(tmp.read(sidecar_path(photo)))) << photo;
  }
}

TEST(CommittedSession, ReadsAndExportsWithEveryStep) {
  const auto read = Session::load(committed());
  EXPECT_EQ(read->summary(), "vase: 8 photo(s) in 2 ring(s), 8 backlit.");
  EXPECT_EQ(read->missing(), 0);
  for (const PhotoRecord& row : read->backlit) EXPECT_TRUE(row.path.has_value()) << row.text("photo");

  TempDir tmp;
  const fs::path copy = tmp / "turntable_small";
  fs::copy(committed(), copy, fs::copy_options::recursive);
  const exports_test::Ran ran = exports_test::run_export(copy, ExportOptions{.masks = masks_available()});
  ASSERT_EQ(ran.error, "");
  std::vector<std::string> starts{"RealityCapture: pose priors in 8 sidecar(s) in ",
                                  "Metashape: reference.csv (8 cameras)", "Spin viewer: vase_spin.html (8 frames, "};
  if (masks_available()) starts.insert(starts.begin(), "Masks: 8 made from the backlit photos, in ");
  ASSERT_EQ(ran.report.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(ran.report[i].rfind(starts[i], 0), 0u) << ran.report[i];
  EXPECT_TRUE(fs::exists(copy / "export_metashape" / "reference.csv"));
  // Every rewritten sidecar is well-formed XML and reads back in exiftool with
  // its capture record and its pose prior.
  std::vector<std::string> sidecars;
  for (const PhotoRecord& row : read->photos) sidecars.push_back(sidecar_path(copy / row.text("photo")).string());
  std::vector<std::string> lint_args{"--noout"};
  lint_args.insert(lint_args.end(), sidecars.begin(), sidecars.end());
  const testing::ToolRun lint = testing::run_tool("xmllint", lint_args);
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
  std::vector<std::string> exif_args{"-j", "-api", "XMPAutoConv=0", "-XMP-zrpt:Ring", "-XMP-zrpt:Stop",
                                     "-XMP-zrpt:Tool", "-XMP-xcr:PosePrior"};
  exif_args.insert(exif_args.end(), sidecars.begin(), sidecars.end());
  const testing::ToolRun exif = testing::run_tool("exiftool", exif_args);
  ASSERT_EQ(exif.exit_code, 0) << exif.err;
  const Json back = Json::parse(exif.out);
  ASSERT_EQ(back.size(), sidecars.size());
  for (std::size_t i = 0; i < sidecars.size(); ++i) {
    const PhotoRecord& row = read->photos[i];
    EXPECT_EQ(back[i].at("Ring"), std::stoi(row.text("ring"))) << sidecars[i];
    EXPECT_EQ(back[i].at("Stop"), std::stoi(row.text("stop"))) << sidecars[i];
    EXPECT_EQ(back[i].at("Tool"), std::string(TOOL_NAME) + " " + std::string(VERSION)) << sidecars[i];
    EXPECT_EQ(back[i].at("PosePrior"), "initial") << sidecars[i];
  }
  EXPECT_TRUE(fs::exists(copy / "vase_spin.html"));
}

}  // namespace
}  // namespace pivotta
