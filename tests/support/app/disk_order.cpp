/*
 * Checks that photos are durably on disk before a CSV log names them. step() turns observed disk
 * steps into a table of files with two flags, contents synced and folder entry synced; written()
 * rereads each written log and compares its photo names with that table, collecting what came too
 * early for unsynced(). UnsyncedCamera supplies photos through a plain stream that reports no disk
 * steps, so a sync seen for them comes from the code under test.
 */
#include "tests/support/app/disk_order.h"

#include <algorithm>
#include <fstream>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "capture/errors.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

DiskOrder::DiskOrder() {
  set_disk_observer([this](const DiskStep& s) { step(s); });
  set_write_observer([this](const fs::path& path) { written(path); });
}

// The observers hold this object's address, so they are replaced before its members go away.
DiskOrder::~DiskOrder() {
  set_write_observer({});
  set_disk_observer({});
}

namespace {

// The files beside `photo` of its name but for the last extension, with an
// image extension in any letter case.
std::vector<fs::path> twins_of(const fs::path& photo) {
  const auto shot = [](const fs::path& p) {
    const std::string name = path_to_utf8(p.filename());
    return name.substr(0, name.size() - capture::extension_of(p).size());
  };
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code, an unreadable folder ends the loop instead of throwing, and the twins
  // found so far are returned.
  for (fs::directory_iterator it(photo.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p == photo || !it->is_regular_file(ec) || shot(p) != shot(photo)) continue;
    if (capture::is_one_of(capture::IMAGE_EXTS, capture::lower_extension_of(p))) out.push_back(p);
  }
  return out;
}

}  // namespace

void DiskOrder::step(const DiskStep& s) {
  std::lock_guard lock(mutex_);
  const auto find = [this](const fs::path& p) {
    return std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.path == p; });
  };
  switch (s.kind) {
    case DiskStep::Kind::file_synced: {
      auto it = find(s.path);
      if (it == held_.end()) it = held_.insert(held_.end(), Held{s.path});
      it->bytes = true;
      break;
    }
    case DiskStep::Kind::renamed: {
      // The new name inherits the old one's synced contents but not its folder entry. If a.tmp is
      // synced and renamed to a.jpg, a.jpg has bytes true and entry false until its folder is
      // synced. The flag is read before the erase, which invalidates the iterator.
      const auto from = find(s.from);
      const bool bytes = from != held_.end() && from->bytes;
      if (from != held_.end()) held_.erase(from);
      auto to = find(s.path);
      if (to == held_.end()) to = held_.insert(held_.end(), Held{s.path});
      to->bytes = bytes;
      to->entry = false;
      break;
    }
    case DiskStep::Kind::folder_synced:
      // Covers only files directly in the folder, not those in subfolders.
      for (Held& h : held_) {
        if (h.path.parent_path() == s.path) h.entry = true;
      }
      break;
  }
}

void DiskOrder::written(const fs::path& path) {
  if (path.extension() != ".csv") return;
  std::string text;
  try {
    text = read_file_bytes(path);
  } catch (const std::exception&) {
    return;
  }
  const SessionLog log = session_log(text);
  const auto column = std::find(log.header.begin(), log.header.end(), "photo");
  // A CSV without a photo column is not taken for a log and does not add to log_writes_.
  if (column == log.header.end()) return;
  const std::size_t at = static_cast<std::size_t>(column - log.header.begin());
  std::lock_guard lock(mutex_);
  ++log_writes_;
  for (const CsvRecord& row : log.rows) {
    const std::string name = row.fields[at];
    if (name.empty() || name.ends_with(CARD_SUFFIX)) continue;
    if (std::find(named_.begin(), named_.end(), name) == named_.end()) named_.push_back(name);
    const fs::path file = path_from_utf8(name).filename();
    // Compared by file name alone, whatever folder the log or the table gives. Both flags must be
    // set for the photo to count as synced.
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
      return h.path.filename() == file && h.bytes && h.entry;
    });
    const std::string named = path_to_utf8(path.filename()) + " names " + name;
    std::vector<std::string> lines;
    if (held == held_.end()) {
      lines.push_back(named + " before it is synced");
    } else {
      for (const fs::path& twin : twins_of(held->path)) {
        if (!whole(twin)) lines.push_back(named + " before its twin " + path_to_utf8(twin.filename()) + " is synced");
      }
    }
    // Each write of a log goes through all its rows again, so a complaint already listed is not
    // repeated.
    for (const std::string& line : lines) {
      if (std::find(unsynced_.begin(), unsynced_.end(), line) == unsynced_.end()) unsynced_.push_back(line);
    }
  }
}

// Takes no lock itself: written() calls it with mutex_ held.
bool DiskOrder::whole(const fs::path& file) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.path == file && h.bytes && h.entry; });
}

std::vector<std::string> DiskOrder::unsynced() const {
  std::lock_guard lock(mutex_);
  return unsynced_;
}

std::vector<std::string> DiskOrder::named() const {
  std::lock_guard lock(mutex_);
  return named_;
}

std::size_t DiskOrder::log_writes() const {
  std::lock_guard lock(mutex_);
  return log_writes_;
}

namespace {

void write_plainly(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

UnsyncedCamera::UnsyncedCamera(fs::path source, std::string kind, fs::path watch, std::string twin)
    : bytes_(read_file_bytes(source)), kind_(std::move(kind)), watch_(std::move(watch)), twin_(std::move(twin)) {}

void UnsyncedCamera::write(const fs::path& photo) const {
  // The twin goes first, so it is already there when the photo appears. Its content is a short
  // text, not image data.
  if (!twin_.empty()) write_plainly(fs::path(photo).replace_extension(twin_), "raw " + path_to_utf8(photo.stem()));
  write_plainly(photo, bytes_);
}

fs::path UnsyncedCamera::shoot(const capture::ShootRequest& request) {
  // Kind "watch" makes its photos in collect() and leaves shoot() to the base class; other kinds
  // do the reverse.
  if (kind_ == "watch") return CameraEngine::shoot(request);
  // Checked before anything is written, so a cancelled shot leaves no file.
  if (request.cancelled && request.cancelled()) throw capture::CaptureCancelled("stopped");
  fs::path photo = *request.target;
  // Appends instead of replacing an extension: a target s.01 becomes s.01.jpg and keeps its .01.
  // The target must be set.
  photo += ".jpg";
  write(photo);
  return photo;
}

std::vector<fs::path> UnsyncedCamera::collect(const capture::CollectRequest& request) {
  if (kind_ != "watch") return CameraEngine::collect(request);
  std::vector<fs::path> out;
  for (int i = 0; i < request.count; ++i) {
    // The counter runs on across calls, so a later collect() does not reuse names: from 0, two
    // photos are IMG_1001.JPG and IMG_1002.JPG.
    const fs::path photo = watch_ / ("IMG_" + std::to_string(1000 + ++shots_) + ".JPG");
    write(photo);
    out.push_back(photo);
  }
  return out;
}

}  // namespace pivotta::testing
