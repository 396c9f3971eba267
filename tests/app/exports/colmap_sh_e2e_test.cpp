// run_colmap.sh run under the system's sh: the quoting of every path it holds
// (checked by the shell itself), then the plate scene exported into a folder
// whose name has blanks, quotes, a dollar and a backquote, and the script run
// from another folder with COLMAP itself (Debian's colmap, on the processor)
// and the built program for the id fix-up, to the point clouds; and the
// script's ways out when COLMAP is missing or stops.

#include <gtest/gtest.h>

#include <regex>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/colmap_shell.h"
#include "app/exports/masks.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/colmap_scene.h"
#include "tests/support/app/run_colmap_sh.h"
#include "tests/support/app/run_tool.h"

namespace pivotta {
namespace {

using exports_test::export_plate;
using exports_test::Ran;
using testing::TempDir;
namespace fs = std::filesystem;

// Names no shell word may change: blanks, both quotes, the shell's own signs.
const std::string AWKWARD = "it's a \"plate\" $HOME `id` \\n *?[a] ; & | ~ #";
// A folder name with blanks, both quotes, a dollar and a backquote, which
// COLMAP itself also reads.
const std::string AWKWARD_FOLDER = "it's a \"plate\" $HOME `id`";

TEST(ColmapShellQuoting, TheShellReadsEveryPathBackAsWritten) {
  for (const std::string& text : {std::string("/plain/path"), std::string(""), std::string("'"),
                                  std::string("''a'"), AWKWARD, std::string("/photos/K\xC3\xA4se \xE6\x97\xA5")}) {
    SCOPED_TRACE(text);
    const testing::ToolRun run = testing::run_tool("/bin/sh", {"-c", "printf %s " + sh_quoted(text)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, text);
  }
}

TEST(ColmapShellQuoting, PathsTheScriptRefuses) {
  const std::string refused =
      "COLMAP: a folder path has a line break or another control character, so run_colmap.sh was not written -- "
      "move the session to a plain path and export again.";
  const struct {
    std::string path;
    bool ok;
  } cases[] = {{AWKWARD, true}, {"/a/K\xC3\xA4se", true}, {"/a\nb", false}, {"/a\rb", false},
               {"/a\tb", false},  {std::string("/a\x7F", 3), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shell_refusal({"/plain", c.path}), c.ok ? std::nullopt : std::optional<std::string>(refused));
  }
}

#ifdef PIVOTTA_HAS_PROGRAM

TEST(ColmapShellEndToEnd, PlateSceneWithKnownPosesInAnAwkwardFolder) {
  if (!masks_available()) GTEST_SKIP() << "built without OpenCV: the plate scene needs its mask";
  TempDir tmp;
  const testing::PlateScene scene;
  const fs::path session = tmp / AWKWARD_FOLDER / "plate";
  const Ran ran = export_plate(session, scene);
  ASSERT_EQ(ran.error, "");
  const fs::path out = session / "export_colmap";
  const fs::path script = out / "run_colmap.sh";
  ASSERT_TRUE(fs::exists(script));
  EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);
  const std::string text = tmp.read(script);
  EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends only";
  EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);

  // The fix-up program too in a folder with an awkward name.
  fs::create_directories(tmp / "bin $1 'x'");
  const fs::path program = tmp / "bin $1 'x'" / "pivotta";
  fs::create_symlink(::pivotta::testing::built_program(), program);
  const testing::ShRun sh = testing::run_colmap_sh(out, path_to_utf8(program), tmp.path());
  const std::string said = sh.run.out + sh.run.err;
  ASSERT_EQ(sh.run.exit_code, 0) << said;
  // This COLMAP knows only the older option names: each is tried once more.
  EXPECT_NE(said.find("Older COLMAP: trying its option name (SiftExtraction) ..."), std::string::npos) << said;
  EXPECT_NE(said.find("Older COLMAP: trying its option name (SiftMatching) ..."), std::string::npos) << said;
  EXPECT_NE(said.find("[OK] COLMAP's own solve: sparse_free/0"), std::string::npos) << said;
  EXPECT_NE(said.find("[OK] With the rig's camera poses: sparse_triangulated"), std::string::npos) << said;
  EXPECT_NE(said.find("[OK] Point cloud: points_rig_poses.ply"), std::string::npos) << said;
  EXPECT_EQ(said.find("[ERROR]"), std::string::npos) << said;
  EXPECT_EQ(tmp.read(out / "sparse_known" / "ids_ok.txt"), "12 images matched\r\n");
  EXPECT_TRUE(fs::exists(out / "points_colmap_solve.ply"));
  EXPECT_TRUE(fs::exists(out / "points_rig_poses.ply"));
  EXPECT_FALSE(fs::exists(tmp / "database.db")) << "the script works in its own folder";

