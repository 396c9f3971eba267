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
#include <vector>

#include "app/core/errors.h"

namespace pivotta {

namespace fs = std::filesystem;

// `path` with ".tmp" appended to its full name ("a.json" -> "a.json.tmp").
fs::path tmp_path(const fs::path& path);

// Writes `bytes` to `path` through its ".tmp" file. Creates no folder. On a
// failure the old file at `path` is untouched, the ".tmp" is removed (a kill
// can still leave one; the next write replaces it) and OsError is raised. A
// symbolic link at the ".tmp" is not followed, nor removed: nothing is written
// through it, and the OsError names it as a link for the user to remove
// ("'<path>.tmp' is a symbolic link, which is not followed: ...").
void write_file_atomic(const fs::path& path, std::string_view bytes);

// Copies the bytes of `from` to `to` through `to`'s ".tmp" file; OsError on a failure.
void copy_file_atomic(const fs::path& from, const fs::path& to);

// Copies a photo to `to` through "<to>.part" with its modification time and
// permissions, flushes it to the disk, renames it into place and flushes the
// folder: nothing is left under `to` unless the copy is whole, and once the
// call returns it stays whole through a power cut (a ".part" the copy made is
// removed on a failure). OsError on a failure, naming the file that failed
// with the system's reason: a full disk is "No space left on device" with the
// target; a ".part" that cannot be opened for what stands at its name (a
// folder there, say) names the ".part", which is left as it is. A symbolic
// link there is left too, and not followed: nothing is written through it,
// and the OsError names the ".part" as a link to remove, as write_file_atomic's.
void copy_file_via_part(const fs::path& from, const fs::path& to);

// Moves a file: a rename, or across volumes copy_file_via_part (on the disk
// before anything else happens) and then the source removed. OsError on a
// failure; the source stays unless the copy is whole. A rename flushes
// nothing: a caller that logs the file syncs it (sync_written_file).
void move_file(const fs::path& from, const fs::path& to);

// Makes a file that is in place already, whoever wrote it (this program, a
// camera's server, another program in a watch folder), last through a power
// cut: its bytes, then the entries of its folder, flushed to the disk. A row
// that names the file comes after. OsError when the file cannot be flushed; a
// folder that cannot be flushed is no failure (the file's bytes are safe, only
// a rename into it may be undone).
void sync_written_file(const fs::path& path);

// sync_written_file for files that a row names together (a photo and its
// twins): the bytes of each in order, then each of their folders once, so no
// folder is flushed before every file in it is. OsError at the first file
// that cannot be flushed.
void sync_written_files(const std::vector<fs::path>& paths);

// The whole file; OsError when it cannot be read.
std::string read_file_bytes(const fs::path& path);

// The failure of one path, or of a rename from one path to another.
OsError os_error(const std::error_code& ec, const fs::path& path);
// The system's reason alone, as os_error gives it before the path: "[Errno 13]
// Permission denied".
std::string os_reason(const std::error_code& ec);
OsError os_error(const std::error_code& ec, const fs::path& from, const fs::path& to);

}  // namespace pivotta
