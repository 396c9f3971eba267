/*
 * Reads, writes, flushes and copies files, once over Win32 handles and once over POSIX
 * descriptors. System failures come back as error codes, taken before a later close could replace
 * them, and the first failure is the one reported. Reads and writes loop because one call may move
 * fewer bytes than asked, and a read of zero bytes marks the end of the file. FileReader and
 * AppendFile each own one open file; they must be opened before use, and opening again closes the
 * former file first.
 */
#include "platform/file_io.h"

#if defined(_WIN32)
#include <algorithm>
#include <string>

#include <windows.h>
#else
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#if defined(_WIN32)

// CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it during the
// write. After a failure the partly written file stays at `path`.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  std::error_code failure;
  std::size_t done = 0;
  while (done < bytes.size() && !failure) {
    // WriteFile counts in 32 bits, so a large text goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
      failure = {static_cast<int>(GetLastError()), std::system_category()};
    }
    done += written;
  }
  // Flushing is worth doing only when all bytes were written; closing happens in either case, and
  // its error counts only if nothing failed before.
  if (!failure && !FlushFileBuffers(file)) failure = {static_cast<int>(GetLastError()), std::system_category()};
  if (!CloseHandle(file) && !failure) failure = {static_cast<int>(GetLastError()), std::system_category()};
  return failure;
}

// Reads at most `limit` bytes; a longer file is cut there without an error. After a failed read
// `out` keeps what had arrived until then.
std::error_code read_file(const std::filesystem::path& path, std::string& out, std::size_t limit) {
  out.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  // Room for what is read at once, not grown piece by piece.
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    const auto bytes = static_cast<unsigned long long>(size.QuadPart);
    // The size only sets the reservation. The loop goes by what it reads, so a file that grows or
    // shrinks meanwhile is still read to its end or the limit.
    out.reserve(static_cast<std::size_t>(std::min<unsigned long long>(limit, bytes)));
  }
  std::error_code failure;
  char buffer[65536];
  while (out.size() < limit) {
    // With a limit of 100000, a full first read of 65536 bytes leaves 34464 to ask for, so `out`
    // never passes the limit.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, limit - out.size()));
    DWORD got = 0;
    if (!ReadFile(file, buffer, want, &got, nullptr)) {
      failure = {static_cast<int>(GetLastError()), std::system_category()};
      break;
    }
    if (got == 0) break;
    out.append(buffer, got);
  }
  CloseHandle(file);
  return failure;
}

std::error_code sync_file(const std::filesystem::path& path) {
  // Flushing needs a handle that may write; the file itself is not changed.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  std::error_code failure;
  if (!FlushFileBuffers(file)) {
    const DWORD code = GetLastError();
    // This code counts as success, as EINVAL does in the POSIX version.
    if (code != ERROR_INVALID_FUNCTION) failure = {static_cast<int>(code), std::system_category()};
  }
  CloseHandle(file);
  return failure;
}

// `step` is set ahead of the calls it describes, so after a failure it names the stage that
// failed; after a success it is left at `read` and means nothing. The copy is not flushed here;
// sync_file does that.
std::error_code copy_file_bytes(const std::filesystem::path& from, const std::filesystem::path& to, CopyStep& step) {
  step = CopyStep::open_source;
  // Sharing for reading only keeps writers out during the copy, and makes opening the target fail
  // when it is the same file.
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    // Taken before CloseHandle, which could overwrite the code.
    const DWORD code = GetLastError();
    CloseHandle(in);
    step = CopyStep::open_target;
    return {static_cast<int>(code), std::system_category()};
  }
  step = CopyStep::read;
  std::error_code failure;
  std::string buffer(1u << 20, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      failure = {static_cast<int>(GetLastError()), std::system_category()};
      break;
    }
    if (got == 0) break;
    DWORD done = 0;
    while (done < got && !failure) {
      DWORD written = 0;
      if (!WriteFile(out, buffer.data() + done, got - done, &written, nullptr)) {
        failure = {static_cast<int>(GetLastError()), std::system_category()};
        step = CopyStep::write;
      }
      done += written;
    }
    if (failure) break;
  }
  // An error on closing the target concerns written data, so it is reported as a write failure.
  if (!CloseHandle(out) && !failure) {
    failure = {static_cast<int>(GetLastError()), std::system_category()};
    step = CopyStep::write;
  }
  CloseHandle(in);
  return failure;
}

// Nothing is flushed for a folder here; success lets callers use the same sequence on both
// systems.
std::error_code sync_folder(const std::filesystem::path&) { return {}; }

FileReader::~FileReader() {
  close();
}

// Null means closed. The source is set to null so that its destructor does not close the handle
// that now belongs here.
FileReader::FileReader(FileReader&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  // Without this test a self-assignment would close the very file it is meant to keep.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

std::error_code FileReader::open(const std::filesystem::path& path) {
  close();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The reader is already closed at this point, so a failed open leaves it closed, not on its
  // former file.
  if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  handle_ = file;
  return {};
}

// Fills `into` as far as the file allows: success with `got` below `want` means the end was
// reached. On an error `got` still counts the bytes placed before it.
std::error_code FileReader::read(char* into, std::size_t want, std::size_t& got) {
  got = 0;
  if (handle_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  while (got < want) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(want - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), into + got, chunk, &n, nullptr)) {
      return {static_cast<int>(GetLastError()), std::system_category()};
    }
    if (n == 0) break;
    got += n;
  }
  return {};
}

void FileReader::close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

AppendFile::~AppendFile() { close(); }

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

