/*
 * Turns a photo's encoded preview into an upright picture: decode_upright reads the bytes,
 * shrinking them if asked, and hands the result to upright, which gets the angle from the photo
 * file.
 */
#include "app/ui/photo_decode.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QTransform>

#include "app/core/exif_orientation.h"
#include "app/core/paths.h"

namespace pivotta {

QPixmap upright(const QPixmap& pm, const QString& path) {
  const std::optional<int> orientation =
      path.isEmpty() ? std::nullopt : photo_orientation(path_from_qstring(path));
  const std::optional<int> angle = upright_angle(orientation);
  if (pm.isNull() || !angle) return pm;
  return pm.transformed(QTransform().rotate(*angle), Qt::SmoothTransformation);
}

QPixmap decode_upright(const QString& path, const Bytes& bytes, int max_side) {
  if (!bytes || bytes->empty()) return {};
  // The reader works on the shared bytes in place; they outlive this call.
  const QByteArray data = QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size()));
  // Declared after the data and before the reader, so destruction runs in reverse and neither
  // loses what it reads from.
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  if (max_side > 0) {
    const QSize stored = reader.size();
    // A 6000 x 4000 picture with max_side 300 is read at 300 x 200. The limit still holds after a
    // quarter turn, which only swaps the sides. If the reader cannot tell the size beforehand, the
    // picture is decoded unreduced.
    if (stored.isValid() && std::max(stored.width(), stored.height()) > max_side) {
      reader.setScaledSize(stored.scaled(max_side, max_side, Qt::KeepAspectRatio));
    }
  }
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return upright(QPixmap::fromImage(image), path);
}

}  // namespace pivotta