  // The model at the rig's poses fits its photos.
  const testing::ToolRun analyzed =
      testing::run_tool("colmap", {"model_analyzer", "--path", path_to_utf8(out / "sparse_triangulated")}, 600.0);
  ASSERT_EQ(analyzed.exit_code, 0) << analyzed.err;
  const std::string report = analyzed.out + analyzed.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, std::regex("Registered images: (\\d+)"))) << report;
  EXPECT_EQ(m[1], "12");
  ASSERT_TRUE(std::regex_search(report, m, std::regex("Mean reprojection error: ([0-9.]+)px"))) << report;
  EXPECT_LT(std::stod(m[1]), 1.0) << report;
}

#endif

// A stand-in for COLMAP on the PATH: it notes its arguments and fails.
void failing_colmap(const fs::path& bin, const fs::path& notes) {
  fs::create_directories(bin);
  const fs::path file = bin / "colmap";
  write_file_atomic(file, "#!/bin/sh\necho \"$*\" >> " + sh_quoted(path_to_utf8(notes)) + "\nexit 1\n");
  fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

TEST(ColmapShellScript, WaysOutWhenColmapIsMissingOrStops) {
  TempDir tmp;
  const testing::PlateScene scene{.stops = 2, .black_mask = 0};
  const fs::path session = tmp / "plate";
  ASSERT_EQ(export_plate(session, scene).error, "");
  const fs::path out = session / "export_colmap";

  // No colmap anywhere on the PATH.
  fs::create_directories(tmp / "empty");
  const testing::ShRun missing = testing::run_colmap_sh(out, "/bin/false", {}, path_to_utf8(tmp / "empty"));
  EXPECT_EQ(missing.run.exit_code, 1);
  EXPECT_EQ(missing.run.out,
            "[ERROR] COLMAP was not found. Open run_colmap.sh in a text editor and set\n"
            "COLMAP_DIR to the folder COLMAP was installed to (the one with the bin folder).\n");

  // A COLMAP that stops: the extraction is tried with the older option name,
  // then the script ends without going on to matching.
  const fs::path notes = tmp / "colmap calls.txt";
  failing_colmap(tmp / "bin", notes);
  const testing::ShRun stops =
      testing::run_colmap_sh(out, "/bin/false", {}, path_to_utf8(tmp / "bin") + ":/usr/bin:/bin");
  EXPECT_EQ(stops.run.exit_code, 1);
  EXPECT_NE(stops.run.out.find("Older COLMAP: trying its option name (SiftExtraction) ..."), std::string::npos);
  EXPECT_TRUE(stops.run.out.ends_with("[ERROR] COLMAP stopped - see the messages above.\n")) << stops.run.out;
  const std::string calls = tmp.read(notes);
  const std::string images = path_to_utf8(fs::absolute(session));
  EXPECT_EQ(calls,
            "feature_extractor --database_path database.db --image_path " + images +
                " --image_list_path image_list.txt --ImageReader.mask_path masks --ImageReader.single_camera 1 "
                "--ImageReader.camera_model PINHOLE --ImageReader.camera_params 1111.111,1111.111,400.000,300.000 "
                "--FeatureExtraction.use_gpu 0\n"
                "feature_extractor --database_path database.db --image_path " + images +
                " --image_list_path image_list.txt --ImageReader.mask_path masks --ImageReader.single_camera 1 "
                "--ImageReader.camera_model PINHOLE --ImageReader.camera_params 1111.111,1111.111,400.000,300.000 "
                "--SiftExtraction.use_gpu 0\n");
}

}  // namespace
}  // namespace pivotta