std::error_code AppendFile::open(const std::filesystem::path& path, bool truncate) {
  close();
  // With append access alone, the system puts what is written at the end of the file, whatever the
  // file position.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | (truncate ? GENERIC_WRITE : 0),
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            truncate ? CREATE_ALWAYS : OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  handle_ = file;
  return {};
}

// A failure part-way leaves the earlier pieces in the file, so repeating the whole call would
// write them twice. With `sync`, even empty `bytes` flush what earlier calls wrote.
std::error_code AppendFile::append(std::string_view bytes, bool sync) {
  if (handle_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data() + done, chunk, &written, nullptr)) {
      return {static_cast<int>(GetLastError()), std::system_category()};
    }
    done += written;
  }
  if (sync && !FlushFileBuffers(static_cast<HANDLE>(handle_))) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  return {};
}

bool AppendFile::is_open() const { return handle_ != nullptr; }

void AppendFile::close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

#else

namespace {

// Call it directly after the failing call, as any call in between may change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code read_file(const std::filesystem::path& path, std::string& out, std::size_t limit) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  // Room for what is read at once, not grown piece by piece.
  struct stat status {};
  // Files such as those under /proc report size 0 yet have content; they merely go without the
  // reservation.
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    const auto size = static_cast<unsigned long long>(status.st_size);
    out.reserve(static_cast<std::size_t>(std::min<unsigned long long>(limit, size)));
  }
  std::error_code failure;
  char buffer[65536];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - out.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      // A signal came before any byte was read, so the same read is simply repeated.
      if (errno == EINTR) continue;
      failure = last_error();
      break;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return failure;
}

std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  // A link at the name is refused, not followed: the file is made where the
  // caller said, never where the link points.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  // A link as the last part of the path ends here with an error; links among its parent folders
  // are still followed.
  if (fd < 0) return last_error();
  std::error_code failure;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = last_error();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!failure && ::fsync(fd) != 0) failure = last_error();
  // Some file systems, NFS among them, report a failed write only on close, so its result counts
  // too.
  if (::close(fd) != 0 && !failure) failure = last_error();
  return failure;
}

std::error_code sync_file(const std::filesystem::path& path) {
  // fsync flushes the file's bytes whichever descriptor asks: reading is enough,
  // so a photo that is read-only for this program is flushed too.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code failure;
  // EINVAL means that this kind of file cannot be synced, which is not treated as a failure.
  if (::fsync(fd) != 0 && errno != EINVAL) failure = last_error();
  ::close(fd);
  return failure;
}

std::error_code copy_file_bytes(const std::filesystem::path& from, const std::filesystem::path& to, CopyStep& step) {
  step = CopyStep::open_source;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return last_error();
  // Opening empties the target before the first read, so `from` and `to` must be different files.
  // The new file's permissions come from 0666 and the umask, not from the source.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    const std::error_code failure = last_error();
    ::close(in);
    step = CopyStep::open_target;
    return failure;
  }
  step = CopyStep::read;
  std::error_code failure;
  std::string buffer(1u << 20, '\0');
  // The `break` after a failed write leaves only the inner loop; this condition then ends the
  // copy.
  while (!failure) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = last_error();
      break;
    }
    if (got == 0) break;
    // A short write is followed by another, which then says why the disk took
    // no more (no space left, a quota reached).
    for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
      // If 1048576 bytes were read and the first write takes 400000, the next starts at 400000 and
      // offers the other 648576.
      const ssize_t n = ::write(out, buffer.data() + done, static_cast<std::size_t>(got) - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = last_error();
        step = CopyStep::write;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (::close(out) != 0 && !failure) {
    failure = last_error();
    step = CopyStep::write;
  }
  ::close(in);
  return failure;
}

// On POSIX systems a new or renamed entry is part of the folder's data, so syncing the file alone
// need not make its name last. O_DIRECTORY refuses a path that is not a folder.
std::error_code sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code failure;
  // Some file systems refuse fsync on a folder (EINVAL); the rename stands anyway.
  if (::fsync(fd) != 0 && errno != EINVAL) failure = last_error();
  ::close(fd);
  return failure;
}

FileReader::~FileReader() {
  close();
}

// -1 means closed, because 0 is a valid descriptor.
FileReader::FileReader(FileReader&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::error_code FileReader::open(const std::filesystem::path& path) {
  close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  // Stored only once the open has succeeded; until then fd_ keeps the -1 that close left.
  fd_ = fd;
  return {};
}

std::error_code FileReader::read(char* into, std::size_t want, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  while (got < want) {
    const ssize_t n = ::read(fd_, into + got, want - got);
    if (n < 0) {
      // `got` has not moved, so the read is repeated at the same place in the buffer.
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

void FileReader::close() {
  if (fd_ >= 0) ::close(fd_);
  // Without the reset, a second close could hit a descriptor number the system has since given to
  // another file.
  fd_ = -1;
}

AppendFile::~AppendFile() { close(); }

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::error_code AppendFile::open(const std::filesystem::path& path, bool truncate) {
  close();
  // O_APPEND moves to the current end before each write, so no seek is needed, even when another
  // process has made the file longer.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0666);
  if (fd < 0) return last_error();
  fd_ = fd;
  return {};
}

// The bytes may take several writes, and a failure leaves those already made in the file. Without
// `sync`, success means only that the system has accepted the bytes, not that they are on the
// disk.
std::error_code AppendFile::append(std::string_view bytes, bool sync) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  // The bytes and the length that reads them back; the time stamps may follow
  // later.
  if (sync && ::fdatasync(fd_) != 0) return last_error();
  return {};
}

bool AppendFile::is_open() const { return fd_ >= 0; }

void AppendFile::close() {
  // The result of close is not passed on; a caller who must know that the bytes arrived appends
  // with `sync`.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

#endif

}  // namespace platform
