#pragma once
// The export job: one finished capture session turned into files that
// photogrammetry programs read. The tab makes a job with the session and the
// options of the moment and starts it; the job names every photo file that
// plainly is no photo (empty, or not the image its name says), then runs the
// chosen steps in the fixed order masks, RealityCapture, Metashape, COLMAP,
// spin viewer, reports progress
// while it works and ends with exactly one export_done carrying the error text
// (empty when every step finished) and the report, the lines the steps wrote
// for the user.
//
// The job has its session folder's identity as the tab noted it at EXPORT,
// before it read the session again (or notes it when it is made), and keeps
// the folder open meanwhile (RunFolder). Before each step, each photo or frame and each
// file written after a loop it asks, with the cancel, whether the path still
// names that folder; the folders below the session are made one level at a
// time, each below the folder noted (folder_below), so no step makes the
// session again under its old name. A session moved, renamed or removed ends
// the export with export_folder_lost_text, whatever failure the move caused
// first, and nothing more is written.
//
// The folders outside the session that the export reads photos from or writes
// beside (the developed images' folder; the camera's folder a watch session's
// photos were found in, or any other outside the session) are checked with the
// session, each as a watch run checks its watch folder (WatchFolder): noted
// with the photos the export takes from it as the body begins, before any
// photo is read; at each check the folder is still the one noted and its first
// and last photo are there (where its numbers cannot be trusted, each with its
// size), and before the export ends every one of its photos is. One moved,
// renamed, removed or replaced ends the export with export_photos_lost_text
// naming it, as the session's line does; photos of it gone from a folder that
// is still the one noted, with export_photos_gone_text naming them too.
//
// Threads: the body runs on its own thread, "export", started through the
// application's WorkerSet, and holds the job by shared_ptr, so a close that
// stops waiting never frees it under the body. The masks step spreads its
// photos over a few threads of its own that it joins before it returns. The GUI
// thread calls only cancel(), an atomic flag, checked before each step and each
// photo or frame. The session and the options are read only; the report, the
// index and the masks belong to the export thread. Progress and the ending
// reach the GUI only through the BridgeSink. No time is read.

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/run_folder.h"
#include "app/exports/camera_pose.h"
#include "app/exports/image_info.h"
#include "app/exports/session_reader.h"

namespace pivotta {

namespace fs = std::filesystem;

class WorkerSet;

inline constexpr std::string_view EXPORT_STOPPED = "Export stopped.";
// "<folder> was moved, renamed or removed while the export wrote into it; what
// it wrote before went with it.": the end of an export whose session moved.
std::string export_folder_lost_text(const fs::path& session);
// "<folder> was moved, renamed, removed or replaced while the export read
// photos from it or wrote beside them, or photos the export took from it are
// gone; put them back and export again.": the end of an export whose folder of
// photos outside the session moved.
std::string export_photos_lost_text(const fs::path& folder);
// "<folder> no longer holds photos the export took from it: <names>; put them
// back and export again.", the names (file names) six at most, then "and <N>
// more": the end of an export whose folder of photos outside the session is
// still the one noted but lacks photos it took from it.
std::string export_photos_gone_text(const fs::path& folder, const std::vector<std::string>& names);
inline constexpr std::string_view NOTHING_CHOSEN = "Choose at least one thing to export.";
// The masks folder of a session, and the positional accuracy of every camera in
// the Metashape reference file.
inline constexpr std::string_view MASKS_FOLDER = "masks";
inline constexpr double POSE_ACCURACY_M = 0.03;

// What the tab asks of one export; every key is set each time.
struct ExportOptions {
  Geo geo{};
  std::string images{};  // the developed-images folder, trimmed; empty: the photos as shot
  bool masks = false;
  std::string mask_source = "dark";  // a MASK_SOURCE key
  std::int64_t mask_offset = 0;      // added to the automatic threshold
  std::int64_t mask_grow = 6;        // photo pixels
  double focal = 0.0;                // mm; 0 when not entered
  double sensor = 0.0;               // sensor width, mm; 0 when not entered
  bool rc = true;
  bool ms = true;
  bool colmap = false;
  bool viewer = true;
  std::int64_t viewer_width = 1280;  // largest spin-viewer frame width, pixels

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

class ExportJob;

// One step of the export: its option key and its body.
struct ExportStep {
  std::string_view key;
  void (*body)(ExportJob&);
};

// The steps in the order an export runs them.
std::span<const ExportStep> export_steps();

// The folders an export with `options` may make below the session folder
// `session` and write into, in the order of its steps: the masks folder; the
// Metashape project and its masks; the COLMAP project, the JPEGs it takes out
// of RAW photos (without a developed-images folder), its masks and its known
// poses (with the lens described). The session itself and the photos' folders
// are not among them.
std::vector<fs::path> export_folders_below(const fs::path& session, const ExportOptions& options);

class ExportJob : public std::enable_shared_from_this<ExportJob> {
 public:
  // The export of `sess` into its folder as it is now.
  static std::shared_ptr<ExportJob> create(std::shared_ptr<BridgeSink> bridge, std::shared_ptr<const Session> sess,
                                           ExportOptions options);
  // The export of `sess` into `folder`, its folder as it was noted before it
  // was read; none (it could not be opened then) ends the export at its first
  // check.
  static std::shared_ptr<ExportJob> create(std::shared_ptr<BridgeSink> bridge, std::shared_ptr<const Session> sess,
                                           std::optional<RunFolder> folder, ExportOptions options);
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  // Runs the body on a new worker named "export".
  void start(WorkerSet& workers);
  // Asks the job to stop at its next check; any thread, any number of times.
  void cancel();
  bool cancelled() const;
  // The body: the steps, then one export_done. Never throws.
  void run();

