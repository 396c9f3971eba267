// The COLMAP step: the batch file against golden files (both tails, per cent
// doubled, the refusals of paths it cannot hold), the guide's rows, the camera
// and pose files (the poses against an independent python3 oracle), the sort
// order and the image folder, masks named after the image's full name, the JPEGs
// taken out of RAW photos and every refusal of the step.

#include "app/exports/colmap_export.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/image_info.h"
#include "app/exports/masks.h"
#include "app/exports/text_files.h"
#include "capture/text_rules.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;
namespace fs = std::filesystem;

// Reads a written file back as lines, cut by the same CRLF rule the program uses. Tests that need
// the exact bytes, line ends included, call tmp.read instead.
std::vector<std::string> lines_of(const TempDir& tmp, const fs::path& file) {
  return capture::text::split_crlf_lines(tmp.read(file));
}

// Options for the COLMAP step alone, with a lens. The focal length in pixels is focal / sensor *
// image width, so the defaults give 50 / 36 * 160 = 222.222 for a photo 160 pixels wide. A zero
// for either value stands for a lens that was not entered, which WithoutPoses uses.
ExportOptions colmap_with_lens(double focal = 50.0, double sensor = 36.0) {
  ExportOptions o = only({"colmap"});
  o.focal = focal;
  o.sensor = sensor;
  return o;
}

fs::path golden(const std::string& name) { return exports_test::data_dir() / "colmap" / name; }

