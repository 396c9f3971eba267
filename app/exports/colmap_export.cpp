/*
 * Builds a COLMAP project folder from a turntable session: the image list, masks, optional camera
 * poses, run scripts and a guide. do_colmap drives it: it pairs photos with image files, swaps RAW
 * photos for their inner JPEGs through colmap_jpegs where it may, sorts the rows by file name and
 * then writes file after file. Whether a ColmapCamera could be made decides the rest: with one,
 * pose files are written and the batch file gets the known-pose tail; without one, COLMAP is left
 * to estimate everything. The text builders above do_colmap only return lines, and do_colmap does
 * the writing. Input it can't use ends the step with an ExportError, while a refused script is
 * only reported.
 */
#include "app/exports/colmap_export.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/colmap_ids.h"
#include "app/exports/colmap_shell.h"
#include "app/exports/export_job.h"
#include "app/exports/image_info.h"
#include "app/exports/rc_export.h"
#include "app/exports/text_files.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

using daderuvid::pyfmt::fixed;

// Both refusal texts are reported with job.say and not thrown, so the rest of the project is still
// written without the batch file.
constexpr std::string_view NON_ASCII_PATH =
    "COLMAP: a folder path has non-ASCII characters, so run_colmap.bat was not written -- move the session to a "
    "plain path and export again.";
constexpr std::string_view UNSAFE_PATH =
    "COLMAP: a folder path has characters a batch file cannot hold, so run_colmap.bat was not written -- move the "
    "session to a plain path and export again.";

// A batch file reads a single per cent sign as the start of a variable, and a doubled one as the
// plain character: D:\50%off has to be written as D:\50%%off. Only paths go through here; the
// fixed lines need their own signs left as they are.
std::string percent_doubled(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Tests for the same six characters that the id fix-up splits a pose line at. The explicit list
// keeps the result independent of the locale, and bytes of multi-byte UTF-8 characters never
// match, since all of them are 0x80 or above.
bool has_space(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  });
}

std::string file_name(const fs::path& path) { return path_to_utf8(path.filename()); }

// The batch file's head: finding COLMAP, then extraction and matching, each
// tried once more with the option names of older COLMAP versions.
std::vector<std::string> batch_head(const BatchValues& v) {
  // Each retry loop ends because the option name is changed before the jump back: a second failure
  // finds the old name already set and goes to fail. Extraction deletes database.db on every pass,
  // so a half-filled one is not carried into the retry. The labels no_colmap and fail are defined
  // in batch_end, so these lines work only with that end appended. COLMAP is set with the quotes
  // inside its value, so that %COLMAP% expands to a quoted command even when the path has blanks.
  return {
      "@echo off",
      "setlocal EnableExtensions",
      "cd /d \"%~dp0\"",
      "rem COLMAP project for this turntable capture.",
      "rem COLMAP_DIR: the folder COLMAP was unpacked to (the one with COLMAP.bat",
      "rem and the bin folder). Leave it empty when COLMAP is on the PATH.",
      "set \"COLMAP_DIR=\"",
      "if defined COLMAP_DIR goto have_dir",
      "for %%I in (colmap.exe) do set \"COLMAP_EXE=%%~$PATH:I\"",
      "if not defined COLMAP_EXE goto find_bat",
      "for %%I in (\"%COLMAP_EXE%\") do set \"EXE_DIR=%%~dpI\"",
      "for %%I in (\"%EXE_DIR%..\") do set \"COLMAP_DIR=%%~fI\"",
      "if exist \"%COLMAP_DIR%\\lib\\\" goto have_dir",
      "set \"COLMAP_DIR=\"",
      "goto have_exe",
      ":find_bat",
      "for %%I in (COLMAP.bat) do set \"COLMAP_BAT=%%~$PATH:I\"",
      "if not defined COLMAP_BAT goto no_colmap",
      "for %%I in (\"%COLMAP_BAT%\") do set \"COLMAP_DIR=%%~dpI\"",
      ":have_dir",
      "if \"%COLMAP_DIR:~-1%\"==\"\\\" set \"COLMAP_DIR=%COLMAP_DIR:~0,-1%\"",
      "set \"COLMAP_EXE=%COLMAP_DIR%\\bin\\colmap.exe\"",
      "set \"PATH=%COLMAP_DIR%\\lib;%PATH%\"",
      "set \"QT_PLUGIN_PATH=%COLMAP_DIR%\\lib;%QT_PLUGIN_PATH%\"",
      "if not exist \"%COLMAP_EXE%\" goto no_colmap",
      ":have_exe",
      "echo COLMAP: %COLMAP_EXE%",
      "set COLMAP=\"%COLMAP_EXE%\"",
      "set \"IMAGES=" + percent_doubled(v.images) + "\"",
      "rem USE_GPU=1: features on an NVIDIA card COLMAP supports (faster);",
      "rem 0: on the processor (works everywhere).",
      "set \"USE_GPU=0\"",
      "set \"XG=--FeatureExtraction.use_gpu\"",
      "set \"MG=--FeatureMatching.use_gpu\"",
      ":extract",
      "if exist database.db del database.db",
      "%COLMAP% feature_extractor --database_path database.db --image_path \"%IMAGES%\" --image_list_path "
      "image_list.txt --ImageReader.mask_path masks --ImageReader.single_camera 1 " +
          camera_options(v.camera) + " %XG% %USE_GPU%",
      "if not errorlevel 1 goto match",
      "if \"%XG%\"==\"--SiftExtraction.use_gpu\" goto fail",
      "echo Older COLMAP: trying its option name (SiftExtraction) ...",
      "set \"XG=--SiftExtraction.use_gpu\"",
      "goto extract",
      ":match",
      "%COLMAP% exhaustive_matcher --database_path database.db %MG% %USE_GPU%",
      "if not errorlevel 1 goto matched",
      "if \"%MG%\"==\"--SiftMatching.use_gpu\" goto fail",
      "echo Older COLMAP: trying its option name (SiftMatching) ...",
      "set \"MG=--SiftMatching.use_gpu\"",
      "goto match",
      ":matched",
      "if exist points_*.ply del points_*.ply",
  };
}

