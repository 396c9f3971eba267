// The Metashape step: reference.csv byte for byte (lines, decimals, CR LF, no
// byte-order mark, UTF-8 labels), the read-me, the masks, a second export over
// the first, and a cancel that leaves the earlier files as they were. Also the
// text-file writer of the exports.

#include "app/exports/metashape_export.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/exports/masks.h"
#include "app/exports/text_files.h"
#include "capture/text_rules.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(MetashapeStep, ReferenceFileOfTwentyFourCameras) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 24}));
  const Ran ran = run_export(folder, only({"ms"}));
  EXPECT_EQ(ran.error, "");
  EXPECT_EQ(ran.report, std::vector<std::string>{"Metashape: reference.csv (24 cameras) in " +
                                                 (folder / "export_metashape").string() + "."});
  const std::string text = tmp.read(folder / "export_metashape" / "reference.csv");
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::vector<std::string> lines = capture::text::split_crlf_lines(text);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 26);
  EXPECT_EQ(lines[0], "# Pivotta camera positions, local coordinates in metres");
  EXPECT_EQ(lines[1], "Label,X,Y,Z,Accuracy");
  // The first photo's camera on +X at 60 cm, 15 cm up; the landing error of the
  // fixture's first stop is -0.022 degrees (the camera just below +X).
  EXPECT_EQ(lines[2], "vase_r01_s001,0.60000,-0.00023,0.15000,0.030");
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    EXPECT_EQ(l.rfind(fmt::format("vase_r01_s{:03},", i - 1), 0), 0u) << l;
    EXPECT_EQ(l.substr(l.size() - 6), ",0.030") << l;
    std::vector<std::string> cells;
    std::size_t pos = 0;
    while (true) {
      const std::size_t comma = l.find(',', pos);
      cells.push_back(l.substr(pos, comma - pos));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    ASSERT_EQ(cells.size(), 5u) << l;
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(cells[c].size() - cells[c].find('.'), 6u) << l;
  }
  // The masks folder exists and stays empty without masks.
  EXPECT_TRUE(fs::is_directory(folder / "export_metashape" / "masks"));
  EXPECT_TRUE(fs::is_empty(folder / "export_metashape" / "masks"));
  // The read-me: 13 ASCII lines with CR LF.
  const std::string readme = tmp.read(folder / "export_metashape" / "README_Metashape.txt");
  EXPECT_EQ(capture::text::split_crlf_lines(readme), metashape_readme());
  EXPECT_EQ(metashape_readme().size(), 13u);
  EXPECT_EQ(std::count(readme.begin(), readme.end(), '\r'), 13);
  EXPECT_EQ(metashape_readme()[8], "   Filename template {filename}_mask.png, then choose the masks folder.");
}

// A row whose photo name the session reader refused (not a plain file name)
// names no photo: Metashape lists no camera for it, as RealityCapture writes
// no sidecar for it, also when a developed image has the name's stem.
TEST(MetashapeStep, RowsWhosePhotoNameWasRefusedGetNoCamera) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::FixtureSession s = testing::turntable({.rings = 1, .stops = 4});
  s.rows[1].photo = "sub/" + s.rows[1].photo;
  testing::write_session(folder, s);
  const Ran ran = run_export(folder, only({"ms"}));
  EXPECT_EQ(ran.error, "");
  EXPECT_EQ(ran.report, std::vector<std::string>{"Metashape: reference.csv (3 cameras) in " +
                                                 (folder / "export_metashape").string() + "."});
  const std::vector<std::string> lines =
      capture::text::split_crlf_lines(tmp.read(folder / "export_metashape" / "reference.csv"));
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("vase_r01_s002"), std::string::npos) << line;

  // The developed images hold a file of the refused row's stem: still no camera, no sidecar.
  const fs::path developed = tmp / "developed";
  fs::create_directories(developed);
  for (const char* name : {"vase_r01_s001.jpg", "vase_r01_s002.jpg", "vase_r01_s003.jpg", "vase_r01_s004.jpg"}) {
    fs::copy_file(folder / "vase_r01_s001.jpg", developed / name);
  }
  ExportOptions options = only({"ms", "rc"});
  options.images = developed.string();
  const Ran with_images = run_export(folder, options);
  EXPECT_EQ(with_images.error, "");
  EXPECT_FALSE(fs::exists(developed / "vase_r01_s002.xmp"));
  EXPECT_TRUE(fs::exists(developed / "vase_r01_s003.xmp"));
  EXPECT_EQ(with_images.report[0].rfind("RealityCapture: pose priors in 3 sidecar(s)", 0), 0u) << with_images.report[0];
  EXPECT_EQ(with_images.report[1].rfind("Metashape: reference.csv (3 cameras)", 0), 0u) << with_images.report[1];
}