// Both forms of the batch file are built, written with CRLF line ends and compared byte for byte
// with the golden files, so a change to a line in the generator needs the same change there. The
// single-line checks after the loop repeat the delicate lines to make a failure readable.
TEST(ColmapBatchFile, LinesAgainstGoldenFiles) {
  TempDir tmp;
  // The focal length has more decimals than the file keeps: 8333.3333333 must come out as
  // 8333.333, and the principal point as half the size, 3000.000 and 2000.000.
  const ColmapCamera camera{6000, 4000, 8333.3333333};
  const struct {
    std::string name;
    BatchValues values;
    // The sums below follow the file's structure: 51 lines before the tail, 28 lines of tail with
    // known poses or 7 without, then 9 more. Indexes written as 51 + n in these tests count from
    // the first line of the tail, so a line added ahead of it shifts them all.
    std::size_t lines;
  } cases[] = {
      {"run_colmap_known.bat",
       {"C:\\Captures\\50%_vase\\export_colmap\\images", camera,
        self_command("C:\\Program Files\\Pivotta 100%\\pivotta.exe")},
       51 + 28 + 9},
      {"run_colmap_plain.bat", {"D:\\shots\\vase %1 %%", std::nullopt, "never used"}, 51 + 7 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = colmap_batch_lines(c.values);
    EXPECT_EQ(lines.size(), c.lines);
    write_text_crlf(tmp / c.name, lines);
    EXPECT_EQ(tmp.read(tmp / c.name), tmp.read(golden(c.name)));
    // Per cent signs and blanks in a path are no ground for refusal: doubling and quotes take care
    // of them.
    EXPECT_EQ(batch_refusal(lines, {c.values.images}), std::nullopt);
  }
  // Indexes are zero-based, so known[28] is the 29th line. The per cent sign is doubled because
  // cmd reads a single one in a batch file as the start of a variable or an argument: 50%_vase has
  // to be written 50%%_vase.
  const std::vector<std::string> known = colmap_batch_lines(cases[0].values);
  EXPECT_EQ(known[28], "set \"IMAGES=C:\\Captures\\50%%_vase\\export_colmap\\images\"");
  // The empty quotes are the window title; without them start would take the quoted program path
  // as the title. /wait holds the batch file until the ids are written, as the steps after it read
  // them. %~dp0 ends in a backslash, which would escape the closing quote, hence the dot after it.
  // This one keeps its single per cent sign, since cmd has to expand it.
  EXPECT_EQ(known[51 + 11],
            "start \"\" /wait \"C:\\Program Files\\Pivotta 100%%\\pivotta.exe\" --colmap-ids \"%~dp0.\"");
  EXPECT_NE(known[36].find(" --ImageReader.camera_model PINHOLE --ImageReader.camera_params "
                           "\"8333.333,8333.333,3000.000,2000.000\" %XG% %USE_GPU%"),
            std::string::npos);
  // Without a camera the short tail is chosen and the camera model is SIMPLE_RADIAL with no
  // parameters, leaving COLMAP to estimate them. Each per cent sign of the path is doubled by
  // itself, so "%1 %%" becomes "%%1 %%%%"; a bare %1 would be replaced by the batch file's first
  // argument.
  const std::vector<std::string> plain = colmap_batch_lines(cases[1].values);
  EXPECT_EQ(plain[28], "set \"IMAGES=D:\\shots\\vase %%1 %%%%\"");
  EXPECT_TRUE(plain[36].ends_with(" --ImageReader.camera_model SIMPLE_RADIAL %XG% %USE_GPU%")) << plain[36];
}

// Checks both refusals and which of them a path gets. Either path is enough to refuse the file,
// the image folder or the program's own, because both are written into it.
TEST(ColmapBatchFile, PathsItCannotHold) {
  const std::string non_ascii =
      "COLMAP: a folder path has non-ASCII characters, so run_colmap.bat was not written -- move the session to a "
      "plain path and export again.";
  const std::string unsafe =
      "COLMAP: a folder path has characters a batch file cannot hold, so run_colmap.bat was not written -- move the "
      "session to a plain path and export again.";
  // In the cases below a double quote would end the quoted value early, so that the & after it
  // starts a second command, and a line break would put the rest of the path on a line of its own.
  // A tab is refused with the same message. The \xC3 pairs are UTF-8 letters, which get the
  // non-ASCII message.
  const struct {
    std::string images;
    std::string exe;
    std::optional<std::string> want;
  } cases[] = {
      {"C:\\plain\\folder", "C:\\Pivotta\\pivotta.exe", std::nullopt},
      {"C:\\Aufnahmen\\K\xC3\xA4se", "C:\\Pivotta\\pivotta.exe", non_ascii},
      {"C:\\plain", "C:\\Programme\\P\xC3\xAFvotta\\pivotta.exe", non_ascii},
      {"C:\\a\"&del x", "C:\\Pivotta\\pivotta.exe", unsafe},
      {"C:\\a\r\ndel x", "C:\\Pivotta\\pivotta.exe", unsafe},
      {"C:\\a\nb", "C:\\Pivotta\\pivotta.exe", unsafe},
      {"C:\\a\tb", "C:\\Pivotta\\pivotta.exe", unsafe},
      {"C:\\plain", "C:\\x\"y\\pivotta.exe", unsafe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.images + " / " + c.exe);
    // The lines are built even for a path that will be refused; batch_refusal then judges the
    // finished lines together with the raw paths. A caller therefore has to ask it before writing
    // the file.
    const BatchValues v{c.images, ColmapCamera{100, 80, 120.0}, self_command(c.exe)};
    EXPECT_EQ(batch_refusal(colmap_batch_lines(v), {c.images, c.exe}), c.want);
  }
}

// Compares the guide's opening and file table word for word, blanks included, for both forms. The
// prose after the table is held only to its headings and its layout, so it can be reworded without
// touching this test.
TEST(ColmapGuide, RowsAndTheirBlanks) {
  const std::vector<std::string> known = colmap_readme(true);
  const std::vector<std::string> plain = colmap_readme(false);
  const std::vector<std::string> head{
      "COLMAP: this capture's project folder",
      "",
      "RUN",
      "  Double-click run_colmap.bat. If it cannot find COLMAP, open it in",
      "  Notepad and set COLMAP_DIR to the folder COLMAP was unpacked to.",
      "  On Linux or macOS, run sh run_colmap.sh in a terminal; when colmap is",
      "  not on the PATH, set COLMAP_DIR at the top of run_colmap.sh.",
      "",
      "WHAT IT MAKES",
  };
  // Continuation lines start after 27 blanks, the column where a row such as points_rig_poses.ply
  // begins its text: 2 blanks, 20 characters of name and 5 blanks. The number of blanks in each
  // row is part of what is compared.
  const std::string c27(27, ' ');
  const std::vector<std::string> known_rows{
      "  sparse_free\\0\\" + std::string(10, ' ') + "COLMAP's own solve: camera positions + a sparse",
      c27 + "point cloud. Usually the most points.",
      "  sparse_triangulated\\" + std::string(4, ' ') + "The same photos placed at the rig's camera poses:",
      c27 + "upright, plate centre at the origin, in metres.",
      c27 + "Fewer points unless level, roll and height were",
      c27 + "measured closely.",
      "  points_colmap_solve.ply" + std::string(2, ' ') + "The point cloud of sparse_free\\0 (colour per point).",
      "  points_rig_poses.ply" + std::string(5, ' ') + "The point cloud of sparse_triangulated, at real scale.",
      "  sparse_known\\" + std::string(11, ' ') + "The rig poses as written by Pivotta (input",
      c27 + "for the step above; nothing to open).",
      "  database.db" + std::string(14, ' ') + "COLMAP's features and matches (working file).",
      "  masks\\" + std::string(18, ' ') + "Object masks (when you shot a mask pass).",
  };
  // The plain project has one solve, in sparse\0, so the rows about the rig's poses are absent and
  // no row needs a continuation line.
  const std::vector<std::string> plain_rows{
      "  sparse\\0\\" + std::string(14, ' ') + "COLMAP's solve: camera positions + a sparse cloud.",
      "  points_colmap_solve.ply" + std::string(2, ' ') + "Its point cloud (colour per point).",
      "  database.db" + std::string(14, ' ') + "COLMAP's features and matches (working file).",
      "  masks\\" + std::string(18, ' ') + "Object masks (when you shot a mask pass).",
  };
  for (const auto& [lines, rows] : {std::pair{known, known_rows}, std::pair{plain, plain_rows}}) {
    // Has to be an ASSERT: the iterator ranges below reach head.size() + rows.size() lines into
    // the guide and would run past the end of a shorter one.
    ASSERT_GT(lines.size(), head.size() + rows.size());
    const auto h = static_cast<long>(head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + h), head);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + h, lines.begin() + h + static_cast<long>(rows.size())), rows);
    const std::vector<std::string> rest(lines.begin() + h + static_cast<long>(rows.size()), lines.end());
    std::vector<std::string> headings;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // After the table a line that starts without a blank counts as a heading, and the line
      // before it has to be empty. Body text therefore has to be indented, or it would turn up in
      // the list of headings compared at the end.
      if (!rest[i].empty() && rest[i][0] != ' ') headings.push_back(rest[i]);
      if (!rest[i].empty() && rest[i][0] != ' ') {
        EXPECT_EQ(rest[i - 1], "");
      }
      EXPECT_LE(rest[i].size(), 78u) << rest[i];
      // Only printable ASCII passes. A byte of a UTF-8 letter fails whether char is signed or not:
      // as a negative number it is below 0x20, as a positive one it is above 0x7E.
      EXPECT_TRUE(std::all_of(rest[i].begin(), rest[i].end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"LOOKING AT A MODEL IN COLMAP", "WHAT A SPARSE MODEL IS",
                                                  "HANDING IT ON"}));
  }
}

