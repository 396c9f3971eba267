#pragma once
// Files written whole or not at all: the bytes go to the name with ".tmp"
// appended, are flushed to the disk, and that file is renamed over the real name
// in one step, so a crash, a kill or a power cut leaves either the old file or the
// new one, never a torn one. Also whole-file reads, and the error texts of file
// failures in the form the log shows ("[Errno 2] No such file or directory: 'x'").
// Any thread; two threads must not write the same path at once. No time is read.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/core/errors.h"

namespace pivotta {

namespace fs = std::filesystem;

// `path` with ".tmp" appended to its full name ("a.json" -> "a.json.tmp").
fs::path tmp_path(const fs::path& path);

// Writes `bytes` to `path` through its ".tmp" file. Creates no folder. On a
// failure the old file at `path` is untouched (a ".tmp" may be left, and the next
// write replaces it) and OsError is raised.
void write_file_atomic(const fs::path& path, std::string_view bytes);

// Copies the bytes of `from` to `to` through `to`'s ".tmp" file; OsError on a failure.
void copy_file_atomic(const fs::path& from, const fs::path& to);

// Copies a photo to `to` through "<to>.part" with its modification time and
// permissions, then renames it into place: nothing is left under `to` unless
// the copy is whole (the ".part" is removed on a failure). OsError on a failure.
void copy_file_via_part(const fs::path& from, const fs::path& to);

// Moves a file: a rename, or across volumes copy_file_via_part and then the
// source removed. OsError on a failure; the source stays unless the copy is whole.
void move_file(const fs::path& from, const fs::path& to);

// The whole file; OsError when it cannot be read.
std::string read_file_bytes(const fs::path& path);

// The failure of one path, or of a rename from one path to another.
OsError os_error(const std::error_code& ec, const fs::path& path);
OsError os_error(const std::error_code& ec, const fs::path& from, const fs::path& to);

}  // namespace pivotta
