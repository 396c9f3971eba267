#include "app/core/run_folder.h"

#include <string>
#include <system_error>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"

namespace pivotta {

namespace fs = std::filesystem;

std::string folder_lost_text(const fs::path& folder) {
  return path_to_utf8(folder) +
         " was moved, renamed or removed while the run wrote into it -- stopped; what was written before "
         "went with it";
}

RunFolder::RunFolder(fs::path path) : path_(std::move(path)) {
  std::error_code ec;
  std::optional<platform::OpenFolder> open = platform::OpenFolder::open(path_, ec);
  if (!open) throw os_error(ec, path_);
  open_ = std::make_shared<const platform::OpenFolder>(std::move(*open));
}

bool RunFolder::here() const { return platform::folder_id(path_) == id(); }

void RunFolder::check() const {
  if (!here()) throw lost();
}

Abort RunFolder::lost() const { return Abort(folder_lost_text(path_)); }

std::string watch_lost_text(const fs::path& folder) {
  return "the watch folder " + path_to_utf8(folder) +
         " was moved, renamed or replaced, or photos the run logged from it are no longer in it -- stopped";
}

// Enough to find them, never a screenful.
std::string some_names(const std::vector<std::string>& names) {
  constexpr std::size_t SHOWN = 6;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < SHOWN; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > SHOWN) out += " and " + std::to_string(names.size() - SHOWN) + " more";
  return out;
}

std::string watch_photos_lost_text(const fs::path& folder, const std::vector<std::string>& names) {
  return "the watch folder " + path_to_utf8(folder) + " no longer holds photos the run logged from it: " +
         some_names(names) + " -- stopped";
}

std::string watch_kept_lost_text(const fs::path& folder, const std::vector<std::string>& names) {
  return "the watch folder " + path_to_utf8(folder) + " no longer holds photos logged before the stop: " +
         some_names(names) + " -- not carried on; put them back into it and resume, or START again";
}

WatchFolder::WatchFolder(fs::path path, std::optional<bool> id_lasts)
    : path_(std::move(path)), id_lasts_(id_lasts) {}

void WatchFolder::note(const fs::path& photo) {
  if (photos_.empty()) {
    try {
      folder_.emplace(path_);
      by_id_ = id_lasts_.value_or(platform::folder_id_lasts(path_));
    } catch (const OsError&) {
      // Not there, or not to be opened, as the photo came: the photos say
      // whether it is still the run's.
      by_id_ = false;
    }
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(photo, ec);
  photos_.push_back({photo, ec ? std::nullopt : std::optional<std::uintmax_t>(size)});
}

void WatchFolder::took(const fs::path& photo) { note(photo); }

void WatchFolder::kept(const std::vector<std::string>& names) {
  for (const std::string& name : names) note(path_ / path_from_utf8(name));
  // Noted now, the folder is the one its path names: only photos can be wanting.
  const std::vector<std::string> gone = missing();
  if (!gone.empty()) throw Abort(watch_kept_lost_text(path_, gone));
}

bool WatchFolder::folder_here() const { return !by_id_ || folder_->here(); }

bool WatchFolder::photo_here(const Photo& photo) const {
  std::error_code ec;
  if (!fs::is_regular_file(photo.path, ec)) return false;
  // Where the numbers say nothing, the same name and size say it is the photo.
  if (by_id_ || !photo.size) return true;
  const std::uintmax_t size = fs::file_size(photo.path, ec);
  return !ec && size == *photo.size;
}

bool WatchFolder::here() const {
  if (photos_.empty()) return true;
  return folder_here() && photo_here(photos_.front()) && photo_here(photos_.back());
}

bool WatchFolder::all_here() const {
  if (photos_.empty()) return true;
  if (!folder_here()) return false;
  for (const Photo& photo : photos_) {
    if (!photo_here(photo)) return false;
  }
  return true;
}

void WatchFolder::check() const {
  if (!here()) throw lost();
}

void WatchFolder::check_all() const {
  if (!all_here()) throw lost();
}

std::vector<std::string> WatchFolder::missing() const {
  std::vector<std::string> gone;
  for (const Photo& photo : photos_) {
    if (!photo_here(photo)) gone.push_back(path_to_utf8(photo.path.filename()));
  }
  return gone;
}

bool WatchFolder::moved() const {
  // Where the numbers say nothing, only a path that names no folder tells it.
  std::error_code ec;
  return !photos_.empty() && (by_id_ ? !folder_->here() : !fs::is_directory(path_, ec));
}

Abort WatchFolder::lost() const {
  // A folder moved, renamed or replaced is said as such: naming every photo
  // in it would send the user after the photos, not after the folder.
  if (moved()) return Abort(watch_lost_text(path_));
  const std::vector<std::string> gone = missing();
  if (gone.empty()) return Abort(watch_lost_text(path_));
  return Abort(watch_photos_lost_text(path_, gone));
}

std::optional<WatchFolder> run_watch_folder(std::string_view kind, const std::string& folder) {
  if (kind != "watch" || folder.empty()) return std::nullopt;
  return WatchFolder(path_from_utf8(folder));
}

}  // namespace pivotta