// With known poses: COLMAP's own solve, the id fix-up, the triangulation at the
// rig's poses and both point clouds.
std::vector<std::string> batch_known_tail(const BatchValues& v) {
  // COLMAP's own solve may fail without stopping the script; only the id fix-up and the
  // triangulation jump to fail. The fix-up's success is read from ids_ok.txt and not from an exit
  // code. The dot after %~dp0 matters: that value ends in a backslash, which right before the
  // closing quote would be taken as escaping it. v.self must arrive with its per cent signs
  // already doubled, unlike v.images in the head.
  return {
      "rem 1) COLMAP's own solve (does not depend on the rig numbers)",
      "if not exist sparse_free mkdir sparse_free",
      "%COLMAP% mapper --database_path database.db --image_path \"%IMAGES%\" --output_path sparse_free "
      "--Mapper.ba_refine_focal_length 0 --Mapper.ba_refine_extra_params 0",
      "if not errorlevel 1 goto free_done",
      "echo (trying the plain mapper options of this COLMAP) ...",
      "%COLMAP% mapper --database_path database.db --image_path \"%IMAGES%\" --output_path sparse_free",
      ":free_done",
      "set \"FREE=no model\"",
      "if exist sparse_free\\0\\images.bin set \"FREE=sparse_free\\0\"",
      "rem 2) the rig's camera poses: upright, plate-centred, in metres",
      "rem give the known poses COLMAP's own image numbers",
      v.self + " --colmap-ids \"%~dp0.\"",
      "if not exist sparse_known\\ids_ok.txt goto fail",
      "if not exist sparse_triangulated mkdir sparse_triangulated",
      "%COLMAP% point_triangulator --database_path database.db --image_path \"%IMAGES%\" --input_path sparse_known "
      "--output_path sparse_triangulated",
      "if errorlevel 1 goto fail",
      "rem 3) point clouds (.ply) for other programs",
      "if not exist sparse_free\\0\\images.bin goto ply_rig",
      "%COLMAP% model_converter --input_path sparse_free\\0 --output_path points_colmap_solve.ply --output_type PLY",
      ":ply_rig",
      "%COLMAP% model_converter --input_path sparse_triangulated --output_path points_rig_poses.ply --output_type PLY",
      "echo.",
      "echo [OK] COLMAP's own solve: %FREE%",
      "echo [OK] With the rig's camera poses: sparse_triangulated",
      "if exist points_colmap_solve.ply echo [OK] Point cloud: points_colmap_solve.ply",
      "if exist points_rig_poses.ply echo [OK] Point cloud: points_rig_poses.ply",
      "echo Open a model in COLMAP: File - Import model (press No when it asks for a project.ini).",
      "echo README_COLMAP.txt says what each file is for.",
  };
}

