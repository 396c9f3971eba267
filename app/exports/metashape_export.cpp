/*
 * Turns the session's photo rows into a table of camera centres, with masks and loading
 * instructions beside it. One pass over the rows collects the table's lines in memory and writes
 * each mask as it comes; the table and the instructions are written after the loop. The
 * instructions depend on the table's header lines and on the mask file names, so these change
 * together.
 */
#include "app/exports/metashape_export.h"

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/exports/export_job.h"
#include "app/exports/image_info.h"
#include "app/exports/text_files.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// A label without a comma or quote passes unchanged. Otherwise it is wrapped and its quotes
// doubled: a"b,c becomes "a""b,c".
std::string csv_label(const std::string& label) {
  if (label.find_first_of(",\"") == std::string::npos) return label;
  std::string quoted = "\"";
  for (const char c : label) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string reference_line(const std::string& label, const Vec3& centre) {
  using daderuvid::pyfmt::fixed;
  return fmt::format("{},{},{},{},{}", csv_label(label), fixed(centre[0], 5), fixed(centre[1], 5),
                     fixed(centre[2], 5), fixed(POSE_ACCURACY_M, 3));
}

const std::vector<std::string>& metashape_readme() {
  static const std::vector<std::string> lines{
      "Metashape: loading this capture",
      "",
      "1. Workflow > Add Photos: the session's photos (developed JPEG/TIFF if you",
      "   shot RAW -- keep the file names).",
      "2. Reference pane > Import Reference > reference.csv",
      "   Coordinate system: Local Coordinates (m). Delimiter: comma.",
      "   Columns: Label 1, X 2, Y 3, Z 4, Accuracy 5. Start import at row 3.",
      "3. File > Import > Import Masks: Method From File, Operation Replacement,",
      "   Filename template {filename}_mask.png, then choose the masks folder.",
      "4. Align Photos with Reference preselection: Source.",
      "",
      "Positions are in metres in the turntable's frame (Z up, plate centre at",
      "the origin), so the model comes out upright and close to real scale.",
  };
  return lines;
}

// An exception in the loop leaves the masks written so far but no new reference.csv.
void do_ms(ExportJob& job) {
  const Session& sess = job.sess();
  const fs::path masks = job.folder_below({METASHAPE_FOLDER, METASHAPE_MASKS_FOLDER});
  const fs::path out = masks.parent_path();
  // Two lines stand before the first camera, which is why the readme says to start the import at
  // row 3.
  std::vector<std::string> lines{fmt::format("# {} camera positions, local coordinates in metres", TOOL_NAME),
                                 "Label,X,Y,Z,Accuracy"};
  std::int64_t written = 0;
  std::int64_t cameras = 0;
  for (const PhotoRecord& row : sess.photos) {
    job.check();
    // A row whose photo name was refused names no photo: it gets no camera,
    // as it gets no image in the other exports.
    if (!photo_name_usable(row)) continue;
    // Counted before the image is looked up, so a photo without an image still gets its reference
    // line and only lacks a mask.
    ++cameras;
    const std::string label = stem(row.text("photo"));
    const CameraPose pose = camera_pose(row, sess, job.options().geo);
    lines.push_back(reference_line(label, pose.centre));
    const std::optional<fs::path> image = image_for(row, job.index());
    if (!image) continue;
    if (const std::optional<std::string> mask = job.mask_bytes_sized(label, *image)) {
      // Named from the same label as the table's line, with the ending that the readme's filename
      // template expects.
      write_file_atomic(masks / path_from_utf8(label + "_mask.png"), *mask);
      ++written;
    }
  }
  job.check();
  write_text_crlf(out / "reference.csv", lines, /*utf8=*/true);
  job.check();
  write_text_crlf(out / "README_Metashape.txt", metashape_readme());
  std::string line = fmt::format("Metashape: reference.csv ({} cameras)", cameras);
  if (written > 0) line += fmt::format(" and {} mask(s)", written);
  line += " in " + path_to_utf8(out) + ".";
  job.say(std::move(line));
}

}  // namespace pivotta
