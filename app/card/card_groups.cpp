#include "app/card/card_groups.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

#include "app/card/photo_time.h"
#include "app/core/paths.h"
#include "capture/capture_engines.h"
#include "capture/text_rules.h"

namespace pivotta {

namespace {

using Components = std::vector<std::string>;

// A path's components, each lower-cased; empty ones (a trailing separator) left out.
Components lower_components(const fs::path& path) {
  Components out;
  for (const fs::path& part : path) {
    std::string text = capture::text::ascii_lower(path_to_utf8(part));
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

bool is_jpeg(const fs::path& file) {
  return capture::is_one_of(JPEG_EXTS_CARD, capture::lower_extension_of(file));
}

// Every entry below `dir`, sorted by lower-cased components (a path that is a
// prefix of another first), ties by the exact text so the order never depends
// on the listing's.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<std::pair<Components, fs::path>> keyed;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return {};
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;  // not a refused folder, which is passed over: what was listed stands
    keyed.emplace_back(lower_components(it->path()), it->path());
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<fs::path> out;
  out.reserve(keyed.size());
  for (auto& [key, path] : keyed) out.push_back(std::move(path));
  return out;
}

// Whether files below `card_dir` lie inside `skip`, compared on the folders'
// full forms, case-insensitively.
class SkipTest {
 public:
  SkipTest(const fs::path& card_dir, const std::optional<fs::path>& skip) {
    if (!skip) return;
    std::error_code ec;
    const fs::path full_skip = fs::weakly_canonical(*skip, ec);
    if (ec) return;
    const fs::path full_card = fs::weakly_canonical(card_dir, ec);
    if (ec) return;
    skip_ = lower_components(full_skip);
    card_ = full_card;
    base_ = card_dir;
  }

  bool inside(const fs::path& file) const {
    if (!skip_) return false;
    const Components folder = lower_components(card_ / file.lexically_relative(base_).parent_path());
    return folder.size() >= skip_->size() && std::equal(skip_->begin(), skip_->end(), folder.begin());
  }

 private:
  std::optional<Components> skip_;
  fs::path card_;
  fs::path base_;
};

// The group's time: the first EXIF time in group order, else what the last
// file gives (its modification time, or nothing). The files read that gave
// an error go to `failed`.
PhotoTime group_time(const std::vector<fs::path>& files, std::vector<CardUnread>& failed) {
  PhotoTime time;
  for (const fs::path& file : files) {
    time = photo_time(file);
    if (time.error) failed.push_back({file, time.error, {}});
    if (time.seconds && time.source == "exif") break;
  }
  return time;
}

// A group left out for want of a time: its files that could not be read,
// each with the others of the group.
void add_unread(std::vector<CardUnread>& unread, std::vector<CardUnread>& failed, const std::vector<fs::path>& files) {
  for (CardUnread& f : failed) {
    std::copy_if(files.begin(), files.end(), std::back_inserter(f.with),
                 [&](const fs::path& p) { return p != f.file; });
    unread.push_back(std::move(f));
  }
}

}  // namespace

void sort_group_files(std::vector<fs::path>& files) {
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const bool ja = is_jpeg(a);
    const bool jb = is_jpeg(b);
    if (ja != jb) return jb;
    return path_to_utf8(a.filename()) < path_to_utf8(b.filename());
  });
}

std::vector<CardGroup> card_groups(const fs::path& card_dir, const std::optional<fs::path>& skip,
                                   std::vector<CardUnread>* unread) {
  if (unread) unread->clear();
  const SkipTest skip_test(card_dir, skip);
  std::map<std::pair<std::string, std::string>, std::size_t> index;
  std::vector<std::vector<fs::path>> members;
  for (const fs::path& entry : sorted_entries(card_dir)) {
    std::error_code ec;
    if (!fs::is_regular_file(entry, ec)) continue;
    const std::string ext = capture::lower_extension_of(entry);
    if (ext.empty() || !capture::is_one_of(capture::IMAGE_EXTS, ext)) continue;
    if (skip_test.inside(entry)) continue;
    const std::string name = path_to_utf8(entry.filename());
    const std::string stem = capture::text::ascii_lower(name.substr(0, name.size() - ext.size()));
    const auto key = std::make_pair(path_to_utf8(entry.parent_path()), stem);
    const auto [at, fresh] = index.try_emplace(key, members.size());
    if (fresh) members.emplace_back();
    members[at->second].push_back(entry);
  }
  std::vector<CardGroup> groups;
  for (auto& files : members) {
    sort_group_files(files);
    std::vector<CardUnread> failed;
    const PhotoTime time = group_time(files, failed);
    if (!time.seconds) {
      if (unread) add_unread(*unread, failed, files);
      continue;
    }
    groups.push_back({*time.seconds, time.source, std::move(files)});
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const CardGroup& a, const CardGroup& b) { return a.t < b.t; });
  return groups;
}

}  // namespace pivotta
