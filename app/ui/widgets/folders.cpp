// Where a folder dialog opens.
#include "app/ui/widgets/folders.h"

#include <optional>

#include <QDir>

#include "app/core/paths.h"
#include "app/core/services.h"

namespace pivotta {

// A null `platform` is tested before each use, so it counts as not Windows with no system drive;
// the home folder is passed in either way.
std::string start_dir(const Platform* platform, const std::vector<std::string>& candidates) {
  const bool windows = platform != nullptr && platform->is_windows();
  return browse_start_dir(candidates, windows, platform != nullptr ? platform->environment("SystemDrive") : std::nullopt,
                          path_from_qstring(QDir::homePath()));
}

}  // namespace pivotta
