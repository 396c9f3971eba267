// The engine hints, the file-system probe, the folder watcher and the wait for
// photos.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace capture {

namespace fs = std::filesystem;

std::optional<std::string_view> brand_hint(std::string_view kind) {
  for (const BrandHint& h : BRAND_HINT) {
    if (h.kind == kind) return h.hint;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- file probe

namespace {

// The regular files of `folder`, then those of its sub-folders in the same
// order. The watched folder's own listing failing throws; a sub-folder that
// cannot be listed is passed over.
void list_into(const fs::path& folder, bool recursive, bool top, std::vector<fs::path>& out) {
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::directory_iterator it = top ? fs::directory_iterator(folder) : fs::directory_iterator(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end;) {
    const fs::directory_entry& entry = *it;
    std::error_code test;
    if (entry.is_regular_file(test) && !test) {
      out.push_back(entry.path());
    } else if (recursive) {
      std::error_code dir_test, link_test;
      if (entry.is_directory(dir_test) && !dir_test && !entry.is_symlink(link_test) && !link_test) {
        folders.push_back(entry.path());
      }
    }
    if (top) {
      ++it;
    } else {
      it.increment(ec);
      if (ec) break;
    }
  }
  for (const fs::path& sub : folders) list_into(sub, recursive, false, out);
}

}  // namespace

std::vector<fs::path> FileProbe::list(const fs::path& folder, bool recursive) const {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> out;
  list_into(folder, recursive, true, out);
  return out;
}

std::optional<std::uintmax_t> FileProbe::size(const fs::path& file) const {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return n;
}

double FileProbe::mtime(const fs::path& file) const {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(file, ec);
  if (ec) return 0.0;
  const auto since_epoch = std::chrono::file_clock::to_sys(t).time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

bool FileProbe::read_byte(const fs::path& file) const {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.get();  // the end of an emptied file is no failure
  return !in.bad();
}

FileProbeRef default_file_probe() {
  static const FileProbeRef probe = std::make_shared<const FileProbe>();
  return probe;
}

// ---------------------------------------------------------------- watcher

FolderWatcher::FolderWatcher(fs::path folder) : FolderWatcher(std::move(folder), Options{}) {}

FolderWatcher::FolderWatcher(fs::path folder, Options options)
    : folder_(std::move(folder)),
      recursive_(options.recursive),
      settle_(options.settle),
      probe_(options.probe ? std::move(options.probe) : default_file_probe()),
      clock_(clock_or_real(std::move(options.clock))) {
  for (const std::string& ext : options.exts) exts_.push_back(text::ascii_lower(ext));
  rebase();
}

std::vector<fs::path> FolderWatcher::list() const {
  std::vector<fs::path> files;
  for (fs::path& file : probe_->list(folder_, recursive_)) {
    const std::string ext = lower_extension_of(file);
    if (!ext.empty() && std::find(exts_.begin(), exts_.end(), ext) != exts_.end())
      files.push_back(std::move(file));
  }
  return files;
}

void FolderWatcher::rebase() {
  std::set<std::string> seen;
  for (const fs::path& file : list()) seen.insert(text::path_text(file));
  seen_ = std::move(seen);
  pending_.clear();
}

std::string FolderWatcher::stem(const fs::path& path) {
  std::string key = text::path_text(path);
  key.resize(key.size() - extension_of(path).size());
  return text::ascii_lower(key);
}

std::vector<fs::path> FolderWatcher::poll() {
  const double now = clock_->now();
  std::vector<fs::path> result;
  std::set<std::string> result_shots;
  for (const fs::path& file : list()) {
    const std::string key = text::path_text(file);
    if (seen_.contains(key)) continue;
    const std::string shot = stem(file);
    if (std::find(shots_.begin(), shots_.end(), shot) != shots_.end()) {
      // Another file of a shot already reported (the JPEG beside its RAW).
      seen_.insert(key);
      pending_.erase(key);
      continue;
    }
    const std::optional<std::uintmax_t> size = probe_->size(file);
    if (!size) continue;
    const auto record = pending_.find(key);
    if (record == pending_.end() || record->second.size != *size || *size == 0) {
      pending_[key] = {*size, now};
      continue;
    }
    if (now - record->second.since < settle_) continue;
    // Still held open by its writer: tried again at the next poll, without a new wait.
    if (!probe_->read_byte(file)) continue;
    seen_.insert(key);
    pending_.erase(record);
    if (!result_shots.insert(shot).second) continue;  // its shot is already in this poll's result
    result.push_back(file);
  }

  std::vector<std::pair<double, fs::path>> timed;
  timed.reserve(result.size());
  for (fs::path& file : result) {
    const double t = probe_->mtime(file);
    timed.emplace_back(t, std::move(file));
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  result.clear();
  for (auto& [t, file] : timed) {
    shots_.push_back(stem(file));
    result.push_back(std::move(file));
  }
  while (shots_.size() > SHOTS_KEPT) shots_.pop_front();
  return result;
}

// ---------------------------------------------------------------- waiting

std::vector<fs::path> wait_for_photos(FolderWatcher& watcher, int count, double timeout,
                                      const Cancelled& cancelled, double poll) {
  const Clock& clock = watcher.clock();
  std::vector<fs::path> got;
  const double start = clock.now();
  while (static_cast<std::ptrdiff_t>(got.size()) < count) {
    if (cancelled && cancelled()) throw CaptureCancelled("stopped");
    for (fs::path& file : watcher.poll()) got.push_back(std::move(file));
    if (static_cast<std::ptrdiff_t>(got.size()) >= count) break;
    if (timeout != 0.0 && clock.now() - start > timeout) {
      throw CaptureTimeout(std::to_string(got.size()) + " of " + std::to_string(count) +
                           " photo(s) arrived in " + daderuvid::pyfmt::fixed(timeout, 0) + " s");
    }
    clock.sleep(poll);
  }
  if (count <= 0) return {};
  got.resize(static_cast<std::size_t>(count));
  return got;
}

}  // namespace capture