// Without known poses there is one solve, no id fix-up and no call back into this program, so the
// lines need no values and one static list serves every call. Callers get a reference and must
// copy the lines, not move them out.
const std::vector<std::string>& batch_plain_tail() {
  static const std::vector<std::string> lines{
      "if not exist sparse mkdir sparse",
      "%COLMAP% mapper --database_path database.db --image_path \"%IMAGES%\" --output_path sparse",
      "if errorlevel 1 goto fail",
      "if exist sparse\\0\\images.bin %COLMAP% model_converter --input_path sparse\\0 --output_path "
      "points_colmap_solve.ply --output_type PLY",
      "echo [OK] Model in sparse\\0",
      "if exist points_colmap_solve.ply echo [OK] Point cloud: points_colmap_solve.ply",
      "echo README_COLMAP.txt says what each file is for.",
  };
  return lines;
}

// Must come last: it holds the labels that the head and both tails jump to. A run that succeeds
// falls into the first "goto end" and so skips both error messages. The pause keeps the window of
// a double-clicked script open until its messages are read.
const std::vector<std::string>& batch_end() {
  static const std::vector<std::string> lines{
      "goto end",
      ":no_colmap",
      "echo [ERROR] COLMAP was not found. Open run_colmap.bat in Notepad and set",
      "echo COLMAP_DIR to the folder COLMAP was unpacked to (the one with COLMAP.bat).",
      "goto end",
      ":fail",
      "echo [ERROR] COLMAP stopped - see the messages above.",
      ":end",
      "pause",
  };
  return lines;
}

// Which kind of project a guide row applies to: known with camera poses, plain without them, both
// in either case.
enum class Case { known, plain, both };

// One entry of the README's "WHAT IT MAKES" list. blanks is the gap between the name and the first
// text line; it is entered by hand, so a changed name needs a new count. The views point at string
// literals, which live as long as the program.
struct GuideRow {
  Case when;
  std::string_view name;
  int blanks;
  std::vector<std::string_view> text;
};

// The order here is the order in the README. database.db and points_colmap_solve.ply are listed
// once for each kind of project, so a change to one entry may be needed in its twin.
const std::vector<GuideRow>& guide_rows() {
  static const std::vector<GuideRow> rows{
      {Case::known, "sparse_free\\0\\", 10,
       {"COLMAP's own solve: camera positions + a sparse", "point cloud. Usually the most points."}},
      {Case::known, "sparse_triangulated\\", 4,
       {"The same photos placed at the rig's camera poses:", "upright, plate centre at the origin, in metres.",
        "Fewer points unless level, roll and height were", "measured closely."}},
      {Case::known, "points_colmap_solve.ply", 2, {"The point cloud of sparse_free\\0 (colour per point)."}},
      {Case::known, "points_rig_poses.ply", 5, {"The point cloud of sparse_triangulated, at real scale."}},
      {Case::known, "sparse_known\\", 11,
       {"The rig poses as written by Pivotta (input", "for the step above; nothing to open)."}},
      {Case::known, "database.db", 14, {"COLMAP's features and matches (working file)."}},
      {Case::plain, "sparse\\0\\", 14, {"COLMAP's solve: camera positions + a sparse cloud."}},
      {Case::plain, "points_colmap_solve.ply", 2, {"Its point cloud (colour per point)."}},
      {Case::plain, "database.db", 14, {"COLMAP's features and matches (working file)."}},
      {Case::both, "masks\\", 18, {"Object masks (when you shot a mask pass)."}},
  };
  return rows;
}

// camera_line and camera_options share this rounding, so cameras.txt and the feature extractor's
// options state the same camera to the last digit.
std::string fixed3(double v) { return fixed(v, 3); }

}  // namespace

