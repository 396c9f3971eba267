#pragma once
// Photos of camera size for the photo widgets' tests: the fixtures' scene (a
// sun in the upper left of a blue sky, green ground below, so looks_upright()
// tells a turned picture) painted at any size, stored as a camera stores it for
// an EXIF orientation (6: turned a quarter anticlockwise, to be shown turned a
// quarter clockwise), and encoded as a JPEG that carries the orientation in its
// Exif block. GUI thread (Qt's painter and JPEG encoder); no time is read.

#include <cmath>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include "app/core/values.h"
#include "tests/app/core/tiff_bytes.h"
#include "tests/app/ui/photo_fixtures.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

// The scene at `w` x `h`, upright, with soft edges and a gradient sky so a
// decoder's rounding shows in it.
inline QImage scene(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h * 0.6);
  sky.setColorAt(0, QColor(40, 90, 230));
  sky.setColorAt(1, QColor(120, 170, 250));
  p.fillRect(QRectF(0, 0, w, h * 0.6), sky);
  p.fillRect(QRectF(0, h * 0.6, w, h * 0.4 + 1), QColor(40, 150, 50));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 215, 60));
  p.drawEllipse(QPointF(0.2 * w, h / 6.0), h / 10.0, h / 10.0);
  // Fine detail: thin stalks over the ground.
  p.setPen(QPen(QColor(20, 90, 30), std::max(1, w / 800)));
  for (int x = 0; x < w; x += std::max(3, w / 300))
    p.drawLine(QPointF(x, h * 0.7), QPointF(x + w / 400.0, h * 0.8));
  return image;
}

// `upright_image` as a camera of that orientation stores it (1 and 6 only),
// as JPEG bytes at `quality` with an Exif block naming the orientation.
inline std::string camera_jpeg(const QImage& upright_image, int orientation, int quality = 92) {
  const QImage stored =
      orientation == 6 ? upright_image.transformed(QTransform().rotate(270)) : upright_image;
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  stored.save(&buffer, "JPG", quality);
  std::string bytes = data.toStdString();
  // The Exif block goes right after the start marker: APP1, its length, the
  // marker and a one-entry directory.
  const std::string tiff_bytes = tiff({{274, static_cast<std::uint16_t>(orientation)}});
  const std::string payload = std::string(EXIF_MARKER) + tiff_bytes;
  const std::size_t n = payload.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(n >> 8);
  app1 += static_cast<char>(n & 0xFF);
  bytes.insert(2, app1 + payload);
  return bytes;
}

// The photo as a run hands it to the widgets: a file in `dir` holding the
// JPEG, and its bytes.
inline PhotoFixture camera_photo(const TempDir& dir, const std::string& name, int w, int h, int orientation) {
  const std::string bytes = camera_jpeg(scene(w, h), orientation);
  return {path_to_qstring(dir.write(name, bytes)), std::make_shared<const std::string>(bytes)};
}

// The mean difference, over every pixel and the three colour channels, of two
// pictures of one size (in 0 to 255); -1 for pictures of different sizes.
inline double mean_difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return -1.0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0.0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  return sum / (3.0 * x.width() * x.height());
}

// What the widgets showed before they decoded at the size shown: the whole
// preview decoded by Qt, turned upright, then scaled smoothly into `box`.
inline QImage full_decode_fitted(const PhotoFixture& p, int orientation, const QSize& box) {
  QImage whole = QImage::fromData(QByteArray::fromStdString(*p.jpeg));
  if (orientation == 6) whole = whole.transformed(QTransform().rotate(90));
  return whole.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace pivotta::testing
