// The two stitching projects of a panorama session, written into its folder so
// the photos open with every one already placed where it was shot: a
// Papywizard XML file (<folder name>.papywizard.xml) and a Hugin project
// (<folder name>.pto, or <folder name>_tif.pto when the first photo is raw and
// every image is named by the TIFF a raw developer makes of it).
//
//   std::vector<fs::path> written = write_pano_projects(session, plan.to_json(), frames_json);
//
// Frames are the rows of pano_log.csv by column name (numbers or their texts as
// logged) with "_path", the photo's full path. A frame without a photo counts
// nowhere; a frame whose numbers do not read (the last line of a log a crash cut
// short) is left out of both files, so it cannot spoil every later write. Both
// files end their lines with CR LF, are UTF-8 without byte-order mark and are
// written whole or not at all; the Papywizard file is finished before the Hugin
// file is begun, so a fault of the Hugin half leaves the first file in place.
//
// Hugin links a bracket's images into one stack through `j`: the stack's first
// image carries its stack number, each later one `j=<index of that first
// image>`. Image sizes are the real pixels of the first photo that is there (one
// before it may be missing: moved away, or still on the camera's card): a
// portrait-shaped file is upright already, so its field of view is taken
// across the sensor's shorter side and its roll is 0.
//
// Pure functions and whole-file writes without state; the caller's thread (the
// panorama run's, or the card import's worker). Nothing here reads time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/card/card_import.h"
#include "app/core/values.h"
#include "app/panorama/pano_plan.h"

namespace pivotta {

namespace fs = std::filesystem;

// The plan's lens as the projects read it. ValueError naming a missing or
// non-numeric key; "lens" is "rect" when absent.
struct ProjectLens {
  double focal = 0.0;
  double sw = 0.0;
  double sh = 0.0;
  std::string mount;
  std::string lens = "rect";

  static ProjectLens from_plan(const Json& plan);
};

// One frame as both files place it.
struct ProjectFrame {
  std::string photo;  // the log's file name
  fs::path path;      // where the photo is
  std::int64_t row = 1;
  std::int64_t pos = 1;
  std::string bracket;  // as logged
  double ev = 0.0;
  double yaw = 0.0;  // above 180 taken once round to the negative side
  double pitch = 0.0;
};

// The frames that have a photo and whose numbers read, in order. ValueError for
// a frame that is no record or has no "photo".
std::vector<ProjectFrame> project_frames(const fs::path& folder, const std::vector<Json>& frames);

// "yaw" when non-empty, else "yaw_target"; above 180 has 360 taken off once.
double project_yaw(double yaw);

// The 35 mm-equivalent focal length; ValueError for a zero sensor diagonal.
double focal35(const ProjectLens& lens);

// What the Hugin file takes of the photos.
struct HuginImage {
  std::int64_t w = 6000;
  std::int64_t h = 4000;
  bool raw = false;
};

// The size of the first frame's photo that is there and whose size reads
// (6000 x 4000 when none does), and the first frame's raw flag.
HuginImage first_image(const std::vector<ProjectFrame>& frames);

// The files' whole texts, CR LF line ends included. hugin_text raises
// ValueError for a focal length of 0 and for an unknown mount, and Abort
// naming the photo when an image name holds a quotation mark or a line break
// (the format's names end at one and its lines at the other, with no escape).
std::string papywizard_text(const std::string& folder_name, const ProjectLens& lens,
                            const std::vector<ProjectFrame>& frames);
std::string hugin_text(const fs::path& folder, const ProjectLens& lens, const HuginImage& image,
                       const std::vector<ProjectFrame>& frames);

// The file names for a folder.
fs::path papywizard_path(const fs::path& folder);
fs::path hugin_path(const fs::path& folder, bool raw);

// Writes both files; their paths [Papywizard, Hugin], or none when no frame has
// a photo. Abort before anything is written when the folder's name or a
// photo's name or path is not UTF-8 text, naming it. Errors pass to the caller
// (a refused Hugin project after the Papywizard file is written).
std::vector<fs::path> write_pano_projects(const fs::path& folder, const Json& plan, const std::vector<Json>& frames);
std::vector<fs::path> write_pano_projects(const fs::path& folder, const PanoPlan& plan,
                                          const std::vector<FrameRow>& frames);

// The writer the card import calls for a panorama session.
PanoProjectWriter pano_project_writer();
// The files that writer may write in a folder (the card import's tidy takes
// what an interrupted write of them leaves for its own).
std::vector<fs::path> pano_project_paths(const fs::path& folder);

}  // namespace pivotta