// The leading 1 is the camera's id, which each pose_line refers to. One focal length serves both
// axes (square pixels) and the principal point is taken to be the image centre. A 6000 x 4000
// image with fpx 8333.333 gives "1 PINHOLE 6000 4000 8333.333 8333.333 3000.000 2000.000".
std::string camera_line(const ColmapCamera& c) {
  return fmt::format("1 PINHOLE {} {} {} {} {} {}", c.width, c.height, fixed3(c.fpx), fixed3(c.fpx),
                     fixed3(static_cast<double>(c.width) / 2.0), fixed3(static_cast<double>(c.height) / 2.0));
}

// The parameters are in PINHOLE's order: focal length x and y, then centre x and y. The text goes
// into a batch line without any escaping, so it must stay free of per cent signs.
std::string camera_options(const std::optional<ColmapCamera>& c) {
  if (!c) return "--ImageReader.camera_model SIMPLE_RADIAL";
  return fmt::format("--ImageReader.camera_model PINHOLE --ImageReader.camera_params \"{},{},{},{}\"",
                     fixed3(c->fpx), fixed3(c->fpx), fixed3(static_cast<double>(c->width) / 2.0),
                     fixed3(static_cast<double>(c->height) / 2.0));
}

std::string pose_line(const CameraPose& pose, const std::string& name) {
  const Quaternion q = quat(pose.rotation);
  const Rotation& r = pose.rotation;
  const Vec3& c = pose.centre;
  std::array<double, 3> t{};
  // COLMAP wants the translation of the world-to-camera transform, not the camera's position. The
  // centre has to map to zero, hence t = -R * c. A level camera at (0.6, 0, 0.15) looking along -X
  // has the rows (0, 1, 0), (0, 0, -1) and (-1, 0, 0), which gives t = (0, 0.15, 0.6): the plate's
  // centre lies 0.15 m below and 0.6 m in front of it.
  for (std::size_t i = 0; i < 3; ++i) t[i] = -(r[i][0] * c[0] + r[i][1] * c[1] + r[i][2] * c[2]);
  // Four quaternion numbers, three of translation, the camera id 1 and the name make the nine
  // fields that the id fix-up expects before it puts the image id in front. Changing their number
  // or order breaks that step.
  return fmt::format("{} {} {} {} {} {} {} 1 {}", fmt(q[0]), fmt(q[1]), fmt(q[2]), fmt(q[3]), fmt(t[0]), fmt(t[1]),
                     fmt(t[2]), name);
}

// start takes its first quoted argument as a window title, so the empty pair keeps the program's
// path from being read as one. Without /wait, start would return at once and the next batch line
// would look for the fix-up's result too early.
std::string self_command(const std::string& exe) { return "start \"\" /wait \"" + exe + "\""; }

// The Qt path is asked for only when an application object exists, since applicationFilePath
// depends on one. Both sources give UTF-8. The result is empty when neither knows the path.
std::string self_exe() {
  if (const std::optional<fs::path> exe = running_exe(); exe && !exe->empty()) return path_to_utf8(*exe);
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationFilePath().toStdString();
  return {};
}

std::string self_command() { return self_command(self_exe()); }

// Both paths in v must come in undoubled: batch_head doubles the per cent signs of the image
// folder and this function those of the self command, so doubling them beforehand would put four
// signs in the file.
std::vector<std::string> colmap_batch_lines(const BatchValues& v) {
  std::vector<std::string> lines = batch_head(v);
  if (v.camera) {
    BatchValues with_self = v;
    with_self.self = percent_doubled(v.self);
    for (std::string& line : batch_known_tail(with_self)) lines.push_back(std::move(line));
  } else {
    lines.insert(lines.end(), batch_plain_tail().begin(), batch_plain_tail().end());
  }
  lines.insert(lines.end(), batch_end().begin(), batch_end().end());
  return lines;
}

// The finished lines are searched for non-ASCII bytes, which also covers the paths put into them.
// Quotes and control characters are looked for in the bare paths instead, because the lines hold
// quotes of their own. A path with both problems gets the non-ASCII message, as that test runs
// first.
std::optional<std::string> batch_refusal(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& paths) {
  for (const std::string& line : lines) {
    for (const char c : line) {
      // char may be signed, in which case a byte such as 0xC3 would compare as a negative number
      // and slip past the test without the cast.
      if (static_cast<unsigned char>(c) >= 0x80) return std::string(NON_ASCII_PATH);
    }
  }
  for (const std::string& path : paths) {
    for (const char c : path) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || u < 0x20 || u == 0x7F) return std::string(UNSAFE_PATH);
    }
  }
  return std::nullopt;
}

