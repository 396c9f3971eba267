/*
 * Runs one export from its first check to its single closing message. run() wraps run_steps(),
 * which indexes the developed images, picks the steps from a fixed table, notes the folders
 * outside the session, looks for faulty photos and then calls each chosen step with the job
 * itself. The steps share the job's index, masks and report, and stop through check(), which
 * throws ExportError on a cancel or a lost folder. run() turns whatever was thrown into one error
 * text, preferring a lost folder as the cause. Index, noted folders and photo faults must be ready
 * in that order before a step runs.
 */
#include "app/exports/export_job.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/helpers.h"
#include "app/core/paths.h"
#include "app/core/worker_set.h"
#include "app/exports/colmap_export.h"
#include "app/exports/colmap_ids.h"
#include "app/exports/masks.h"
#include "app/exports/metashape_export.h"
#include "app/exports/rc_export.h"
#include "app/exports/spin_viewer.h"
#include "app/imageio/photo_file.h"
#include "daderuvid/logging.h"

namespace pivotta {

namespace {

// The array order is the running order; masks come first so that later steps find this export's
// masks through mask_for. Each key must also be known to chosen(), or its step is skipped without
// a word. The lambda is there because do_masks is a member, while the table holds plain function
// pointers.
const std::array<ExportStep, 5> STEPS{{
    {"masks", [](ExportJob& job) { job.do_masks(); }},
    {"rc", do_rc},
    {"ms", do_ms},
    {"colmap", do_colmap},
    {"viewer", do_viewer},
}};

// Whether `folder` is the session folder `session` or lies below it, as their
// texts say: the reader joins the session's own photos to its path.
bool within(const fs::path& folder, const fs::path& session) {
  // Works on the path texts alone and resolves no links. Below /a/s, the folder /a/s/x gives "x"
  // and /a/s itself gives ".", both inside; /a/t gives "../t", outside. An empty result means no
  // relative path exists, for example between an absolute and a relative one, and counts as
  // outside.
  const fs::path rel = folder.lexically_relative(session);
  return !rel.empty() && *rel.begin() != "..";
}

// A key without a line here yields false, so a new step needs an entry both in STEPS and here.
bool chosen(const ExportOptions& o, std::string_view key) {
  if (key == "masks") return o.masks;
  if (key == "rc") return o.rc;
  if (key == "ms") return o.ms;
  if (key == "colmap") return o.colmap;
  if (key == "viewer") return o.viewer;
  return false;
}

}  // namespace

std::span<const ExportStep> export_steps() { return STEPS; }

// Only puts paths together and touches no disk. The conditions have to follow what the steps
// create, so a step that gains a folder needs a line here too.
std::vector<fs::path> export_folders_below(const fs::path& session, const ExportOptions& options) {
  const auto in = [](const fs::path& folder, std::string_view name) { return folder / path_from_utf8(std::string(name)); };
  std::vector<fs::path> out;
  if (options.masks) out.push_back(in(session, MASKS_FOLDER));
  if (options.ms) {
    const fs::path ms = in(session, METASHAPE_FOLDER);
    out.insert(out.end(), {ms, in(ms, METASHAPE_MASKS_FOLDER)});
  }
  if (options.colmap) {
    const fs::path colmap = in(session, COLMAP_FOLDER);
    out.push_back(colmap);
    if (options.images.empty()) out.push_back(in(colmap, COLMAP_IMAGES_FOLDER));
    out.push_back(in(colmap, COLMAP_MASKS_FOLDER));
    // The same test as focal35(): known poses need both lens numbers above 0.
    if (options.focal > 0 && options.sensor > 0) out.push_back(in(colmap, COLMAP_KNOWN_FOLDER));
  }
  return out;
}

std::string export_folder_lost_text(const fs::path& session) {
  return path_to_utf8(session) +
         " was moved, renamed or removed while the export wrote into it; what it wrote before went with it.";
}

std::string export_photos_lost_text(const fs::path& folder) {
  return path_to_utf8(folder) +
         " was moved, renamed, removed or replaced while the export read photos from it or wrote beside them, or "
         "photos the export took from it are gone; put them back and export again.";
}

std::string export_photos_gone_text(const fs::path& folder, const std::vector<std::string>& names) {
  return path_to_utf8(folder) + " no longer holds photos the export took from it: " + some_names(names) +
         "; put them back and export again.";
}

namespace {

// What ends an export whose folder of photos `lost` is no longer its own: the
// photos gone named while the folder itself is still the one noted, as a watch
// run names them.
std::string outside_lost_text(const WatchFolder& lost) {
  // The missing names are asked for only while the folder is still the one noted; in a folder that
  // was moved or replaced they would say nothing about the cause.
  const std::vector<std::string> gone = lost.moved() ? std::vector<std::string>{} : lost.missing();
  return gone.empty() ? export_photos_lost_text(lost.path()) : export_photos_gone_text(lost.path(), gone);
}

}  // namespace

ExportJob::ExportJob(std::shared_ptr<BridgeSink> bridge, std::shared_ptr<const Session> sess,
                     std::optional<RunFolder> folder, ExportOptions options)
    : bridge_(std::move(bridge)), sess_(std::move(sess)), session_(std::move(folder)), options_(std::move(options)) {}

std::shared_ptr<ExportJob> ExportJob::create(std::shared_ptr<BridgeSink> bridge, std::shared_ptr<const Session> sess,
                                             ExportOptions options) {
  std::optional<RunFolder> folder;
  // A folder that cannot be opened is no error yet: the job is made with none, session_here() is
  // then false, and the first check() ends the export through the usual report.
  try {
    folder.emplace(sess->folder);
  } catch (const OsError&) {
    // Gone already: the first check says so.
  }
  return create(std::move(bridge), std::move(sess), std::move(folder), std::move(options));
}

std::shared_ptr<ExportJob> ExportJob::create(std::shared_ptr<BridgeSink> bridge, std::shared_ptr<const Session> sess,
                                             std::optional<RunFolder> folder, ExportOptions options) {
  // The constructor is private, so std::make_shared cannot reach it. The shared_ptr made here is
  // what lets start() call shared_from_this().
  return std::shared_ptr<ExportJob>(
      new ExportJob(std::move(bridge), std::move(sess), std::move(folder), std::move(options)));
}

void ExportJob::start(WorkerSet& workers) {
  // The captured self keeps the job alive until the body returns, even when the caller has dropped
  // its pointer.
  workers.start("export", [self = shared_from_this()] { self->run(); });
}

void ExportJob::cancel() { cancel_.store(true); }

bool ExportJob::cancelled() const { return cancel_.load(); }

bool ExportJob::session_here() const { return session_ && session_->here(); }

// Needs index_ filled first, since image_for picks the developed image through it. Photos inside
// the session are left out, as session_here() covers their folder.
void ExportJob::note_outside_folders() {
  outside_.clear();
  std::vector<fs::path> files;
  for (const PhotoRecord& row : sess_->photos) {
    if (std::optional<fs::path> image = image_for(row, index_)) files.push_back(std::move(*image));
  }
  // The masks are made from the photos as shot (or their backlit twins), even
  // with developed images.
  if (options_.masks) {
    for (const auto& [stem, source] : mask_sources(*sess_)) files.push_back(source);
  }
  std::set<fs::path> seen;
  for (const fs::path& file : files) {
    // Two rows can lead to one file, and a mask source is often the exported photo as well; each
    // file is taken once.
    if (!seen.insert(file).second) continue;
    const fs::path folder = file.parent_path();
    if (within(folder, sess_->folder)) continue;
    // A linear search keeps outside_ in the order the folders were first met, which is also the
    // order outside_lost() reports them in.
    auto it = std::find_if(outside_.begin(), outside_.end(), [&](const WatchFolder& w) { return w.path() == folder; });
    if (it == outside_.end()) it = outside_.insert(outside_.end(), WatchFolder(folder));
    it->took(file);
  }
}

// The pointer goes into outside_, so it holds only until note_outside_folders() runs again.
const WatchFolder* ExportJob::outside_lost(bool every_photo) const {
  for (const WatchFolder& folder : outside_) {
    if (!(every_photo ? folder.all_here() : folder.here())) return &folder;
  }
  return nullptr;
}

// The cancel is asked first, so a user who stopped the export reads EXPORT_STOPPED even when a
// folder is gone too.
void ExportJob::check() const {
  if (cancelled()) throw ExportError(std::string(EXPORT_STOPPED));
  if (!session_here()) throw ExportError(export_folder_lost_text(sess_->folder));
  if (const WatchFolder* lost = outside_lost(false)) throw ExportError(outside_lost_text(*lost));
}

fs::path ExportJob::folder_below(std::initializer_list<std::string_view> names) const {
  fs::path folder = sess_->folder;
  for (const std::string_view name : names) {
    check();
    folder /= path_from_utf8(std::string(name));
    std::error_code ec;
    // create_directory makes one level and fails when the parent is missing, so a session moved
    // just after check() is not made anew as create_directories would do. A folder that already
    // exists sets no error.
    fs::create_directory(folder, ec);
    if (ec) throw os_error(ec, folder);
  }
  return folder;
}

void ExportJob::say(std::string line) { report_.push_back(std::move(line)); }

void ExportJob::progress(std::int64_t done, std::int64_t total, const std::string& text) const {
  bridge_->export_progress(done, total, text);
}

std::optional<double> ExportJob::focal35() const {
  // Scales to a 36 mm wide frame: 50 mm on a 24 mm sensor gives 50 * 36 / 24 = 75.
  if (options_.focal > 0 && options_.sensor > 0) return options_.focal * 36.0 / options_.sensor;
  return std::nullopt;
}

std::optional<fs::path> ExportJob::mask_for(const std::string& stem) const {
  // This export's own mask wins over a file of the same stem left in the masks folder.
  if (const auto it = masks_.find(stem); it != masks_.end()) return it->second;
  const fs::path left = sess_->folder / MASKS_FOLDER / path_from_utf8(stem + ".png");
  std::error_code ec;
  if (fs::exists(left, ec)) return left;
  return std::nullopt;
}

// An unreadable mask file counts as no mask, like one that does not decode, so a bad mask alone
// does not end the export.
std::optional<std::string> ExportJob::mask_bytes_sized(const std::string& stem, const fs::path& image) const {
  const std::optional<fs::path> file = mask_for(stem);
  if (!file || !masks_available()) return std::nullopt;
  std::string bytes;
  try {
    bytes = read_file_bytes(*file);
  } catch (const OsError&) {
    return std::nullopt;
  }
  const std::optional<Mask> mask = decode_mask(bytes);
  if (!mask) return std::nullopt;
  return mask_png(*mask, image_size(image));
}

void ExportJob::run_steps() {
  const std::string& images = options_.images;
  if (!images.empty()) index_ = image_index(path_from_utf8(images));
  std::error_code ec;
  // Tested before the empty index, so a missing folder gets its own message instead of "has no
  // photos in it".
  if (!images.empty() && !fs::is_directory(path_from_utf8(images), ec)) {
    throw ExportError("The images folder " + images +
                      " does not exist. Leave the field empty to use the photos as shot.");
  }
  if (!images.empty() && index_.empty()) {
    throw ExportError("The images folder " + images +
                      " has no photos in it. Leave the field empty to use the photos as shot.");
  }
  std::vector<const ExportStep*> steps;
  for (const ExportStep& step : STEPS) {
    if (chosen(options_, step.key)) steps.push_back(&step);
  }
  if (steps.empty()) throw ExportError(std::string(NOTHING_CHOSEN));
  masks_.clear();
  // Has to come before name_photo_faults(), which opens the photos and calls check(): from here on
  // check() also covers the outside folders.
  note_outside_folders();
  name_photo_faults();
  const auto total = static_cast<std::int64_t>(steps.size());
  // Progress counts finished steps and is sent before each one starts. With masks and colmap
  // chosen it is (0, 2, "masks"), (1, 2, "colmap") and, after the last look below, (2, 2, "").
  for (std::int64_t i = 0; i < total; ++i) {
    check();
    progress(i, total, std::string(steps[static_cast<std::size_t>(i)]->key));
    steps[static_cast<std::size_t>(i)]->body(*this);
  }
  // What the steps wrote is where the report says, beside every photo it
  // names.
  check();
  // check() asks the quicker here(); this closing look asks all_here(), so a photo lost from the
  // middle of a folder is still noticed before success is reported.
  if (const WatchFolder* lost = outside_lost(true)) throw ExportError(outside_lost_text(*lost));
  progress(total, total, "");
}

void ExportJob::name_photo_faults() {
  no_photo_.clear();
  for (const PhotoRecord& row : sess_->photos) {
    check();
    const std::optional<fs::path> image = image_for(row, index_);
    if (!image) continue;
    // A path that is not UTF-8 text can go into no project file (nor be handed
    // to Qt for the image's size): refused before any step writes.
    if (!path_is_utf8(*image)) {
      throw ExportError("Nothing was exported: the path of the photo " + path_shown(*image) +
                        " is not UTF-8 text, which the export files cannot hold. Rename its folder and export again.");
    }
    // A file already found faulty is not named again when another row leads to it.
    if (no_photo_.contains(*image)) continue;
    std::optional<std::string> fault;
    try {
      fault = imageio::photo_file_fault(*image, imageio::PhotoLook::head);
    } catch (const imageio::PhotoReadError& e) {
      // One photo the disk cannot give back does not end the export: it is
      // said as every other photo no program will read, with the system's reason.
      fault = "cannot be read (" + os_reason(e.code()) + ")";
    }
    if (fault) {
      // The set is what named_as_no_photo() answers from, so steps can tell which files were
      // already reported.
      no_photo_.insert(*image);
      say(path_to_utf8(image->filename()) + " " + *fault + ": no photogrammetry program can read it.");
    }
  }
}

void ExportJob::run() {
  std::string error;
  try {
    run_steps();
  } catch (const ExportError& e) {
    error = e.what();
  } catch (...) {
    error = describe_error(std::current_exception());
  }
  // A step that failed because its session or a folder of its photos moved (a
  // file that could not be written or read there) ends with the cause, not
  // with what it ran into.
  if (!error.empty() && error != EXPORT_STOPPED) {
    if (!session_here()) {
      error = export_folder_lost_text(sess_->folder);
    } else if (const WatchFolder* lost = outside_lost(true)) {
      error = outside_lost_text(*lost);
    }
  }
  try {
    // The report goes out with a failed export too, so lines said before the failure still reach
    // the user; an empty error text is what marks success.
    Json report = Json::array();
    for (const std::string& line : report_) report.push_back(line);
    bridge_->export_done(error, report);
  } catch (...) {
    // Nothing leaves the body; the window never hears of this export's end.
    daderuvid::DaderuvidLog::error([] { return std::string("export: the end could not be reported"); });
  }
}

}  // namespace pivotta
