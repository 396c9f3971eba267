/*
 * Asks the system for a folder's device and file number, on Windows through a handle and elsewhere
 * through stat, and returns both as one FolderId. The free functions look the path up afresh at
 * each call and keep nothing open. OpenFolder::open reads the identity from the very handle it
 * then keeps, so the id and the held folder cannot differ even if the path is renamed meanwhile.
 * That handle has one owner: a move leaves NO_HANDLE behind and closing resets it, so it is
 * released once.
 */
#include "platform/folder_id.h"

#include <cerrno>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif
#endif

namespace platform {

namespace {

// Never a valid POSIX descriptor, and the same bits as INVALID_HANDLE_VALUE on Windows, so one
// mark serves both bodies of close().
constexpr std::intptr_t NO_HANDLE = -1;

}  // namespace

#if defined(_WIN32)

namespace {

// A folder opens only with backup semantics; no access is asked, so a folder
// the user cannot list still says who it is, and every sharing is allowed, so
// that holding it keeps no one from renaming, moving or removing it.
HANDLE open_folder_handle(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Leaves `h` open whatever the result; closing it is the caller's part.
std::optional<FolderId> id_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  // The open accepts plain files too, so only this attribute tells a folder from a file.
  if (GetFileInformationByHandle(h, &info) == 0 || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined;
  // high 1 and low 2 give 4294967298.
  return FolderId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<FolderId> folder_id(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  HANDLE h = open_folder_handle(path);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FolderId> id = id_of(h);
  CloseHandle(h);
  return id;
}

bool folder_id_lasts(const std::filesystem::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  wchar_t root[MAX_PATH + 1] = {};
  if (ec || GetVolumePathNameW(absolute.c_str(), root, MAX_PATH) == 0) return false;
  const UINT type = GetDriveTypeW(root);
  // A mapped network drive is DRIVE_REMOTE and so gives false, as do unknown types.
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

std::optional<OpenFolder> OpenFolder::open(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  if (path.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::nullopt;
  }
  HANDLE h = open_folder_handle(path);
  if (h == INVALID_HANDLE_VALUE) {
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return std::nullopt;
  }
  const std::optional<FolderId> id = id_of(h);
  if (!id) {
    CloseHandle(h);
    error = std::make_error_code(std::errc::not_a_directory);
    return std::nullopt;
  }
  return OpenFolder(reinterpret_cast<std::intptr_t>(h), *id);
}

void OpenFolder::close() noexcept {
  if (handle_ != NO_HANDLE) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = NO_HANDLE;
}

#else

namespace {

// Network and user-space file systems (the magic numbers statfs reports): their
// numbers are the client's or the serving program's, not the disk's.
#if defined(__linux__)
bool served_from_elsewhere(const struct statfs& fs) {
  constexpr unsigned long long OTHERS[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE
      0x01021997,  // 9P
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x73757245,  // Coda
      0x564C,      // NCP
      0x47504653,  // GPFS
      0x0BD00BD0,  // Lustre
  };
  // Through unsigned long first: where long has 32 bits, a signed 0xFF534D42 is negative and would
  // widen to 0xFFFFFFFFFF534D42, matching no entry.
  const auto type = static_cast<unsigned long long>(static_cast<unsigned long>(fs.f_type));
  for (const unsigned long long other : OTHERS) {
    if (type == other) return true;
  }
  return false;
}
#endif

}  // namespace

std::optional<FolderId> folder_id(const std::filesystem::path& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool folder_id_lasts(const std::filesystem::path& path) {
  struct statfs fs {};
  if (path.empty() || ::statfs(path.c_str(), &fs) != 0) return false;
#if defined(__linux__)
  return !served_from_elsewhere(fs);
#else
  // MNT_LOCAL is the system's own mark for a file system stored locally, so no list of types is
  // needed here.
  return (fs.f_flags & MNT_LOCAL) != 0;
#endif
}

std::optional<OpenFolder> OpenFolder::open(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  if (path.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::nullopt;
  }
  // Only held, never read: no permission on the folder is needed where the
  // system allows that.
#if defined(O_PATH)
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISDIR(st.st_mode)) {
    // The error is taken before the descriptor is closed, because close may overwrite errno.
    error = std::error_code(stated ? ENOTDIR : errno, std::generic_category());
    ::close(fd);
    return std::nullopt;
  }
  return OpenFolder(fd, FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
}

void OpenFolder::close() noexcept {
  if (handle_ != NO_HANDLE) ::close(static_cast<int>(handle_));
  handle_ = NO_HANDLE;
}

#endif

// The moved-from object keeps its copy of the id but no longer holds the folder.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, NO_HANDLE)), id_(other.id_) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  // Without this test a self-move would close the handle and keep only NO_HANDLE.
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NO_HANDLE);
    id_ = other.id_;
  }
  return *this;
}

OpenFolder::~OpenFolder() { close(); }

}  // namespace platform