TEST(ColmapCamera, CameraLineAndOptions) {
  // The lens in pixels: 50 mm on a 36 mm wide sensor over 6000 pixels is 8333.333. PINHOLE takes
  // four parameters, the focal length for x and y and then the principal point, so the same focal
  // length appears twice.
  const ColmapCamera c{6000, 4000, 50.0 / 36.0 * 6000.0};
  EXPECT_EQ(camera_line(c), "1 PINHOLE 6000 4000 8333.333 8333.333 3000.000 2000.000");
  EXPECT_EQ(camera_options(c), "--ImageReader.camera_model PINHOLE --ImageReader.camera_params "
                               "\"8333.333,8333.333,3000.000,2000.000\"");
  // Odd sizes show that the centre is not an integer division: 801 / 2 has to give 400.500, not
  // 400.000.
  EXPECT_EQ(camera_line({801, 601, 1001.0}), "1 PINHOLE 801 601 1001.000 1001.000 400.500 300.500");
  EXPECT_EQ(self_command("C:\\P\\p.exe"), "start \"\" /wait \"C:\\P\\p.exe\"");
  // Called without an argument, self_command names the running program, here the test binary.
  // KnownPosesProject relies on this when it looks for the command in the exported batch file.
  EXPECT_EQ(self_command(), self_command(self_exe()));
  EXPECT_FALSE(self_exe().empty());
}