  // What the steps share (export thread).
  const Session& sess() const { return *sess_; }
  const ExportOptions& options() const { return options_; }
  const ImageIndex& index() const { return index_; }
  const std::map<std::string, fs::path>& masks() const { return masks_; }
  const std::vector<std::string>& report() const { return report_; }
  // ExportError EXPORT_STOPPED once cancel() was called; else ExportError
  // export_folder_lost_text once the session's path no longer names the folder
  // noted when the job was made; else ExportError export_photos_lost_text for
  // the first folder outside the session that is no longer the one noted (or
  // export_photos_gone_text when only photos of it are gone).
  void check() const;
  // The folder `names` below the session, one name a level (a step's folder,
  // then the folders inside it), each level made when missing, one at a time
  // after check(): never the session itself, nor below another folder of its
  // name. OsError when a level cannot be made.
  fs::path folder_below(std::initializer_list<std::string_view> names) const;
  // Adds one line to the report.
  void say(std::string line);
  void progress(std::int64_t done, std::int64_t total, const std::string& text) const;
  // The 35 mm equivalent focal length, when focal and sensor are both above 0.
  std::optional<double> focal35() const;
  // The photo's mask file: made by this export, else one an earlier export left
  // in the session's masks folder; none without.
  std::optional<fs::path> mask_for(const std::string& stem) const;
  // That mask as PNG at the pixel size of `image`; none without a mask, without
  // OpenCV or when the mask file no longer decodes.
  std::optional<std::string> mask_bytes_sized(const std::string& stem, const fs::path& image) const;

  // Whether the export named `file` as no photo before the steps began.
  bool named_as_no_photo(const fs::path& file) const { return no_photo_.contains(file); }

  // The masks step: one mask per photo into the session's masks folder.
  void do_masks();
  // How many threads the masks step uses; 0 (the default): one per hardware
  // thread, at most 8.
  void set_mask_workers(std::size_t n) { mask_workers_ = n; }

 private:
  ExportJob(std::shared_ptr<BridgeSink> bridge, std::shared_ptr<const Session> sess, std::optional<RunFolder> folder,
            ExportOptions options);
  void run_steps();
  // One line per photo file that plainly is no photo (its kind, size and
  // first bytes), before any step writes: the steps export it as it is, and no
  // program reads it. ExportError naming the first photo whose path is not
  // UTF-8 text.
  void name_photo_faults();

  // Whether the session's path still names the folder noted.
  bool session_here() const;
  // Notes each folder outside the session that the image_for of a photo, or
  // the masks step's source, is in, with those photos in log order.
  void note_outside_folders();
  // The first folder outside the session that is no longer the export's
  // (`every_photo`: with each of its photos looked at); none while each is.
  const WatchFolder* outside_lost(bool every_photo) const;

  std::shared_ptr<BridgeSink> bridge_;
  std::shared_ptr<const Session> sess_;
  // The session folder as it was noted, kept open; none when its path named
  // no folder then.
  std::optional<RunFolder> session_;
  // The folders outside the session the export takes photos from, noted as
  // the body begins; written and read on the export thread only.
  std::vector<WatchFolder> outside_;
  const ExportOptions options_;
  std::atomic<bool> cancel_{false};
  std::vector<std::string> report_;
  ImageIndex index_;
  std::map<std::string, fs::path> masks_;
  std::set<fs::path> no_photo_;
  std::size_t mask_workers_ = 0;
};

}  // namespace pivotta
