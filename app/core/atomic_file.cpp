#include "app/core/atomic_file.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "app/core/paths.h"
#include "app/core/write_seam.h"
#include "daderuvid/pyfmt.h"
#include "platform/file_io.h"

namespace pivotta {

std::string os_reason(const std::error_code& ec) {
  const bool generic = ec.category() == std::generic_category();
  return fmt::format("[{} {}] {}", generic ? "Errno" : "WinError", ec.value(), ec.message());
}

OsError os_error(const std::error_code& ec, const fs::path& path) {
  return OsError(fmt::format("{}: {}", os_reason(ec), daderuvid::pyfmt::repr(path_to_utf8(path))));
}

OsError os_error(const std::error_code& ec, const fs::path& from, const fs::path& to) {
  return OsError(fmt::format("{}: {} -> {}", os_reason(ec), daderuvid::pyfmt::repr(path_to_utf8(from)),
                             daderuvid::pyfmt::repr(path_to_utf8(to))));
}

fs::path tmp_path(const fs::path& path) {
  fs::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

namespace {

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

void renamed(const fs::path& from, const fs::path& to) {
  passed_disk_step({DiskStep::Kind::renamed, to, from});
}

// Flushes the folder of `path`; its failure is not the write's (the file is
// whole either way; only the rename may not survive a power cut).
void sync_folder_of(const fs::path& path) {
  const fs::path folder = folder_of(path);
  if (!platform::sync_folder(folder)) passed_disk_step({DiskStep::Kind::folder_synced, folder, {}});
}

// The disk (or the user's quota on it) has no room left.
bool no_room(const std::error_code& ec) {
#if defined(_WIN32)
  return ec.value() == 112 || ec.value() == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
  return ec == std::errc::no_space_on_device || ec.value() == EDQUOT;
#endif
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Whether the failure to open `path` for writing was the platform's refusal to
// follow a symbolic link there (ELOOP from O_NOFOLLOW). A loop of links among
// the path's folders gives the same code, and is left to the system's words.
bool refused_link(const std::error_code& ec, const fs::path& path) {
  if (ec != std::errc::too_many_symbolic_link_levels) return false;
  std::error_code ignored;
  return fs::is_symlink(fs::symlink_status(path, ignored));
}

// The system's "Too many levels of symbolic links" tells the user neither what
// is wrong nor what to do. The link is not the writer's to remove (the user
// or another program put it there): it is named, and left.
OsError link_refused(const fs::path& path) {
  return OsError(fmt::format("{} is a symbolic link, which is not followed: nothing was written through it. "
                             "Remove it, then try again.",
                             daderuvid::pyfmt::repr(path_to_utf8(path))));
}

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = tmp_path(path);
  if (const std::error_code ec = platform::write_file_synced(tmp, bytes)) {
    if (refused_link(ec, tmp)) throw link_refused(tmp);
    // A part-written ".tmp" (a full disk leaves one of 0 bytes) is nobody's.
    remove_quietly(tmp);
    throw os_error(ec, tmp);
  }
  passed_disk_step({DiskStep::Kind::file_synced, tmp, {}});
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    remove_quietly(tmp);
    throw os_error(ec, tmp, path);
  }
  renamed(tmp, path);
  sync_folder_of(path);
  passed_write(path);
}

void sync_written_file(const fs::path& path) { sync_written_files({path}); }

void sync_written_files(const std::vector<fs::path>& paths) {
  // One file of each folder, whose folder is flushed once all bytes are.
  std::vector<fs::path> one_each;
  for (const fs::path& path : paths) {
    if (const std::error_code ec = platform::sync_file(path)) throw os_error(ec, path);
    passed_disk_step({DiskStep::Kind::file_synced, path, {}});
    const auto same_folder = [&path](const fs::path& p) { return folder_of(p) == folder_of(path); };
    if (std::none_of(one_each.begin(), one_each.end(), same_folder)) one_each.push_back(path);
  }
  for (const fs::path& path : one_each) sync_folder_of(path);
}

std::string read_file_bytes(const fs::path& path) {
  std::string bytes;
  if (const std::error_code ec = platform::read_file(path, bytes)) throw os_error(ec, path);
  return bytes;
}

void copy_file_atomic(const fs::path& from, const fs::path& to) { write_file_atomic(to, read_file_bytes(from)); }

void copy_file_via_part(const fs::path& from, const fs::path& to) {
  fs::path part = to;
  part += ".part";
  // The system's own reason, on the file it concerns: a full disk is said as
  // such of the target, not as an input/output error that blames the source.
  const auto fail = [&part](const std::error_code& ec, const fs::path& which) {
    remove_quietly(part);
    throw os_error(ec, which);
  };
  platform::CopyStep step = platform::CopyStep::open_source;
  if (const std::error_code ec = platform::copy_file_bytes(from, part, step)) {
    using platform::CopyStep;
    // A file that could not be opened was not made by this copy: what stands
    // at the ".part"'s name (a folder, a link, say) is not its to remove, and
    // is named; a disk with no room for the new file is said of the photo, as
    // when it fills while the bytes are written.
    if (step == CopyStep::open_source) throw os_error(ec, from);
    if (step == CopyStep::open_target) {
      if (refused_link(ec, part)) throw link_refused(part);
      throw os_error(ec, no_room(ec) ? to : part);
    }
    fail(ec, step == CopyStep::read ? from : to);
  }
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(from, ec);
  if (!ec) fs::last_write_time(part, written, ec);
  if (!ec) {
    const fs::file_status status = fs::status(from, ec);
    if (!ec) fs::permissions(part, status.permissions(), ec);
  }
  if (ec) fail(ec, to);
  if (const std::error_code sync = platform::sync_file(part)) fail(sync, to);
  passed_disk_step({DiskStep::Kind::file_synced, part, {}});
  fs::rename(part, to, ec);
  if (ec) {
    remove_quietly(part);
    throw os_error(ec, part, to);
  }
  renamed(part, to);
  sync_folder_of(to);
  passed_write(to);
}

void move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) {
    renamed(from, to);
    passed_write(to);
    return;
  }
  if (ec != std::errc::cross_device_link) throw os_error(ec, from, to);
  copy_file_via_part(from, to);
  fs::remove(from, ec);
  if (ec) throw os_error(ec, from);
}

}  // namespace pivotta
