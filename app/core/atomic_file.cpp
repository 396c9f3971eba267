#include "app/core/atomic_file.h"

#include <fmt/format.h>

#include "app/core/paths.h"
#include "app/core/write_seam.h"
#include "daderuvid/pyfmt.h"
#include "platform/file_io.h"

namespace pivotta {

namespace {

std::string code_text(const std::error_code& ec) {
  const bool generic = ec.category() == std::generic_category();
  return fmt::format("[{} {}] {}", generic ? "Errno" : "WinError", ec.value(), ec.message());
}

}  // namespace

OsError os_error(const std::error_code& ec, const fs::path& path) {
  return OsError(fmt::format("{}: {}", code_text(ec), daderuvid::pyfmt::repr(path_to_utf8(path))));
}

OsError os_error(const std::error_code& ec, const fs::path& from, const fs::path& to) {
  return OsError(fmt::format("{}: {} -> {}", code_text(ec), daderuvid::pyfmt::repr(path_to_utf8(from)),
                             daderuvid::pyfmt::repr(path_to_utf8(to))));
}

fs::path tmp_path(const fs::path& path) {
  fs::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

void write_file_atomic(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = tmp_path(path);
  if (const std::error_code ec = platform::write_file_synced(tmp, bytes)) throw os_error(ec, tmp);
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) throw os_error(ec, tmp, path);
  // The new file is whole either way; syncing the folder only makes the rename
  // itself survive a power cut, so its failure is not the write's.
  (void)platform::sync_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
  passed_write(path);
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
  std::error_code ec;
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    const fs::file_time_type written = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(part, written, ec);
  }
  if (!ec) {
    const fs::file_status status = fs::status(from, ec);
    if (!ec) fs::permissions(part, status.permissions(), ec);
  }
  if (!ec) fs::rename(part, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw os_error(ec, from, to);
  }
  passed_write(to);
}

void move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) {
    passed_write(to);
    return;
  }
  if (ec != std::errc::cross_device_link) throw os_error(ec, from, to);
  copy_file_via_part(from, to);
  fs::remove(from, ec);
  if (ec) throw os_error(ec, from);
}

}  // namespace pivotta
