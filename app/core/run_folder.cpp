#include "app/core/run_folder.h"

#include <optional>
#include <system_error>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"

namespace pivotta {

std::string folder_lost_text(const std::filesystem::path& folder) {
  return path_to_utf8(folder) +
         " was moved, renamed or removed while the run wrote into it -- stopped; what was written before "
         "went with it";
}

RunFolder::RunFolder(std::filesystem::path path) : path_(std::move(path)) {
  const std::optional<platform::FolderId> id = platform::folder_id(path_);
  if (!id) throw os_error(std::make_error_code(std::errc::no_such_file_or_directory), path_);
  id_ = *id;
}

bool RunFolder::here() const { return platform::folder_id(path_) == id_; }

void RunFolder::check() const {
  if (!here()) throw lost();
}

Abort RunFolder::lost() const { return Abort(folder_lost_text(path_)); }

}  // namespace pivotta
