#pragma once
// Offscreen grabs for the widget tests: the picture of a widget as a user would
// see it, saved as PNG when PIVOTTA_GRAB_DIR names a folder (for looking at them),
// and counts of exact colours in a region of it. GUI thread only; no time is read.

#include <cstdlib>
#include <ostream>
#include <string>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace pivotta::testing {

// The widget painted now, at one device pixel per pixel, in 32-bit RGB.
inline QImage grab(QWidget* widget, const QString& name) {
  widget->ensurePolished();
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QString dir = qEnvironmentVariable("PIVOTTA_GRAB_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
  }
  return image;
}

// How many pixels of `region` are `colour` (opaque) to within `tolerance` per channel.
inline int count_colour(const QImage& image, const QRect& region, const QColor& colour, int tolerance = 0) {
  int n = 0;
  const QRect r = region.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) == 255 && std::abs(qRed(p) - colour.red()) <= tolerance &&
          std::abs(qGreen(p) - colour.green()) <= tolerance &&
          std::abs(qBlue(p) - colour.blue()) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

inline int count_colour(const QImage& image, const QColor& colour, int tolerance = 0) {
  return count_colour(image, image.rect(), colour, tolerance);
}

// The colour at (x, y), as "#rrggbb" for readable failures.
inline std::string colour_at(const QImage& image, int x, int y) {
  return QColor(image.pixel(x, y)).name().toStdString();
}
inline std::string hex(const QColor& colour) {
  return colour.name().toStdString();
}

// Where `part` lies on a grab of `root` (one of its descendants).
inline QRect rect_on(QWidget* root, QWidget* part) { return QRect(part->mapTo(root, QPoint(0, 0)), part->size()); }
// Whether `part` is shown whole on `image`, the grab of `root`.
inline bool whole_on(const QImage& image, QWidget* root, QWidget* part) {
  return part->isVisibleTo(root) && image.rect().contains(rect_on(root, part));
}
// The fill of a button (or any flat part) on the grab of `root`: the colour
// a little inside its left end at half its height, clear of edge and text.
inline std::string fill_on(const QImage& image, QWidget* root, QWidget* part) {
  const QRect r = rect_on(root, part);
  return colour_at(image, r.left() + 8, r.center().y());
}

}  // namespace pivotta::testing

// Readable rectangles, points and sizes in failures.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
  *os << s.width() << " x " << s.height();
}
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}
