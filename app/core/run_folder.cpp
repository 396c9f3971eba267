#include "app/core/run_folder.h"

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

WatchFolder::WatchFolder(fs::path path, std::optional<bool> id_lasts)
    : path_(std::move(path)), id_lasts_(id_lasts) {}

void WatchFolder::took(const fs::path& photo) {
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

Abort WatchFolder::lost() const { return Abort(watch_lost_text(path_)); }

std::optional<WatchFolder> run_watch_folder(std::string_view kind, const std::string& folder) {
  if (kind != "watch" || folder.empty()) return std::nullopt;
  return WatchFolder(path_from_utf8(folder));
}

}  // namespace pivotta