// A known-pose export of a session with tilt and slide changes: every file, the
// poses against the oracle, an earlier images.txt gone, the report.
TEST(ColmapStep, KnownPosesProject) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 2, .stops = 5, .tilt0 = 4.0, .slide0 = 2.0,
                                                     .tilt_step_head = 9.0, .slide_step = 3.5}));
  const fs::path out = folder / "export_colmap";
  // An images.txt left by an earlier export is put in place before the run. Its ids belong to an
  // earlier database, so it must not survive: the new file can only be written by the batch file's
  // id step, after COLMAP has numbered the images.
  tmp.write("vase/export_colmap/sparse_known/images.txt", "1 1 0 0 0 0 0 0 1 old.jpg\r\n\r\n");
  const Ran ran = run_export(folder, colmap_with_lens());
  ASSERT_EQ(ran.error, "");
  EXPECT_EQ(ran.report, std::vector<std::string>{"COLMAP: 10 images, with the known camera poses (sparse_known), in " +
                                                 path_to_utf8(out) + "."});
  EXPECT_FALSE(fs::exists(out / "sparse_known" / "images.txt"));
  // JPEG photos are read where they are, so no images folder is made. The masks folder is there
  // even though this session has no mask pass.
  EXPECT_FALSE(fs::exists(out / "images"));
  EXPECT_TRUE(fs::is_directory(out / "masks"));
  // Sorted by name; ring 2 was shot backwards.
  std::vector<std::string> names;
  // The numbers in the names are padded with zeros, so counting up rings and stops gives the
  // sorted order directly: ten names, from vase_r01_s001.jpg to vase_r02_s005.jpg.
  for (int r = 1; r <= 2; ++r) {
    for (int s = 1; s <= 5; ++s) names.push_back(fmt::format("vase_r{:02}_s{:03}.jpg", r, s));
  }
  EXPECT_EQ(lines_of(tmp, out / "image_list.txt"), names);
  EXPECT_EQ(lines_of(tmp, out / "sparse_known" / "cameras.txt"),
            (std::vector<std::string>{"# CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]",
                                      "1 PINHOLE 160 120 222.222 222.222 80.000 60.000"}));
  EXPECT_EQ(tmp.read(out / "sparse_known" / "points3D.txt"), "# empty: points come from COLMAP\r\n");
  const std::vector<std::string> poses = lines_of(tmp, out / "sparse_known" / "poses_by_name.txt");
  // One comment line and ten poses. The rows carry no image id yet, which is why they are kept by
  // name.
  ASSERT_EQ(poses.size(), 11u);
  EXPECT_EQ(poses[0], "# QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME  (numbered by run_colmap.bat once COLMAP has "
                      "numbered the images)");
  // The oracle works out the pose rows from the session folder by itself, so a sign or frame error
  // in the export is not repeated in the expected values. It prints the finished rows, and they
  // are compared as text: number format, order and names have to agree as well.
  const testing::ToolRun oracle =
      testing::run_tool("python3", {path_to_utf8(exports_test::tools_dir() / "colmap_poses_oracle.py"),
                                    path_to_utf8(folder)});
  ASSERT_EQ(oracle.exit_code, 0) << oracle.err;
  std::vector<std::string> want;
  std::size_t pos = 0;
  // Cuts the oracle's output into lines. It relies on every line, the last one included, ending in
  // a line feed, since pos moves on to the character after it.
  while (pos < oracle.out.size()) {
    const std::size_t nl = oracle.out.find('\n', pos);
    want.push_back(oracle.out.substr(pos, nl - pos));
    pos = nl + 1;
  }
  EXPECT_EQ(std::vector<std::string>(poses.begin() + 1, poses.end()), want);
  // The batch file names the session's folder and this program; the guide the known rows.
  const std::vector<std::string> bat = lines_of(tmp, out / "run_colmap.bat");
  ASSERT_EQ(bat.size(), 51u + 28u + 9u);
  // The path has to be absolute. This one needs no doubling of per cent signs;
  // SortOrderAndImageFolder covers that.
  EXPECT_EQ(bat[28], "set \"IMAGES=" + path_to_utf8(fs::absolute(folder)) + "\"");
  EXPECT_EQ(bat[51 + 11], self_command() + " --colmap-ids \"%~dp0.\"");
  EXPECT_EQ(lines_of(tmp, out / "README_COLMAP.txt"), colmap_readme(true));
}

// A missing lens value or an unreadable image size costs the project its poses, not the export:
// the step still succeeds, says why in the report and writes the short form of the batch file and
// the guide.
TEST(ColmapStep, WithoutPoses) {
  const std::string lens = "without poses (enter the lens focal length and sensor width to add them)";
  const struct {
    std::string name;
    double focal;
    double sensor;
    bool unreadable_first;
    std::string pose_part;
  } cases[] = {
      {"no focal", 0.0, 36.0, false, lens},
      {"no sensor", 50.0, 0.0, false, lens},
      // The lens was entered: the image is named, not the lens asked for.
      {"first image unreadable", 50.0, 36.0, true,
       "without poses (the pixel size of vase_r01_s001.jpg could not be read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path folder = tmp / "vase";
    testing::write_session(folder, testing::turntable({.stops = 3}));
    // Overwritten after the session is written, so the photo is still found and listed, and the
    // report still counts 3 images, but no pixel size can be read from it. Without a width the
    // focal length cannot be turned into pixels.
    if (c.unreadable_first) write_file_atomic(folder / "vase_r01_s001.jpg", "not a picture");
    const fs::path known = folder / "export_colmap" / "sparse_known";
    tmp.write("vase/export_colmap/sparse_known/images.txt", "earlier");
    const Ran ran = run_export(folder, colmap_with_lens(c.focal, c.sensor));
    ASSERT_EQ(ran.error, "");
    EXPECT_EQ(ran.report.back(),
              "COLMAP: 3 images, " + c.pose_part + ", in " + path_to_utf8(folder / "export_colmap") + ".");
    // Without poses the step leaves sparse_known alone: the earlier images.txt keeps its content
    // and no new files are put beside it. This differs from KnownPosesProject, where the old file
    // has to go.
    EXPECT_EQ(tmp.read(known / "images.txt"), "earlier");
    EXPECT_FALSE(fs::exists(known / "cameras.txt"));
    EXPECT_FALSE(fs::exists(known / "poses_by_name.txt"));
    const std::vector<std::string> bat = lines_of(tmp, folder / "export_colmap" / "run_colmap.bat");
    ASSERT_EQ(bat.size(), 51u + 7u + 9u);
    EXPECT_TRUE(bat[36].ends_with("--ImageReader.camera_model SIMPLE_RADIAL %XG% %USE_GPU%"));
    // The first line of the short tail, at index 51.
    EXPECT_EQ(bat[51], "if not exist sparse mkdir sparse");
    EXPECT_EQ(lines_of(tmp, folder / "export_colmap" / "README_COLMAP.txt"), colmap_readme(false));
  }
}

// The fields of a pose row are separated by blanks and the name comes last, so a name with a blank
// in it could not be read back whole. The lens is entered here, which leaves the names as the only
// reason for the missing poses.
TEST(ColmapStep, PhotoNamesWithBlanksCarryNoPoses) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::FixtureSession s = testing::turntable({.stops = 3});
  // One name has a space and another a tab, and both count as blanks. The report names only the
  // first of them.
  s.rows[1].photo = "vase r01 s002.jpg";
  s.rows[2].photo = "vase_r01_s003\t.jpg";
  testing::write_session(folder, s);
  const Ran ran = run_export(folder, colmap_with_lens());
  ASSERT_EQ(ran.error, "");
  ASSERT_EQ(ran.report.size(), 2u);
  EXPECT_EQ(ran.report[0], "COLMAP: photo names with blanks cannot carry known poses (vase r01 s002.jpg), so the "
                           "project has none -- rename the photos without blanks and export again.");
  EXPECT_EQ(ran.report[1], "COLMAP: 3 images, without poses (photo names with blanks), in " +
                               path_to_utf8(folder / "export_colmap") + ".");
  // Not even the folder is made, as nothing was there before the export.
  EXPECT_FALSE(fs::exists(folder / "export_colmap" / "sparse_known"));
  // Names are sorted by byte value, and a space (0x20) comes before an underscore (0x5F), so the
  // second photo moves to the front.
  EXPECT_EQ(lines_of(tmp, folder / "export_colmap" / "image_list.txt"),
            (std::vector<std::string>{"vase r01 s002.jpg", "vase_r01_s001.jpg", "vase_r01_s003\t.jpg"}));
  EXPECT_EQ(lines_of(tmp, folder / "export_colmap" / "run_colmap.bat").size(), 51u + 7u + 9u);
}

