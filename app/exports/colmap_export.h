#pragma once
// The COLMAP step of the export: a folder export_colmap in the session folder
// with the list of images COLMAP is to use, one mask per image (named after the
// image's full name with ".png", as COLMAP looks them up), the rig's camera poses
// as a text model by image name when the lens is described, a Windows batch file
// run_colmap.bat that takes COLMAP from feature extraction to point clouds (and,
// with known poses, starts this program again for the id fix-up between two of
// its steps) and the guide README_COLMAP.txt. COLMAP reads no camera RAW files:
// without a developed-images folder, RAW photos give COLMAP the full-size JPEG
// each one carries, copied byte for byte into export_colmap/images.
//
// The program never runs the batch file or COLMAP. Runs on the export thread;
// the functions keep no state. Nothing here reads time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exports/camera_pose.h"
#include "app/exports/session_reader.h"

namespace pivotta {

namespace fs = std::filesystem;

class ExportJob;

inline constexpr std::string_view COLMAP_FOLDER = "export_colmap";
// Inside it: the JPEGs taken out of RAW photos, and the masks.
inline constexpr std::string_view COLMAP_IMAGES_FOLDER = "images";
inline constexpr std::string_view COLMAP_MASKS_FOLDER = "masks";
// The smallest long side, in pixels, of the JPEG inside a RAW photo that may
// stand for the photo in COLMAP's project.
inline constexpr std::int64_t RAW_JPEG_MIN = 2000;

// What COLMAP reads for one photo.
struct ImageRow {
  const PhotoRecord* record = nullptr;
  fs::path image;
};

// The one camera of a project with known poses: pixel size and focal length in pixels.
struct ColmapCamera {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double fpx = 0.0;
};

// "1 PINHOLE <w> <h> <fpx> <fpx> <w/2> <h/2>", the four numbers with three decimals.
std::string camera_line(const ColmapCamera& camera);
// The feature extractor's camera options: PINHOLE with its parameters, or
// SIMPLE_RADIAL (to be estimated by COLMAP) without a camera.
std::string camera_options(const std::optional<ColmapCamera>& camera);
// COLMAP's images.txt line without its leading image id: QW QX QY QZ TX TY TZ 1 NAME.
std::string pose_line(const CameraPose& pose, const std::string& name);

// The text with which the batch file starts this program and waits for it:
// start "" /wait "<exe>". The executable as the system reports it, else the path
// Qt recorded at start-up.
std::string self_command();
std::string self_command(const std::string& exe);
// The running executable's path that self_command() names.
std::string self_exe();

// What the batch file holds besides its fixed lines.
struct BatchValues {
  std::string images;                   // the image folder's path, as on disk
  std::optional<ColmapCamera> camera;   // known poses; none: the plain tail
  std::string self;                     // self_command(), used with known poses
};
// The lines of run_colmap.bat: the head, the known-pose or plain tail and the
// end. Per cent signs of the two paths are doubled.
std::vector<std::string> colmap_batch_lines(const BatchValues& values);
// Why the batch file cannot be written for these lines and paths: the report
// line, or none when it can. A path with a double quote or a control character
// would end its quoting or start a new command; one outside ASCII would be read
// in the wrong code page.
std::optional<std::string> batch_refusal(const std::vector<std::string>& lines, const std::vector<std::string>& paths);

// The lines of README_COLMAP.txt.
std::vector<std::string> colmap_readme(bool known);

// The JPEG inside each row's photo, written into the COLMAP project's images
// folder as its stem with ".jpg"; the rows paired with those files.
// ExportError when one has none at full size or they differ in size.
std::vector<ImageRow> colmap_jpegs(ExportJob& job, const std::vector<ImageRow>& rows);

// The step.
void do_colmap(ExportJob& job);

}  // namespace pivotta