TEST(MetashapeStep, ReferenceLines) {
  const struct {
    std::string label;
    Vec3 centre;
    std::string want;
  } cases[] = {
      {"IMG_0001", {0.35, -0.123456, 0.15}, "IMG_0001,0.35000,-0.12346,0.15000,0.030"},
      {"tiny", {-0.000001, 0.000004, -0.0}, "tiny,-0.00000,0.00000,-0.00000,0.030"},
      {"Vase \xC3\xA9\xC3\xA9n", {1, 2, 3}, "Vase \xC3\xA9\xC3\xA9n,1.00000,2.00000,3.00000,0.030"},
      {"a,b", {0, 0, 0}, "\"a,b\",0.00000,0.00000,0.00000,0.030"},
      {"say \"x\"", {0, 0, 0}, "\"say \"\"x\"\"\",0.00000,0.00000,0.00000,0.030"},
      {"half", {0.000005, 0.000015, 0.125}, "half,0.00001,0.00002,0.12500,0.030"},
  };
  for (const auto& c : cases) EXPECT_EQ(reference_line(c.label, c.centre), c.want) << c.label;
}

TEST(MetashapeStep, MasksAndASecondExport) {
  TempDir tmp;
  const fs::path folder = tmp / "pot";
  testing::FixtureSession s = testing::turntable({.session = "Vase \xC3\xA9\xC3\xA9n", .rings = 1, .stops = 4});
  s.rows[3].file = testing::PhotoFile::missing;
  testing::write_session(folder, s);
  const fs::path out = folder / "export_metashape";
  fs::create_directories(out / "masks");
  tmp.write("pot/export_metashape/masks/old_photo_mask.png", "kept");
  ExportOptions with_masks = only({"ms"});
  with_masks.masks = masks_available();
  const Ran first = run_export(folder, with_masks);
  EXPECT_EQ(first.error, "");
  const std::string ref = tmp.read(out / "reference.csv");
  EXPECT_NE(ref.find("Vase___n_r01_s004,"), std::string::npos);  // its line stays, without a mask
  if (masks_available()) {
    EXPECT_EQ(first.report[1], "Metashape: reference.csv (4 cameras) and 3 mask(s) in " + out.string() + ".");
    EXPECT_TRUE(fs::exists(out / "masks" / "Vase___n_r01_s001_mask.png"));
    EXPECT_FALSE(fs::exists(out / "masks" / "Vase___n_r01_s004_mask.png"));
  }
  EXPECT_EQ(tmp.read(out / "masks" / "old_photo_mask.png"), "kept");

  // A second export with another geometry replaces the reference file; a cancel
  // during the next leaves it as it was.
  ExportOptions o = only({"ms"});
  o.geo.distance = 80.0;
  EXPECT_EQ(run_export(folder, o).error, "");
  const std::string second = tmp.read(out / "reference.csv");
  EXPECT_NE(second, ref);
  EXPECT_NE(second.find(",0.80000,"), std::string::npos);
  o.geo.distance = 90.0;
  const Ran cancelled = run_export(folder, o, [](ExportJob& job, std::int64_t, std::int64_t, const std::string& t) {
    if (t == "ms") job.cancel();
  });
  EXPECT_EQ(cancelled.error, "Export stopped.");
  EXPECT_EQ(tmp.read(out / "reference.csv"), second);
}

TEST(TextFiles, CrLfUtf8OrAscii) {
  TempDir tmp;
  write_text_crlf(tmp / "none.txt", {});
  EXPECT_EQ(tmp.read("none.txt"), "\r\n");
  write_text_crlf(tmp / "ascii.txt", {"caf\xC3\xA9 \xF0\x9F\x93\xB7", "bad \xFF\xFE byte", ""});
  EXPECT_EQ(tmp.read("ascii.txt"), "caf? ?\r\nbad ?? byte\r\n\r\n");
  write_text_crlf(tmp / "utf8.txt", {"caf\xC3\xA9", "x"}, true);
  EXPECT_EQ(tmp.read("utf8.txt"), "caf\xC3\xA9\r\nx\r\n");
  EXPECT_FALSE(fs::exists(tmp / "utf8.txt.tmp"));
  EXPECT_THROW(write_text_crlf(tmp / "no" / "such" / "folder.txt", {"x"}), OsError);
}

}  // namespace
}  // namespace pivotta
