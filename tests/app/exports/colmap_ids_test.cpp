// The COLMAP id fix-up on databases made with SQLite's C API: COLMAP's ids by
// name, the fields of the poses file, the marker, every failure giving 1 without
// a marker and without a database made where there was none; and the built
// program's --colmap-ids without a display.

#include "tests/support/source_paths.h"
#include "app/exports/colmap_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "capture/text_rules.h"
#include "tests/support/app/colmap_db.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::ImageIds;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* HEADER = "# IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME";
// Goes first in the poses file of the 40-image test. It starts with #, so the fix-up has to skip
// it: it must not count as an image or reach images.txt.
constexpr const char* POSES_HEADER =
    "# QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME  (numbered by run_colmap.bat once COLMAP has numbered the images)";

// An export folder with a database and a poses file.
fs::path project(const TempDir& tmp, const std::string& name, const std::optional<ImageIds>& db,
                 const std::string& poses) {
  const fs::path folder = tmp / name;
  fs::create_directories(folder / "sparse_known");
  // Without ids no database.db is made at all, which is how the failure cases start from a folder
  // where the fix-up must not create one.
  if (db) testing::write_colmap_db(folder / "database.db", *db);
  write_file_atomic(folder / "sparse_known" / "poses_by_name.txt", poses);
  return folder;
}

std::string pose(int i, const std::string& name) {
  return fmt::format("0.{0} -0.{0}1 0.5 -0.25 1.{0}e-05 -0 {0}.125 1 {1}", i, name);
}

std::vector<std::string> lines_of(const TempDir& tmp, const fs::path& file) {
  return capture::text::split_crlf_lines(tmp.read(file));
}

TEST(ColmapFixIds, FortyShuffledImages) {
  TempDir tmp;
  ImageIds db;
  std::vector<std::int64_t> ids(40);
  std::iota(ids.begin(), ids.end(), 1);
  // Shuffled ids make a fix-up that numbers the images by their position in the poses file fail.
  // The fixed seed keeps the order the same from run to run with one standard library.
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
  std::string poses = std::string(POSES_HEADER) + "\r\n";
  for (int i = 0; i < 40; ++i) {
    const std::string name = fmt::format("vase_r{:02}_s{:03}.jpg", i / 10 + 1, i % 10 + 1);
    db.emplace_back(ids[static_cast<std::size_t>(i)], name);
    poses += pose(i, name) + "\r\n";
  }
  const fs::path folder = project(tmp, "export_colmap", db, poses);
  // An images.txt is already there, so a successful run has to replace it whole and not append to
  // it or keep it.
  tmp.write("export_colmap/sparse_known/images.txt", "stale");
  ASSERT_EQ(colmap_fix_ids(path_to_utf8(folder)), 0);
  const std::string text = tmp.read(folder / "sparse_known" / "images.txt");
  // One header line and two lines for each of 40 images give 1 + 2 * 40 = 81. Counting line feeds
  // in the raw text also proves that the last line is ended, which the split lines alone would not
  // show.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 81);
  const std::vector<std::string> lines = capture::text::split_crlf_lines(text);
  ASSERT_EQ(lines.size(), 81u);
  EXPECT_EQ(lines[0], HEADER);
  for (int i = 0; i < 40; ++i) {
    const auto& [id, name] = db[static_cast<std::size_t>(i)];
    // In COLMAP's images.txt each image takes two lines, the pose and then its 2D points, here
    // left empty. Image i = 3 is therefore at lines[7], with its empty line at lines[8].
    EXPECT_EQ(lines[1 + 2 * i], fmt::format("{} {}", id, pose(i, name)));
    EXPECT_EQ(lines[2 + 2 * i], "");
  }
  EXPECT_EQ(tmp.read(folder / "sparse_known" / "ids_ok.txt"), "40 images matched\r\n");
}

