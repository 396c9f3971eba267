#include "app/ui/shell/app_icon.h"

#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include "app/core/paths.h"

namespace pivotta {

namespace {

std::uint32_t le(const QByteArray& b, qsizetype at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// A PNG picture, by Qt's own PNG reader asked for by its format with detection
// off: no image-format plugin is loaded for it.
QImage png_picture(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

// A 32-bit picture as an icon file stores it: a 40-byte header, then its rows
// of blue, green, red and alpha from the bottom up (the header counts the rows
// twice: the transparency mask after them is not needed with alpha). Null for
// any other kind of picture.
QImage bgra_picture(const QByteArray& bytes) {
  if (bytes.size() < 40 || le(bytes, 0, 4) != 40) return {};
  const auto width = static_cast<std::int32_t>(le(bytes, 4, 4));
  const auto rows = static_cast<std::int32_t>(le(bytes, 8, 4));
  if (le(bytes, 14, 2) != 32 || le(bytes, 16, 4) != 0 || width <= 0 || width > 256 || rows <= 0 ||
      rows > 512) {
    return {};
  }
  const int height = rows / 2;
  const qsizetype row = static_cast<qsizetype>(width) * 4;
  if (height <= 0 || bytes.size() < 40 + row * height) return {};
  QImage out(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.scanLine(height - 1 - y), bytes.constData() + 40 + y * row, static_cast<std::size_t>(row));
  }
  return out;
}

// The pictures of an icon file, read here: Qt's icon plugin hands each PNG
// picture in it to Qt's image readers by its format, and they load every
// image-format plugin to ask each whether it reads it, at every start. Empty
// when the file is not an icon file of PNG and 32-bit pictures only.
std::vector<QImage> icon_pictures(const QByteArray& file) {
  if (file.size() < 6 || le(file, 0, 2) != 0 || le(file, 2, 2) != 1) return {};
  const std::uint32_t count = le(file, 4, 2);
  if (count == 0 || file.size() < 6 + 16 * static_cast<qsizetype>(count)) return {};
  std::vector<QImage> out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
    const std::uint32_t size = le(file, entry + 8, 4);
    const std::uint32_t offset = le(file, entry + 12, 4);
    if (offset > static_cast<std::uint32_t>(file.size()) || size > file.size() - offset) return {};
    const QByteArray bytes = file.mid(offset, size);
    const QImage picture = bytes.startsWith("\x89PNG\r\n\x1A\n") ? png_picture(bytes) : bgra_picture(bytes);
    if (picture.isNull()) return {};
    out.push_back(picture);
  }
  return out;
}

}  // namespace

QIcon app_icon(const std::filesystem::path& dir) {
  const std::filesystem::path file = icon_file(dir);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return QIcon();
  const QString name = path_to_qstring(file);
  QFile in(name);
  if (in.open(QIODevice::ReadOnly)) {
    const std::vector<QImage> pictures = icon_pictures(in.readAll());
    if (!pictures.empty()) {
      QIcon icon;
      for (const QImage& picture : pictures) icon.addPixmap(QPixmap::fromImage(picture));
      return icon;
    }
  }
  // Another kind of icon file, or a picture under the icon's name: Qt's readers.
  QIcon icon(name);
  if (icon.isNull() || icon.availableSizes().isEmpty()) {
    const QPixmap pixmap(name);
    if (!pixmap.isNull()) return QIcon(pixmap);
  }
  return icon;
}

QIcon app_icon() { return app_icon(app_dir()); }

}  // namespace pivotta