std::vector<std::string> colmap_readme(bool known) {
  std::vector<std::string> lines{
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
  for (const GuideRow& row : guide_rows()) {
    // Drops the rows of the other kind. With known false, a Case::known row gives true != false
    // and is skipped, while a Case::plain row gives false != false and stays.
    if (row.when != Case::both && (row.when == Case::known) != known) continue;
    for (std::size_t i = 0; i < row.text.size(); ++i) {
      if (i == 0) {
        lines.push_back("  " + std::string(row.name) + std::string(static_cast<std::size_t>(row.blanks), ' ') +
                        std::string(row.text[0]));
      } else {
        lines.push_back(std::string(27, ' ') + std::string(row.text[i]));
      }
    }
  }
  const std::vector<std::string> help{
      "",
      "LOOKING AT A MODEL IN COLMAP",
      "  Start COLMAP, choose File > Import model and pick a model folder, for",
      "  example sparse_free\\0. When COLMAP asks for a project.ini, answer No.",
      "  The cameras are drawn large at first: in Render > Render options make",
      "  the camera size several times smaller, make the point size two or three",
      "  times larger and switch the image connections off. A minimum track",
      "  length of 4 or 5 hides the points that only a few photos agree on.",
      "",
      "WHAT A SPARSE MODEL IS",
      "  Camera positions and a skeleton of points on the textured parts of the",
      "  object -- not a surface. Plain, even areas have no points at all.",
      "",
      "HANDING IT ON",
      "  Give a modeller a .ply file: general 3D and point-cloud programs open",
      "  it, and points_rig_poses.ply is at real scale. A textured mesh needs",
      "  COLMAP's dense step and an NVIDIA card that its CUDA build supports;",
      "  without one, use this capture's RealityCapture / RealityScan or",
      "  Metashape export, which read the photos and masks directly. Without a",
      "  .ply, a model imported into COLMAP can be exported as .ply from its",
      "  File menu.",
  };
  lines.insert(lines.end(), help.begin(), help.end());
  return lines;
}

std::vector<ImageRow> colmap_jpegs(ExportJob& job, const std::vector<ImageRow>& rows) {
  const fs::path images = job.folder_below({COLMAP_FOLDER, COLMAP_IMAGES_FOLDER});
  std::vector<ImageRow> taken;
  std::vector<PixelSize> sizes;
  const auto total = static_cast<std::int64_t>(rows.size());
  for (std::int64_t n = 0; n < total; ++n) {
    const ImageRow& row = rows[static_cast<std::size_t>(n)];
    job.check();
    job.progress(n, total, "COLMAP images");
    const std::optional<std::string> data = image_bytes(row.image);
    std::optional<PixelSize> size;
    if (data && !data->empty()) size = jpeg_size(*data);
    // A size exists only when there was data to read it from, so getting past this test also makes
    // it valid to dereference data below. The long side decides: 1920 x 1280 is refused, 2000 x
    // 1333 is taken.
    if (!size || std::max(size->width, size->height) < RAW_JPEG_MIN) {
      std::string text = "COLMAP reads JPEG/TIFF/PNG, not RAW, and " + file_name(row.image) +
                         " has no full-size JPEG inside";
      if (size) text += fmt::format(" (only {} x {})", size->width, size->height);
      text +=
          ". Develop the photos with the same file names, choose that folder under Developed images and export "
          "again. RealityCapture / RealityScan and Metashape use the RAW photos as they are.";
      throw ExportError(text);
    }
    sizes.push_back(*size);
    const fs::path file = images / path_from_utf8(stem(row.image) + ".jpg");
    write_file_atomic(file, *data);
    // Only the image changes; the record stays the session's own, so the turn readings and the
    // mask's name are still found through the original photo.
    taken.push_back({row.record, file});
  }
  // The scripts have COLMAP use a single camera for all images, which one shared pixel size has to
  // fit. With no rows the lambda is never called, so front() is not touched on an empty list.
  if (std::any_of(sizes.begin(), sizes.end(), [&](const PixelSize& s) { return s != sizes.front(); })) {
    throw ExportError(
        "COLMAP: the JPEGs inside the RAW photos are not all the same size. Develop the photos with the same file "
        "names and choose that folder under Developed images.");
  }
  if (!sizes.empty()) {
    job.say(fmt::format("COLMAP: took the camera's full-size JPEG ({} x {}) out of each of the {} RAW photos into "
                        "{}. For the best quality, develop them yourself (same file names) and choose that folder "
                        "under Developed images.",
                        sizes.front().width, sizes.front().height, total, path_to_utf8(images)));
  }
  return taken;
}

void do_colmap(ExportJob& job) {
  const Session& sess = job.sess();
  const fs::path out = job.folder_below({COLMAP_FOLDER});

  std::vector<ImageRow> rows;
  // Photos without an image file are left out here without a message; only when none is found does
  // the step fail. The rows point into sess.photos, which must therefore stay unchanged while they
  // are in use.
  for (const PhotoRecord& record : sess.photos) {
    if (std::optional<fs::path> image = image_for(record, job.index())) rows.push_back({&record, std::move(*image)});
  }
  if (rows.empty()) throw ExportError("COLMAP: none of the photos were found.");

  std::vector<std::string> raw;
  for (const ImageRow& row : rows) {
    if (is_raw(row.image)) raw.push_back(file_name(row.image));
  }
  // Every row goes through colmap_jpegs, not just the RAW ones, so all the resulting images share
  // one folder, as the check further down demands. With a non-empty index the inner JPEGs are not
  // used, and a photo still RAW at this point is an error.
  if (!raw.empty() && job.index().empty()) {
    rows = colmap_jpegs(job, rows);
    raw.clear();
  }
  if (!raw.empty()) {
    // A single photo is named alone; from two on, the first and last stand for the whole list.
    std::string names = raw.front();
    if (raw.size() >= 2) names += ", ... " + raw.back();
    throw ExportError(fmt::format("COLMAP reads JPEG/TIFF/PNG, not RAW: {} of {} photos have no developed copy in "
                                  "the images folder ({}). Develop them with the same file names and export again.",
                                  raw.size(), rows.size(), names));
  }

  // COLMAP takes one image folder; the first row in capture order names it.
  const fs::path folder = rows.front().image.parent_path();
  for (const ImageRow& row : rows) {
    if (row.image.parent_path() == folder) continue;
    throw ExportError("COLMAP: the photos are in more than one folder (" + path_to_utf8(folder) + " and " +
                      path_to_utf8(row.image.parent_path()) +
                      "); COLMAP reads them from one. Put them in one folder, or choose it under Developed images, "
                      "and export again.");
  }
  // Has to happen before names is built, because the pose loop pairs names[i] with rows[i]. The
  // order is by bytes, so IMG_10.jpg comes before IMG_2.jpg. From here on rows.front() is the
  // first image by name, no longer the first one taken.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ImageRow& a, const ImageRow& b) { return file_name(a.image) < file_name(b.image); });

  const fs::path masks = job.folder_below({COLMAP_FOLDER, COLMAP_MASKS_FOLDER});
  std::int64_t masks_written = 0;
  for (const ImageRow& row : rows) {
    job.check();
    // The mask is looked up by the stem of the photo named in the session but saved under the full
    // name of the image COLMAP reads: for a photo IMG_0001.CR3 read as IMG_0001.jpg the file is
    // IMG_0001.jpg.png. A photo without a mask is simply passed over.
    if (const std::optional<std::string> mask = job.mask_bytes_sized(stem(row.record->text("photo")), row.image)) {
      write_file_atomic(masks / path_from_utf8(file_name(row.image) + ".png"), *mask);
      ++masks_written;
    }
  }

  std::vector<std::string> names;
  for (const ImageRow& row : rows) names.push_back(file_name(row.image));
  job.check();
  // The list holds bare file names, which COLMAP resolves against the one image folder given in
  // the scripts.
  write_text_crlf(out / "image_list.txt", names, /*utf8=*/true);

  // Known poses: the lens is described and the first image's size can be read.
  // COLMAP's text model ends a name at its first blank, so names with blanks
  // cannot carry poses.
  const ExportOptions& o = job.options();
  // Filled only if every condition for known poses holds. It later selects the pose files, the
  // batch tail, the README's rows and the closing report, so these can't disagree.
  std::optional<ColmapCamera> camera;
  // The reason for missing poses, as the closing report will state it; the branches below replace
  // it when the lens was entered but something else stands in the way.
  std::string without = "without poses (enter the lens focal length and sensor width to add them)";
  if (o.focal > 0 && o.sensor > 0) {
    // With the lens entered, the image whose size is missing is what stands
    // in the way, not the lens.
    if (const std::optional<PixelSize> size = image_size(rows.front().image); !size) {
      without = "without poses (the pixel size of " + file_name(rows.front().image) + " could not be read)";
    } else if (const auto blank = std::find_if(names.begin(), names.end(), has_space); blank != names.end()) {
      // One name with a blank takes the poses away from the whole project, not just from that
      // photo.
      job.say("COLMAP: photo names with blanks cannot carry known poses (" + *blank +
              "), so the project has none -- rename the photos without blanks and export again.");
      without = "without poses (photo names with blanks)";
    } else {
      // The focal length over the sensor's width, scaled to the image's width in pixels: 50 / 36 *
      // 6000 is about 8333.333. Both inputs must be in the same unit, and the test above keeps the
      // divisor above zero.
      camera = ColmapCamera{size->width, size->height, o.focal / o.sensor * static_cast<double>(size->width)};
    }
  }
  if (camera) {
    const fs::path known = job.folder_below({COLMAP_FOLDER, COLMAP_KNOWN_FOLDER});
    job.check();
    write_text_crlf(known / "cameras.txt", {"# CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]", camera_line(*camera)});
    std::vector<std::string> poses{
        "# QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME  (numbered by run_colmap.bat once COLMAP has numbered the "
        "images)"};
    // A turn value that camera_pose can't use throws from here, before the pose file is written.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      poses.push_back(pose_line(camera_pose(*rows[i].record, sess, o.geo), names[i]));
    }
    job.check();
    // These lines still lack image ids, which exist only once COLMAP has filled its database. They
    // therefore go into a file of their own, from which the id fix-up later makes the images file.
    write_text_crlf(known / COLMAP_POSES_FILE, poses, /*utf8=*/true);
    // A model of an earlier export must not be paired with these poses.
    job.check();
    std::error_code ec;
    // Removing a file that isn't there sets no error, so a first export passes; ec reports only a
    // file that could not be removed.
    fs::remove(known / COLMAP_IMAGES_FILE, ec);
    if (ec) throw os_error(ec, known / COLMAP_IMAGES_FILE);
    job.check();
    // A COLMAP text model consists of cameras, images and points3D, so the file has to exist even
    // with no points in it.
    write_text_crlf(known / "points3D.txt", {"# empty: points come from COLMAP"});
  }

  std::error_code ec;
  // The batch file changes to its own folder first, so a relative image path would point somewhere
  // else by then. If no absolute path can be formed, the folder is used as it stands.
  const fs::path absolute_folder = fs::absolute(folder, ec);
  BatchValues values{path_to_utf8(ec ? folder : absolute_folder), camera, {}};
  std::vector<std::string> paths{values.images};
  std::string exe;
  // The program's path is checked for unusable characters only when the batch file will contain
  // it; a plain project can't be refused because of where the program is installed.
  if (camera) {
    exe = self_exe();
    values.self = self_command(exe);
    paths.push_back(exe);
  }
  const std::vector<std::string> batch = colmap_batch_lines(values);
  if (const std::optional<std::string> refusal = batch_refusal(batch, paths)) {
    job.say(*refusal);
  } else {
    job.check();
    write_text_crlf(out / "run_colmap.bat", batch);
  }
  job.check();
  // The shell script gets the bare paths, without the doubled per cent signs and the start
  // command, which are batch syntax. Its refusal is separate from the batch file's: either script
  // can be written without the other.
  if (const std::optional<std::string> refusal = write_colmap_shell(out, {values.images, camera, exe})) {
    job.say(*refusal);
  }
  job.check();
  write_text_crlf(out / "README_COLMAP.txt", colmap_readme(camera.has_value()));

  // Reads, for example, "COLMAP: 40 images, 38 masks, with the known camera poses (sparse_known),
  // in <folder>."; the masks are left out when none were written.
  std::string line = fmt::format("COLMAP: {} images", rows.size());
  if (masks_written > 0) line += fmt::format(", {} masks", masks_written);
  line += ", ";
  line += camera ? "with the known camera poses (sparse_known)" : without;
  line += ", in " + path_to_utf8(out) + ".";
  job.say(std::move(line));
}

}  // namespace pivotta
