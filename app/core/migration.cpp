#include "app/core/migration.h"

#include <system_error>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/identity.h"

namespace pivotta {

namespace {

bool exists_at_all(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A status the system cannot report counts as taken: never copy over it.
  return ec ? status.type() != fs::file_type::not_found : fs::exists(status);
}

bool is_txt(const fs::path& path) { return path.extension() == ".txt"; }

// One old log file into the log folder. A same-day file there is rewritten (via
// its ".tmp") with the old lines first; otherwise the file is renamed, or copied
// and removed across volumes. OsError on a failure, with nothing lost.
void move_one_log(const fs::path& old_file, const fs::path& destination) {
  std::error_code ec;
  if (exists_at_all(destination)) {
    write_file_atomic(destination, read_file_bytes(old_file) + read_file_bytes(destination));
  } else {
    fs::rename(old_file, destination, ec);
    if (!ec) return;
    if (ec != std::errc::cross_device_link) throw os_error(ec, old_file, destination);
    copy_file_atomic(old_file, destination);
  }
  fs::remove(old_file, ec);
  if (ec) throw os_error(ec, old_file);
}

// Copies each pair's former file whose current file is missing; the names copied.
std::vector<std::string> copy_missing(const std::vector<LegacyFile>& pairs) {
  std::vector<std::string> copied;
  for (const LegacyFile& pair : pairs) {
    std::error_code ec;
    if (!fs::is_regular_file(pair.former, ec) || exists_at_all(pair.current)) continue;
    try {
      fs::create_directories(pair.current.parent_path(), ec);
      if (ec) continue;
      copy_file_atomic(pair.former, pair.current);
      copied.push_back(path_to_utf8(pair.former.filename()));
    } catch (const OsError&) {
      // Left for the next start; the current file was never created.
    }
  }
  return copied;
}

}  // namespace

std::vector<std::string> carry_over_old_place(const Paths& paths) { return copy_missing(paths.moved_files); }

std::vector<std::string> migrate_legacy_files(const Paths& paths) { return copy_missing(paths.legacy_files); }

int move_old_logs(const Paths& paths) {
  int count = 0;
  std::error_code ec;
  if (!fs::is_directory(paths.old_log_dir, ec)) return 0;
  if (fs::exists(paths.log_dir, ec) && fs::equivalent(paths.old_log_dir, paths.log_dir, ec)) return 0;
  if (ec) return 0;
  try {
    fs::create_directories(paths.log_dir, ec);
    if (ec) return 0;
    std::vector<fs::path> logs;
    for (const fs::directory_entry& item : fs::directory_iterator(paths.old_log_dir)) {
      if (is_txt(item.path())) logs.push_back(item.path());
    }
    for (const fs::path& old_file : logs) {
      move_one_log(old_file, paths.log_dir / old_file.filename());
      ++count;
    }
    if (fs::is_empty(paths.old_log_dir)) fs::remove(paths.old_log_dir);
  } catch (const std::exception&) {
    // The count so far stands; what is left waits for the next start.
  }
  return count;
}

std::string logs_moved_notice(int count) {
  return fmt::format(
      "Log files are now kept in Documents > Kelvane > pivotta_logs ({} earlier file(s) moved there). "
      "Help > Open Log Folder opens it.",
      count);
}

std::string settings_moved_notice(const Paths& paths) {
  return fmt::format("Settings and the unit store are now kept in {} (copied from {}, which is no longer used).",
                     path_to_utf8(paths.settings_dir), path_to_utf8(paths.old_settings_dir));
}

std::string welcome_notice() {
  return fmt::format(
      "Welcome to {} (formerly Gyrelle): your settings, Precision Tuning results, tilt limits, unit names "
      "and keys were carried over.",
      TOOL_NAME);
}

UserFiles open_user_files(const Paths& paths) {
  // The old place's current files first: they are newer than any former-name file there.
  const std::vector<std::string> carried = carry_over_old_place(paths);
  const std::vector<std::string> copied = migrate_legacy_files(paths);
  const int moved = move_old_logs(paths);
  UserFiles files{load_prefs(paths.prefs_file), load_unit_store(paths.units_file), {}};
  if (!carried.empty()) files.notices.push_back(settings_moved_notice(paths));
  if (moved > 0) files.notices.push_back(logs_moved_notice(moved));
  if (!copied.empty()) files.notices.push_back(welcome_notice());
  return files;
}

}  // namespace pivotta