// Case-sensitive order, UTF-8 names, the image folder of the first row in
// capture order, a per cent sign in it.
TEST(ColmapStep, SortOrderAndImageFolder) {
  TempDir tmp;
  const fs::path folder = tmp / "50% vase";
  testing::FixtureSession s = testing::turntable({.stops = 4});
  // Capture order is b, B, \xC3\xA9t\xC3\xA9, a. Sorted by unsigned byte value it becomes B
  // (0x42), a (0x61), b (0x62) and then the name that starts with 0xC3. An order that ignores
  // case, or one that compares signed bytes, would give another list.
  s.rows[0].photo = "b.jpg";
  s.rows[1].photo = "B.jpg";
  s.rows[2].photo = "\xC3\xA9t\xC3\xA9.jpg";
  s.rows[3].photo = "a.jpg";
  testing::write_session(folder, s);
  const Ran ran = run_export(folder, colmap_with_lens());
  ASSERT_EQ(ran.error, "");
  const fs::path out = folder / "export_colmap";
  EXPECT_EQ(lines_of(tmp, out / "image_list.txt"),
            (std::vector<std::string>{"B.jpg", "a.jpg", "b.jpg", "\xC3\xA9t\xC3\xA9.jpg"}));
  const std::vector<std::string> poses = lines_of(tmp, out / "sparse_known" / "poses_by_name.txt");
  ASSERT_EQ(poses.size(), 5u);
  // The last row ends with the camera id 1 and the name in its UTF-8 bytes. Non-ASCII letters in a
  // photo's name do not prevent poses; only blanks do.
  EXPECT_TRUE(poses[4].ends_with(" 1 \xC3\xA9t\xC3\xA9.jpg")) << poses[4];
  // Builds the expected path on its own, with "50% vase" turned into "50%% vase". The blank in the
  // folder name does no harm, since the value is quoted and pose rows hold file names only.
  std::string folder_text = path_to_utf8(fs::absolute(folder));
  std::string doubled;
  for (const char c : folder_text) doubled += c == '%' ? std::string("%%") : std::string(1, c);
  EXPECT_EQ(lines_of(tmp, out / "run_colmap.bat")[28], "set \"IMAGES=" + doubled + "\"");
}