TEST(ColmapFixIds, FieldsOfThePosesFile) {
  // The ids have gaps and don't follow the order of the names, so a row number can't pass for an
  // id. dup.jpg is there twice, as 12 and 13, to settle which row counts.
  const ImageIds db{{3, "a.jpg"}, {9, "with blanks  inside.jpg"}, {4, "b.jpg"}, {12, "dup.jpg"}, {13, "dup.jpg"},
                    {5, "\xC3\xA9t\xC3\xA9.jpg"}, {6, "#c.jpg"}};
  // A poses row is eight fields parted by blanks, then a name that runs to the end of the line.
  // The row with only seven values before a.jpg is thus too short and is skipped. A # makes a
  // comment only at the start of a line, so #c.jpg in the name's place still matches.
  const struct {
    std::string name;
    std::string poses;
    std::vector<std::string> want;  // image lines after the header, without the empty ones
  } cases[] = {
      {"unknown names dropped", "1 0 0 0 0 0 0 1 a.jpg\n1 0 0 0 0 0 0 1 gone.jpg\n1 0 0 0 0 0 0 1 b.jpg\n",
       {"3 1 0 0 0 0 0 0 1 a.jpg", "4 1 0 0 0 0 0 0 1 b.jpg"}},
      {"a name with blanks whole and trimmed", "1 0 0 0 0 0 0 1   with blanks  inside.jpg  \t\r\n",
       {"9 1 0 0 0 0 0 0 1 with blanks  inside.jpg"}},
      {"comments, blank and short lines skipped",
       "# 1 0 0 0 0 0 0 1 a.jpg\n\n   \n1 0 0 0 0 0 0 a.jpg\n#1 0 0 0 0 0 0 1 b.jpg\n1 0 0 0 0 0 0 1 b.jpg",
       {"4 1 0 0 0 0 0 0 1 b.jpg"}},
      {"a name starting with # is a name", "1 0 0 0 0 0 0 1 #c.jpg\n", {"6 1 0 0 0 0 0 0 1 #c.jpg"}},
      {"middle fields byte for byte, runs of blanks single",
       "  0.70710678118654757\t-0.000000001  1e-3 +2 .5 -0   007 1 a.jpg\r",
       {"3 0.70710678118654757 -0.000000001 1e-3 +2 .5 -0 007 1 a.jpg"}},
      {"the later row of one name wins", "1 0 0 0 0 0 0 1 dup.jpg\r\n", {"13 1 0 0 0 0 0 0 1 dup.jpg"}},
      {"UTF-8 names, CR line ends", "1 0 0 0 0 0 0 1 \xC3\xA9t\xC3\xA9.jpg\r1 0 0 0 0 0 0 1 a.jpg\r",
       {"5 1 0 0 0 0 0 0 1 \xC3\xA9t\xC3\xA9.jpg", "3 1 0 0 0 0 0 0 1 a.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path folder = project(tmp, "p", db, c.poses);
    ASSERT_EQ(colmap_fix_ids(path_to_utf8(folder)), 0);
    // The expected file is rebuilt in full from the image lines: a case with two matches gives the
    // header and 2 * 2 more lines, five in all.
    std::vector<std::string> want{HEADER};
    for (const std::string& line : c.want) {
      want.push_back(line);
      want.emplace_back();
    }
    EXPECT_EQ(lines_of(tmp, folder / "sparse_known" / "images.txt"), want);
    EXPECT_EQ(tmp.read(folder / "sparse_known" / "ids_ok.txt"), fmt::format("{} images matched\r\n", c.want.size()));
  }
}

TEST(ColmapFixIds, FailuresGiveOneAndNoMarker) {
  const std::string poses = "1 0 0 0 0 0 0 1 a.jpg\n";
  const ImageIds db{{1, "a.jpg"}};
  // In an SQLite URI a ? starts the parameters, and mode=rwc asks for a missing database to be
  // created; # starts a fragment and %20 decodes to a blank. Folders with such names show whether
  // the path reaches SQLite as a plain path.
  const struct {
    std::string name;
    std::string folder;
    std::optional<ImageIds> db;
    std::string poses;
    std::string setup;  // "no table", "no poses", "empty db file"
  } cases[] = {
      {"no database", "p", std::nullopt, poses, ""},
      {"a folder name that reads as a URI's mode", "x?mode=rwc", std::nullopt, poses, ""},
      {"a folder name with # and %", "a#b%20c", std::nullopt, poses, ""},
      {"no images table", "p", std::nullopt, poses, "no table"},
      {"no poses file", "p", db, poses, "no poses"},
      {"no pose line matches", "p", db, "1 0 0 0 0 0 0 1 b.jpg\n", ""},
      {"poses not UTF-8", "p", db, "1 0 0 0 0 0 0 1 a.jpg\n1 0 0 0 0 0 0 1 \xFF.jpg\n", ""},
      {"a database that is no database", "p", std::nullopt, poses, "not a db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path folder = project(tmp, c.folder, c.db, c.poses);
    // An empty file: SQLite reads it as a database without tables.
    if (c.setup == "no table") write_file_atomic(folder / "database.db", "");
    // These bytes don't begin with SQLite's file header, so unlike the empty file this one can't
    // be read as a database.
    if (c.setup == "not a db") write_file_atomic(folder / "database.db", std::string(600, 'x'));
    if (c.setup == "no poses") fs::remove(folder / "sparse_known" / "poses_by_name.txt");
    // A marker from an earlier run is planted, so the check below proves that a failure removes
    // it, not merely that none was written.
    tmp.write(c.folder + "/sparse_known/ids_ok.txt", "1 images matched\r\n");
    tmp.write(c.folder + "/sparse_known/images.txt", "earlier");
    // Lists every path under the temporary folder at the moment of the call, despite its name also
    // after the run. The sort is needed because directory iteration has no fixed order.
    const auto before = [&] {
      std::vector<fs::path> all;
      for (const auto& e : fs::recursive_directory_iterator(tmp.path())) all.push_back(e.path());
      std::sort(all.begin(), all.end());
      return all;
    };
    std::vector<fs::path> files = before();
    EXPECT_EQ(colmap_fix_ids(path_to_utf8(folder)), 1);
    EXPECT_FALSE(fs::exists(folder / "sparse_known" / "ids_ok.txt"));
    EXPECT_EQ(tmp.read(folder / "sparse_known" / "images.txt"), "earlier");
    // The old marker is the one path allowed to vanish. Any other difference, such as a new
    // database.db or a leftover temporary file, breaks the comparison; contents are not compared
    // here.
    files.erase(std::remove(files.begin(), files.end(), folder / "sparse_known" / "ids_ok.txt"), files.end());
    EXPECT_EQ(before(), files);
  }
  EXPECT_EQ(colmap_fix_ids(""), 1);
}

#ifdef PIVOTTA_HAS_PROGRAM
// The built program: no display, no output, the marker; from inside the folder
// with the option last it works on ".".
TEST(ColmapFixIds, TheBuiltProgram) {
  TempDir tmp;
  const fs::path folder = project(tmp, "export colmap", ImageIds{{2, "a.jpg"}, {1, "b.jpg"}},
                                  "1 0 0 0 0 0 0 1 a.jpg\r\n1 0 0 0 0 0 0 1 b.jpg\r\n");
  const testing::ToolPlace bare{.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}};
  const testing::ToolRun run = testing::run_tool(::pivotta::testing::built_program(), {"--colmap-ids", path_to_utf8(folder)}, 60.0, bare);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tmp.read(folder / "sparse_known" / "ids_ok.txt"), "2 images matched\r\n");
  EXPECT_EQ(lines_of(tmp, folder / "sparse_known" / "images.txt")[1], "2 1 0 0 0 0 0 0 1 a.jpg");

  // The first run's marker must go, or the check after the second run would pass without that run
  // doing anything.
  fs::remove(folder / "sparse_known" / "ids_ok.txt");
  testing::ToolPlace inside = bare;
  inside.workdir = folder;
  const testing::ToolRun here = testing::run_tool(::pivotta::testing::built_program(), {"--simulate", "--colmap-ids"}, 60.0, inside);
  EXPECT_EQ(here.exit_code, 0) << here.err;
  EXPECT_EQ(here.out + here.err, "");
  EXPECT_TRUE(fs::exists(folder / "sparse_known" / "ids_ok.txt"));

  // The argument after the option is the folder, whatever it is.
  const testing::ToolRun other = testing::run_tool(::pivotta::testing::built_program(), {"--colmap-ids", "--simulate"}, 60.0, inside);
  // Here --simulate is taken as a folder name that doesn't exist in the working folder. Falling
  // back to "." would have given 0, as the run before did.
  EXPECT_EQ(other.exit_code, 1);
  EXPECT_EQ(other.out + other.err, "");
  EXPECT_TRUE(fs::exists(folder / "sparse_known" / "ids_ok.txt"));
  EXPECT_FALSE(fs::exists(folder / "--simulate"));
}
#endif

}  // namespace
}  // namespace pivotta
