// The COLMAP project end to end with COLMAP itself (Debian's colmap, on the
// processor): a rendered plate scene exported, then what run_colmap.bat runs,
// in its order and with its fallbacks, the id fix-up by the built program. The
// known-pose model must fit its photos (under a pixel), lie on the plate's plane
// and inside its square, and COLMAP must refuse it once the ids are wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include <fmt/format.h>

#include "tests/support/source_paths.h"
#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/colmap_export.h"
#include "app/exports/masks.h"
#include "app/exports/text_files.h"
#include "capture/text_rules.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/colmap_scene.h"
#include "tests/support/app/run_colmap_bat.h"
#include "tests/support/app/run_tool.h"

#ifdef PIVOTTA_HAS_PROGRAM

namespace pivotta {
namespace {

using exports_test::export_plate;
using exports_test::Ran;
using testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::string part;
  for (const char c : text) {
    if (c == by) {
      out.push_back(part);
      part.clear();
    } else if (c != '\r') {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// Rows of a query through the sqlite3 program, fields split at "|".
std::vector<std::vector<std::string>> sql(const fs::path& db, const std::string& query) {
  const testing::ToolRun run = testing::run_tool("sqlite3", {"-readonly", path_to_utf8(db), query});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split(run.out, '\n')) rows.push_back(split(line, '|'));
  return rows;
}

testing::ToolRun colmap(const std::vector<std::string>& args) { return testing::run_tool("colmap", args, 600.0); }

TEST(ColmapEndToEnd, PlateSceneWithKnownPoses) {
  // The scene's masked photo is what shows COLMAP reading the masks.
  if (!masks_available()) GTEST_SKIP() << "built without OpenCV: the plate scene needs its mask";
  TempDir tmp;
  const testing::PlateScene scene;
  const fs::path session = tmp / "plate";
  const Ran ran = export_plate(session, scene);
  ASSERT_EQ(ran.error, "");
  const fs::path out = session / "export_colmap";
  ASSERT_EQ(ran.report.back(), "COLMAP: 12 images, 1 masks, with the known camera poses (sparse_known), in " +
                                   path_to_utf8(out) + ".");

  const testing::BatRun bat = testing::run_colmap_bat(out, "colmap", ::pivotta::testing::built_program());
  std::string transcript;
  for (const testing::BatStep& s : bat.steps) {
    transcript += fmt::format("{} {} -> {}\n", s.what, fmt::join(s.args, " "), s.run.exit_code);
  }
  ASSERT_FALSE(bat.failed) << "stopped at " << bat.stopped_at << "\n" << transcript;
  // This COLMAP knows only the older option names: the first try of each fails.
  ASSERT_NE(bat.find("extract", 1), nullptr) << transcript;
  EXPECT_NE(bat.find("extract", 0)->run.exit_code, 0);
  EXPECT_NE(std::find(bat.find("extract", 0)->args.begin(), bat.find("extract", 0)->args.end(),
                      "--FeatureExtraction.use_gpu"),
            bat.find("extract", 0)->args.end());
  EXPECT_EQ(bat.find("extract", 1)->run.exit_code, 0);
  EXPECT_NE(std::find(bat.find("extract", 1)->args.begin(), bat.find("extract", 1)->args.end(),
                      "--SiftExtraction.use_gpu"),
            bat.find("extract", 1)->args.end());
  // The fix-up: the database's ids, the marker.
  ASSERT_NE(bat.find("fixup"), nullptr);
  EXPECT_EQ(bat.find("fixup")->run.exit_code, 0);
  EXPECT_EQ(bat.find("fixup")->run.out + bat.find("fixup")->run.err, "");
  TempDir reader;
  EXPECT_EQ(reader.read(out / "sparse_known" / "ids_ok.txt"), "12 images matched\r\n");
  std::map<std::string, std::string> db_ids;
  for (const auto& row : sql(out / "database.db", "SELECT image_id, name FROM images")) db_ids[row.at(1)] = row.at(0);
  ASSERT_EQ(db_ids.size(), 12u);
  const std::vector<std::string> images = capture::text::split_crlf_lines(reader.read(out / "sparse_known" / "images.txt"));
  ASSERT_EQ(images.size(), 25u);
  std::vector<std::string> ids;
  for (std::size_t i = 1; i < images.size(); i += 2) {
    const std::vector<std::string> f = split(images[i], ' ');
    ASSERT_EQ(f.size(), 10u) << images[i];
    EXPECT_EQ(db_ids.at(f[9]), f[0]) << images[i];
    ids.push_back(f[0]);
  }
  ASSERT_NE(bat.find("triangulate"), nullptr);
  EXPECT_EQ(bat.find("triangulate")->run.exit_code, 0) << bat.find("triangulate")->run.err;
  EXPECT_TRUE(fs::exists(out / "points_rig_poses.ply"));

  // The masked photo has no keypoints.
  const std::string masked = testing::plate_photo(scene, scene.black_mask);
  const auto keypoints = sql(out / "database.db", "SELECT COALESCE(SUM(k.rows), 0) FROM images i LEFT JOIN keypoints "
                                                  "k ON k.image_id = i.image_id WHERE i.name = '" + masked + "'");
  ASSERT_EQ(keypoints.size(), 1u);
  EXPECT_EQ(keypoints[0].at(0), "0");
  const auto others = sql(out / "database.db", "SELECT MIN(k.rows) FROM images i JOIN keypoints k ON k.image_id = "
                                               "i.image_id WHERE i.name <> '" + masked + "'");
  EXPECT_GT(std::stoi(others.at(0).at(0)), 200);

  // The model fits its photos.
  const testing::ToolRun analyzed = colmap({"model_analyzer", "--path", path_to_utf8(out / "sparse_triangulated")});
  ASSERT_EQ(analyzed.exit_code, 0) << analyzed.err;
  const std::string report = analyzed.out + analyzed.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, std::regex("Registered images: (\\d+)"))) << report;
  EXPECT_EQ(m[1], "12");
  ASSERT_TRUE(std::regex_search(report, m, std::regex("Mean reprojection error: ([0-9.]+)px"))) << report;
  EXPECT_LT(std::stod(m[1]), 1.0) << report;