// A folder path that a script cannot hold costs the project that script alone. The poses, the
// guide and, where the path allows it, the shell script are still written.
TEST(ColmapStep, FolderPathsTheBatchFileCannotHold) {
  // The shell script holds any of them but a line break.
  const std::string no_sh =
      "COLMAP: a folder path has a line break or another control character, so run_colmap.sh was not written -- "
      "move the session to a plain path and export again.";
  const struct {
    std::string folder;
    // The report lines expected ahead of the closing one, in order. Their number also tells which
    // scripts exist: one line means that only the batch file was refused, two that the shell
    // script was refused as well.
    std::vector<std::string> lines;
  } cases[] = {
      {"K\xC3\xA4se", {"COLMAP: a folder path has non-ASCII characters, so run_colmap.bat was not written -- move the "
                       "session to a plain path and export again."}},
      {"say \"hi", {"COLMAP: a folder path has characters a batch file cannot hold, so run_colmap.bat was not "
                    "written -- move the session to a plain path and export again."}},
      {"two\nlines", {"COLMAP: a folder path has characters a batch file cannot hold, so run_colmap.bat was not "
                      "written -- move the session to a plain path and export again.",
                      no_sh}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir tmp;
    // The names with a quote and with a line break need a file system that accepts them, as those
    // on Linux do; Windows allows neither.
    const fs::path folder = tmp / c.folder;
    testing::write_session(folder, testing::turntable({.stops = 2}));
    const Ran ran = run_export(folder, colmap_with_lens());
    ASSERT_EQ(ran.error, "");
    ASSERT_EQ(ran.report.size(), c.lines.size() + 1);
    EXPECT_EQ(std::vector<std::string>(ran.report.begin(), ran.report.end() - 1), c.lines);
    EXPECT_TRUE(ran.report.back().starts_with("COLMAP: 2 images, with the known camera poses")) << ran.report.back();
    EXPECT_FALSE(fs::exists(folder / "export_colmap" / "run_colmap.bat"));
    EXPECT_EQ(fs::exists(folder / "export_colmap" / "run_colmap.sh"), c.lines.size() == 1);
    EXPECT_TRUE(fs::exists(folder / "export_colmap" / "README_COLMAP.txt"));
    EXPECT_TRUE(fs::exists(folder / "export_colmap" / "sparse_known" / "poses_by_name.txt"));
  }
}

TEST(ColmapStep, MasksNamedAfterTheImage) {
  if (!masks_available()) GTEST_SKIP() << "built without OpenCV";
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.stops = 3, .mask_pass = true}));
  ExportOptions o = colmap_with_lens();
  o.masks = true;
  const Ran ran = run_export(folder, o);
  ASSERT_EQ(ran.error, "");
  EXPECT_TRUE(ran.report.back().starts_with("COLMAP: 3 images, 3 masks, with the known camera poses")) << ran.report.back();
  for (int s = 1; s <= 3; ++s) {
    // COLMAP looks for a mask under the image's full name with .png added, so vase_r01_s001.jpg
    // needs vase_r01_s001.jpg.png. Replacing the extension would leave the mask unused.
    const fs::path mask = folder / "export_colmap" / "masks" / fmt::format("vase_r01_s{:03}.jpg.png", s);
    // The mask has to have the size of its photo, here the fixture's 160 x 120.
    EXPECT_EQ(image_size(mask), (PixelSize{160, 120})) << mask;
  }
}

TEST(ColmapStep, RefusalsOfTheStep) {
  TempDir tmp;
  // No photo found: only the folder is made.
  {
    const fs::path folder = tmp / "lost";
    testing::FixtureSession s = testing::turntable({.stops = 2});
    // The rows stay in the session and only their files are absent, so the step has photos to look
    // for and finds none.
    for (testing::FixtureShot& row : s.rows) row.file = testing::PhotoFile::missing;
    testing::write_session(folder, s);
    const Ran ran = run_export(folder, colmap_with_lens());
    EXPECT_EQ(ran.error, "COLMAP: none of the photos were found.");
    EXPECT_TRUE(fs::is_directory(folder / "export_colmap"));
    EXPECT_TRUE(fs::is_empty(folder / "export_colmap"));
  }
  // Photos split over two folders.
  {
    const fs::path folder = tmp / "split";
    testing::write_session(folder, testing::turntable({.stops = 3}));
    fs::create_directories(tmp / "watch");
    // One photo is moved and session.json is then told of the second folder, so all three are
    // still found, but in two places. Without the photo_folder entry this would be a case of a
    // missing photo instead.
    fs::rename(folder / "vase_r01_s002.jpg", tmp / "watch" / "vase_r01_s002.jpg");
    Json meta = exports_test::read_json(folder / "session.json");
    meta["photo_folder"] = path_to_utf8(tmp / "watch");
    write_file_atomic(folder / "session.json", meta.dump());
    const Ran ran = run_export(folder, colmap_with_lens());
    EXPECT_EQ(ran.error, "COLMAP: the photos are in more than one folder (" + path_to_utf8(folder) + " and " +
                             path_to_utf8(tmp / "watch") +
                             "); COLMAP reads them from one. Put them in one folder, or choose it under Developed "
                             "images, and export again.");
    // The refusal comes before the image list is written, so no list is left that names photos
    // from two folders.
    EXPECT_FALSE(fs::exists(folder / "export_colmap" / "image_list.txt"));
  }
}

