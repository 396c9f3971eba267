#pragma once
// Which folder a path names now, as the system knows it: the device it lives on
// and its number there. Two paths name one folder when their identities are
// equal, however they are spelled; a folder renamed or moved inside its disk
// keeps its identity, a copy gets another, and a removed folder has none. Any
// thread; no time is read.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FolderId&) const = default;
};

// The identity of the folder `path` names now (links followed); none when
// nothing is there, the path names no folder, or the system cannot say.
std::optional<FolderId> folder_id(const std::filesystem::path& path);

}  // namespace platform
