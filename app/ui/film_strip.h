#pragma once
// The last few photos of a run as a row of thumbnails: oldest on the left,
// newest on the right with a teal outline, always laid out for `keep` frames
// (fewer frames leave the free slots on the left empty). A press on a frame
// emits `picked`, a double-click on a frame with a picture `opened`; each hands
// out the frame's path and its full upright picture (null for a frame without
// one).
//
// Memory: a frame keeps its encoded preview bytes and a painting copy of at most
// PAINT_SIDE pixels on its long side; the full picture is decoded from the bytes
// when a signal needs it, and only the last one decoded is kept.
//
// GUI thread only: photos arrive from runs through queued signals to the owning
// tab, whose slot calls add(). No time is read.

#include <cstddef>
#include <deque>
#include <vector>

#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "app/core/values.h"

namespace pivotta {

// The frames' rectangles, oldest first, for `n` frames in a strip of W x H
// pixels laid out for `keep` slots: 8 px apart, right-aligned 3 px from the
// right edge, centred vertically, each 3:2 and as large as fits
// (min((H - 6) * 1.5, (W - 6 - (keep - 1) * 8) / keep) wide). None for n = 0, a
// width or height of 0 or less, or a frame size that comes out 0 or less.
std::vector<QRectF> strip_rects(int W, int H, int n, int keep);

class FilmStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int KEEP_DEFAULT = 3;
  // The longest side of a frame's painting copy.
  static constexpr int PAINT_SIDE = 1024;

  struct Frame {
    QString path;
    Bytes jpeg;     // the preview as it came; null or empty for none
    QPixmap paint;  // upright, at most PAINT_SIDE on its long side; null without a picture
    QString label;  // the caption
  };

  explicit FilmStrip(QWidget* parent = nullptr);

  // How many frames this strip holds and lays out; below 1 is taken as 1. The
  // oldest frames beyond it are dropped at once.
  void set_keep(int n);
  int keep() const { return keep_; }

  // Forgets every frame.
  void clear();
  // Appends a frame for the photo at `path` with its preview bytes (null, empty
  // or undecodable: a frame without a picture) and caption (empty: the file
  // name of `path` without its last extension), and drops the oldest frames
  // beyond keep().
  void add(const QString& path, const Bytes& jpeg, const QString& label = {});

  const std::deque<Frame>& items() const { return items_; }
  // The frames' rectangles for the strip's current size.
  std::vector<QRectF> rects() const;
  // Frame i's full upright picture, decoded from its bytes; null without one.
  QPixmap picture(std::size_t i) const;

 signals:
  void picked(const QString& path, const QPixmap& picture);
  void opened(const QString& path, const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The index of the frame under `pos`, or -1.
  int hit(const QPointF& pos) const;
  void trim();

  int keep_ = KEEP_DEFAULT;
  std::deque<Frame> items_;
  // The last full picture decoded, and the bytes it came from.
  mutable Bytes cached_from_;
  mutable QString cached_path_;
  mutable QPixmap cached_;
};

}  // namespace pivotta