// RAW photos without a developed folder: the embedded full-size JPEG, byte for
// byte; the long side's limit; unequal sizes; a PNG among them.
TEST(ColmapStep, JpegsTakenOutOfRawPhotos) {
  TempDir tmp;
  const fs::path folder = tmp / "raw";
  // The long side is exactly 2000, the smallest that counts as full size; the cases further down
  // refuse 1999.
  testing::write_session(folder, testing::turntable({.stops = 3, .width = 2000, .height = 1333,
                                                     .file = testing::PhotoFile::raw}));
  const Ran ran = run_export(folder, colmap_with_lens());
  ASSERT_EQ(ran.error, "");
  const fs::path images = folder / "export_colmap" / "images";
  ASSERT_EQ(ran.report.size(), 2u);
  EXPECT_EQ(ran.report[0], "COLMAP: took the camera's full-size JPEG (2000 x 1333) out of each of the 3 RAW photos "
                           "into " + path_to_utf8(images) + ". For the best quality, develop them yourself (same file "
                           "names) and choose that folder under Developed images.");
  for (int s = 1; s <= 3; ++s) {
    const std::string name = fmt::format("vase_r01_s{:03}", s);
    // The JPEG is copied as it is, not encoded again. The "?" makes a RAW file without a readable
    // JPEG fail the comparison rather than throw.
    EXPECT_EQ(tmp.read(images / (name + ".jpg")), image_bytes(folder / (name + ".NEF")).value_or("?"));
  }
  EXPECT_EQ(lines_of(tmp, folder / "export_colmap" / "image_list.txt"),
            (std::vector<std::string>{"vase_r01_s001.jpg", "vase_r01_s002.jpg", "vase_r01_s003.jpg"}));
  // COLMAP has to read the extracted JPEGs, so IMAGES names the images folder and the list above
  // carries .jpg names in place of .NEF.
  EXPECT_EQ(lines_of(tmp, folder / "export_colmap" / "run_colmap.bat")[28],
            "set \"IMAGES=" + path_to_utf8(fs::absolute(images)) + "\"");
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> progress;
  // Other steps report progress too; the entries with this text are the ones for the photos, one
  // for each.
  for (const auto& p : ran.progress) {
    if (std::get<2>(p) == "COLMAP images") progress.push_back(p);
  }
  EXPECT_EQ(progress.size(), 3u);

  const std::string tail = ". Develop the photos with the same file names, choose that folder under Developed "
                           "images and export again. RealityCapture / RealityScan and Metashape use the RAW photos "
                           "as they are.";
  // The longer side decides, whichever it is: 1999 x 1000 and 1500 x 1999 are both refused. Once
  // one photo is a RAW, the others are held to the same rule, so a small JPEG or a PNG among them
  // stops the step, and the message names that file.
  const struct {
    std::string name;
    int width;
    int height;
    std::string second;  // what the second photo is: "raw", "jpeg", "png", "raw 2400"
    std::string error;
  } cases[] = {
      {"1999 wide", 1999, 1000, "raw",
       "COLMAP reads JPEG/TIFF/PNG, not RAW, and vase_r01_s001.NEF has no full-size JPEG inside (only 1999 x 1000)" +
           tail},
      {"1999 high", 1500, 1999, "raw",
       "COLMAP reads JPEG/TIFF/PNG, not RAW, and vase_r01_s001.NEF has no full-size JPEG inside (only 1500 x 1999)" +
           tail},
      {"a small JPEG among them", 2000, 1500, "jpeg",
       "COLMAP reads JPEG/TIFF/PNG, not RAW, and vase_r01_s002.jpg has no full-size JPEG inside (only 160 x 120)" +
           tail},
      {"a PNG among them", 2000, 1500, "png",
       "COLMAP reads JPEG/TIFF/PNG, not RAW, and vase_r01_s002.png has no full-size JPEG inside" + tail},
      {"unequal sizes", 2000, 1500, "raw 2400",
       "COLMAP: the JPEGs inside the RAW photos are not all the same size. Develop the photos with the same file "
       "names and choose that folder under Developed images."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = tmp / c.name;
    testing::FixtureSession s =
        testing::turntable({.stops = 2, .width = c.width, .height = c.height, .file = testing::PhotoFile::raw});
    if (c.second == "jpeg") {
      s.rows[1].photo = "vase_r01_s002.jpg";
      s.rows[1].file = testing::PhotoFile::jpeg;
      // The size belongs to the whole fixture, so it shrinks the first photo's RAW as well. That
      // file is written again below at 2000 x 1500, otherwise it would be the one refused instead
      // of the second.
      s.width = 160;
      s.height = 120;
    }
    if (c.second == "png") s.rows[1].photo = "vase_r01_s002.png";
    testing::write_session(f, s);
    if (c.second == "jpeg") {
      write_file_atomic(f / "vase_r01_s001.NEF", testing::fake_raw({testing::object_jpeg(2000, 1500, 0.0, false)}));
    }
    if (c.second == "png") {
      // The length is given because the text holds zero bytes, at which a string made from the
      // bare literal would end. No size is expected in the message for this file.
      write_file_atomic(f / "vase_r01_s002.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }
    if (c.second == "raw 2400") {
      // Both embedded JPEGs pass the size limit, 2000 x 1500 and 2400 x 1500, so the difference
      // between them is all that is left to refuse. The known-pose project describes one camera
      // with one size for all images.
      write_file_atomic(f / "vase_r01_s002.NEF", testing::fake_raw({testing::object_jpeg(2400, 1500, 30.0, false)}));
    }
    const Ran bad = run_export(f, colmap_with_lens());
    EXPECT_EQ(bad.error, c.error);
  }
}

// A developed-images folder that still holds RAW files for some photos.
TEST(ColmapStep, DevelopedFolderWithRawFiles) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.stops = 4}));
  const std::string tail = "). Develop them with the same file names and export again.";
  // The message gives the count and at most two names, the first and the last, joined by dots even
  // when there are just two: of 001, 002 and 004 it shows 001 and 004.
  const struct {
    std::vector<std::string> raw;
    std::string error;
  } cases[] = {
      {{"vase_r01_s002.NEF"},
       "COLMAP reads JPEG/TIFF/PNG, not RAW: 1 of 4 photos have no developed copy in the images folder "
       "(vase_r01_s002.NEF" + tail},
      {{"vase_r01_s001.NEF", "vase_r01_s003.NEF"},
       "COLMAP reads JPEG/TIFF/PNG, not RAW: 2 of 4 photos have no developed copy in the images folder "
       "(vase_r01_s001.NEF, ... vase_r01_s003.NEF" + tail},
      {{"vase_r01_s001.NEF", "vase_r01_s002.NEF", "vase_r01_s004.NEF"},
       "COLMAP reads JPEG/TIFF/PNG, not RAW: 3 of 4 photos have no developed copy in the images folder "
       "(vase_r01_s001.NEF, ... vase_r01_s004.NEF" + tail},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A new folder for each case, so that files of the case before cannot pass for developed
    // copies.
    const fs::path developed = tmp / fmt::format("developed{}", n++);
    fs::create_directories(developed);
    for (int s = 1; s <= 4; ++s) {
      const std::string name = fmt::format("vase_r01_s{:03}", s);
      const bool raw = std::find(c.raw.begin(), c.raw.end(), name + ".NEF") != c.raw.end();
      // The RAW files hold a JPEG large enough to be taken out, yet the step refuses them: once a
      // developed folder is chosen, nothing is extracted, and the check for the images folder
      // below confirms it.
      write_file_atomic(developed / (name + (raw ? ".NEF" : ".jpg")),
                        raw ? testing::fake_raw({testing::object_jpeg(2000, 1500, 0.0, false)})
                            : testing::object_jpeg(320, 240, 0.0, false));
    }
    ExportOptions o = colmap_with_lens();
    o.images = path_to_utf8(developed);
    EXPECT_EQ(run_export(folder, o).error, c.error);
    EXPECT_FALSE(fs::exists(folder / "export_colmap" / "images"));
  }
  // All developed: COLMAP reads that folder, at its size.
  const fs::path developed = tmp / "developed_all";
  fs::create_directories(developed);
  for (int s = 1; s <= 4; ++s) {
    // Developed at 320 x 240 while the session's own photos are 160 x 120, so the camera line
    // shows which files were measured: 50 / 36 * 320 = 444.444, with the centre at 160 and 120.
    write_file_atomic(developed / fmt::format("vase_r01_s{:03}.jpg", s), testing::object_jpeg(320, 240, 0.0, false));
  }
  ExportOptions o = colmap_with_lens();
  o.images = path_to_utf8(developed);
  const Ran ran = run_export(folder, o);
  ASSERT_EQ(ran.error, "");
  const fs::path out = folder / "export_colmap";
  EXPECT_EQ(lines_of(tmp, out / "sparse_known" / "cameras.txt")[1], "1 PINHOLE 320 240 444.444 444.444 160.000 120.000");
  EXPECT_EQ(lines_of(tmp, out / "run_colmap.bat")[28], "set \"IMAGES=" + path_to_utf8(fs::absolute(developed)) + "\"");
}

TEST(ColmapStep, StopBetweenPhotos) {
  TempDir tmp;
  const fs::path folder = tmp / "raw";
  testing::write_session(folder, testing::turntable({.stops = 3, .width = 2000, .height = 1333,
                                                     .file = testing::PhotoFile::raw}));
  const Ran ran = run_export(folder, colmap_with_lens(), [](ExportJob& job, std::int64_t done, std::int64_t,
                                                            const std::string& text) {
    // Cancels from inside the progress report. At done == 1 the second photo is still written and
    // the third is not. Files already extracted stay in the folder, but the image list is never
    // reached.
    if (text == "COLMAP images" && done == 1) job.cancel();
  });
  EXPECT_EQ(ran.error, "Export stopped.");
  // The stop is seen before the next photo.
  EXPECT_TRUE(fs::exists(folder / "export_colmap" / "images" / "vase_r01_s002.jpg"));
  EXPECT_FALSE(fs::exists(folder / "export_colmap" / "images" / "vase_r01_s003.jpg"));
  EXPECT_FALSE(fs::exists(folder / "export_colmap" / "image_list.txt"));
}

}  // namespace
}  // namespace pivotta