  // The points lie on the plate's plane and inside its square. COLMAP's own
  // triangulation keeps a few points that two photos alone place, from matches
  // that fit the epipolar line but not the plate (reprojection errors of a few
  // pixels), and which ones varies from run to run; a pose of the wrong sign or
  // frame would put nearly all of them off.
  const fs::path text_model = tmp / "as_text";
  fs::create_directories(text_model);
  ASSERT_EQ(colmap({"model_converter", "--input_path", path_to_utf8(out / "sparse_triangulated"), "--output_path",
                    path_to_utf8(text_model), "--output_type", "TXT"})
                .exit_code,
            0);
  std::vector<double> off;
  std::size_t outside = 0;
  std::string worst;
  const double half = scene.plate / 2.0 + 0.002;
  for (const std::string& line : split(reader.read(text_model / "points3D.txt"), '\n')) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = split(line, ' ');
    ASSERT_GE(f.size(), 4u);
    const double x = std::stod(f[1]);
    const double y = std::stod(f[2]);
    const double z = std::stod(f[3]);
    if (std::abs(z) > 0.002 || std::abs(x) > half || std::abs(y) > half) {
      ++outside;
      worst += line + "\n";
    }
    off.push_back(std::abs(z));
  }
  ASSERT_GT(off.size(), 1000u);
  std::sort(off.begin(), off.end());
  EXPECT_LT(off[off.size() / 2], 0.0005);
  EXPECT_LE(outside * 200, off.size()) << outside << " of " << off.size()
                                       << " points off the plate (2 mm) or outside its square:\n" << worst;

  // COLMAP reads sparse_known itself.
  const fs::path bin = tmp / "known_bin";
  fs::create_directories(bin);
  EXPECT_EQ(colmap({"model_converter", "--input_path", path_to_utf8(out / "sparse_known"), "--output_path",
                    path_to_utf8(bin), "--output_type", "BIN"})
                .exit_code,
            0);
  EXPECT_TRUE(fs::exists(bin / "images.bin"));
  EXPECT_EQ(colmap({"model_converter", "--input_path", path_to_utf8(out / "sparse_known"), "--output_path",
                    path_to_utf8(tmp / "known.ply"), "--output_type", "PLY"})
                .exit_code,
            0);
  EXPECT_TRUE(fs::exists(tmp / "known.ply"));

  // Every id moved to the next image: COLMAP refuses the model.
  std::vector<std::string> shifted = images;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::vector<std::string> f = split(images[1 + 2 * i], ' ');
    f[0] = ids[(i + 1) % ids.size()];
    shifted[1 + 2 * i] = fmt::format("{}", fmt::join(f, " "));
  }
  write_text_crlf(out / "sparse_known" / "images.txt", shifted);
  fs::create_directories(tmp / "wrong");
  const testing::ToolRun wrong =
      testing::run_tool("colmap", {"point_triangulator", "--database_path", path_to_utf8(out / "database.db"),
                                   "--image_path", path_to_utf8(session), "--input_path",
                                   path_to_utf8(out / "sparse_known"), "--output_path", path_to_utf8(tmp / "wrong")},
                        600.0, {.workdir = out});
  EXPECT_NE(wrong.exit_code, 0) << wrong.err;
}

TEST(ColmapEndToEnd, PhotoNamesWithBlanks) {
  TempDir tmp;
  testing::PlateScene scene;
  scene.blanks = true;
  scene.stops = 4;
  scene.black_mask = 0;
  const fs::path session = tmp / "plate";
  const Ran ran = export_plate(session, scene);
  ASSERT_EQ(ran.error, "");
  const fs::path out = session / "export_colmap";
  EXPECT_EQ(ran.report.back(), "COLMAP: 4 images, without poses (photo names with blanks), in " + path_to_utf8(out) + ".");
  EXPECT_FALSE(fs::exists(out / "sparse_known"));
  const testing::BatRun bat = testing::run_colmap_bat(out, "colmap", ::pivotta::testing::built_program(), "match");
  ASSERT_FALSE(bat.failed) << bat.stopped_at;
  std::vector<std::string> names;
  for (const auto& row : sql(out / "database.db", "SELECT name FROM images ORDER BY name")) names.push_back(row.at(0));
  std::vector<std::string> want;
  for (int n = 1; n <= 4; ++n) want.push_back(testing::plate_photo(scene, n));
  EXPECT_EQ(names, want);
}

}  // namespace
}  // namespace pivotta

#endif
