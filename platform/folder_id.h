#pragma once
// Which folder a path names now, as the system knows it: the device it lives on
// and its number there. Two paths name one folder when their identities are
// equal, however they are spelled; a folder renamed or moved inside its disk
// keeps its identity, a copy gets another, and a removed folder has none.
//
// A number is the file system's to give again: on most disks a folder removed
// and made again at once gets the number the old one had, once nothing keeps
// the old one open. OpenFolder keeps one open, so that while it lives the
// folder's number goes to no other folder and a folder made again under its
// name is told apart from it.
//
// Any thread; no time is read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FolderId&) const = default;
};

// The identity of the folder `path` names now (links followed); none when
// nothing is there, the path names no folder, or the system cannot say.
std::optional<FolderId> folder_id(const std::filesystem::path& path);

// Whether the numbers folder_id gives for the folder `path` names stay with
// that folder while it is kept open, so that a changed number means another
// folder: true on a disk the system reads itself; false on a network share or
// a file system served by a program (whose client may make the numbers up and
// give new ones while the folder and its files stay), and when the system
// cannot say.
bool folder_id_lasts(const std::filesystem::path& path);

// A folder held open, its number kept from every other folder while it lives.
// It does not keep the folder from being renamed, moved or removed. Move-only.
class OpenFolder {
 public:
  // The folder `path` names now (links followed), held open; none, with the
  // system's reason in `error`, when nothing is there, it is no folder or it
  // cannot be opened.
  static std::optional<OpenFolder> open(const std::filesystem::path& path, std::error_code& error);

  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // The identity of the folder held, wherever it is now.
  const FolderId& id() const { return id_; }

 private:
  OpenFolder(std::intptr_t handle, FolderId id) : handle_(handle), id_(id) {}
  void close() noexcept;

  std::intptr_t handle_;
  FolderId id_;
};

}  // namespace platform
