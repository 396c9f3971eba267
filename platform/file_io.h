#pragma once
// Reading a file whole; writing a file so that it is on the disk, not only in the
// system's cache, when the call returns; and making a rename inside a folder
// durable. The atomic file writes of the application (settings, unit store,
// session records, logs it merges) are built from these and a rename. The
// whole-file write and the copy make their file at the name given, never
// through a symbolic link standing there. Failures come back as the system's
// error codes. Any thread; no time is read.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Reads every byte of the file at `path` into `out` (replacing what it held),
// or its first `limit` bytes (all of a shorter file). The first failure to
// open or read is returned, `out` then holding the bytes read before it.
std::error_code read_file(const std::filesystem::path& path, std::string& out,
                          std::size_t limit = std::numeric_limits<std::size_t>::max());

// Creates or truncates `path`, writes every byte of `bytes`, flushes the data to
// the disk and closes the file. The first failure is returned (and the file may
// then hold part of the bytes); an empty code means every step worked. A
// symbolic link at `path` is not followed (POSIX; the Windows body still
// follows one): the open fails with the system's "too many levels of symbolic
// links" and nothing is written, neither there nor where the link points.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Flushes the bytes of the file at `path` (written by anyone: this program,
// a camera's server, another program) to the disk. A file system that cannot
// flush a file (a refusal of the call itself, as some network shares give) is
// no failure: nothing more can be done there.
std::error_code sync_file(const std::filesystem::path& path);

// Where a copy failed: opening its source, opening (making or truncating) its
// target, reading the source or writing the target. Only a copy that failed
// reading or writing had opened the target.
enum class CopyStep { open_source, open_target, read, write };

// Creates or truncates `to` and writes every byte of `from` into it, piece by
// piece, without flushing it to the disk. A write the disk has no room for
// fails with the system's own code (no space left), never as a short read or
// an input/output error; `step` tells where it failed. The target may then
// hold part of the bytes; one that failed to open was not touched. A symbolic
// link at `to` is not followed, as in write_file_synced: opening the target
// fails and nothing is written through it.
std::error_code copy_file_bytes(const std::filesystem::path& from, const std::filesystem::path& to, CopyStep& step);

// Flushes `folder`'s own entry list, so that a rename or a new file inside it
// survives a power cut. Windows commits renames with the file system's journal and
// needs nothing here; there the call does nothing and reports success.
std::error_code sync_folder(const std::filesystem::path& folder);

// A file read from its start, one piece at a time, so that a read error is
// told with the system's own code (a stream hides it). One thread uses one
// file; closed when it goes.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens `path` for reading, closing a file held before.
  std::error_code open(const std::filesystem::path& path);
  // Reads up to `want` bytes into `into`, as many as the file still holds:
  // `got` is less than `want` only at the file's end. The first failure is
  // returned, `got` then counting the bytes read before it.
  std::error_code read(char* into, std::size_t want, std::size_t& got);
  void close();

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// A file written only at its end, one piece at a time, each piece handed to the
// system in one call and, when asked, flushed to the disk before the call
// returns. One thread uses one file; closed when it goes.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path` for appending (created when missing; emptied first when
  // `truncate`), closing a file held before.
  std::error_code open(const std::filesystem::path& path, bool truncate);
  // Writes every byte of `bytes` at the end of the file; with `sync` they are on
  // the disk when the call returns. The first failure is returned.
  std::error_code append(std::string_view bytes, bool sync);
  bool is_open() const;
  void close();

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace platform
