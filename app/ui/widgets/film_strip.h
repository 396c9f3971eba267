#pragma once
// The last few photos of a run as a row of thumbnails: oldest on the left,
// newest on the right with a teal outline, always laid out for `keep` frames
// (fewer frames leave the free slots on the left empty). A press on a frame
// emits `picked` with the frame's path and the picture it shows (null for a
// frame without one, or one still decoding); a double-click on a frame with a
// picture emits `opened` with its path and a picture decoded for the full-size
// view, once that is decoded.
//
// Pictures are decoded off the GUI thread at the size the frames are shown
// (photo_decode.h), the turn applied on the small picture: each frame asks
// once it can be seen and again when the frames grow past what it holds; a
// hidden strip decodes nothing and asks when it shows. A frame keeps its
// encoded preview bytes for that, its decoded picture and the thumbnail fitted
// at the size it was asked for; the strip keeps at most keep() frames.
//
// GUI thread only: photos arrive from runs through queued signals to the owning
// tab, whose slot calls add(); decoded pictures come back the same way. No time
// is read.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "app/core/values.h"
#include "app/ui/widgets/photo_decode.h"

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

  struct Frame {
    QString path;
    Bytes jpeg;             // the preview as it came; null when there is none
    QPixmap paint;          // upright, at the size decoded; null without a picture (yet)
    QString label;          // the caption
    bool decoding = false;  // its picture is still to come
    bool reduced = false;   // paint holds fewer pixels than the photo
    QPixmap thumb;          // paint fitted into the frame size it was asked for
    int id = 0;             // its own number in this strip, the key it decodes under
    QSize asked;            // the frame size last asked for (empty: none)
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
  // The decoder to use (one shared by several widgets, or one a test runs);
  // without one the strip makes its own at its first photo.
  void set_decoder(std::shared_ptr<PhotoDecoder> decoder);

  const std::deque<Frame>& items() const { return items_; }
  // The frames' rectangles for the strip's current size.
  std::vector<QRectF> rects() const;

 signals:
  void picked(const QString& path, const QPixmap& picture);
  void opened(const QString& path, const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The key of the full view's picture; the frames ask under their own ids.
  static constexpr int OPEN_KEY = 0;

  // The index of the frame under `pos`, or -1.
  int hit(const QPointF& pos) const;
  void trim();
  // The whole pixels of one frame at the strip's current size (empty for none).
  QSize room() const;
  // Asks for every frame's picture that is missing or smaller than its frame,
  // while the strip can be seen.
  void want_pictures();
  void delivered(int key, std::uint64_t tag, const PhotoPicture& picture);

  int keep_ = KEEP_DEFAULT;
  std::deque<Frame> items_;
  int next_id_ = OPEN_KEY;
  QString open_path_;  // the frame whose full-view picture is being decoded
  DecodeClient decodes_;
};

}  // namespace pivotta
