/*
 * Loads the application's icon from a folder, giving an empty icon when the file is missing.
 */
#include "app/ui/app_icon.h"

#include <system_error>

#include <QPixmap>

#include "app/core/paths.h"

namespace pivotta {

QIcon app_icon(const std::filesystem::path& dir) {
  const std::filesystem::path file = icon_file(dir);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return QIcon();
  const QString name = path_to_qstring(file);
  QIcon icon(name);
  // An icon can be non-null yet offer no sizes, so the file is then tried as a pixmap.
  if (icon.isNull() || icon.availableSizes().isEmpty()) {
    const QPixmap pixmap(name);
    if (!pixmap.isNull()) return QIcon(pixmap);
  }
  return icon;
}

QIcon app_icon() { return app_icon(app_dir()); }

}  // namespace pivotta
