/*
 * Holds a bounded queue of recent frames and paints them in equal slots against the right edge.
 * Painting and hit testing both take their slots from rects(), so slot i is always items_[i]. Each
 * frame gets a small copy when added; the full picture is decoded on a click and the latest one
 * cached. Whatever changes the queue or its limit must call trim(), which enforces the limit and
 * releases a cache that no frame backs.
 */
#include "app/ui/film_strip.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/ui/photo_decode.h"
#include "app/ui/style.h"

namespace pivotta {

namespace {

// Widget pixels between slots and at the widget's border; ASPECT is a slot's width over its
// height.
constexpr double GAP = 8.0;
constexpr double EDGE = 3.0;
constexpr double ASPECT = 1.5;

// The caption of a frame without one of its own: the file name without its
// last extension.
QString stem_of(const QString& path) {
  return path_to_qstring(path_from_qstring(path).filename().stem());
}

}  // namespace

// Slot size depends on `keep`, not on `n`, so frames keep their size while the strip fills.
// Callers keep `n` within `keep`; more would run off the left edge.
std::vector<QRectF> strip_rects(int W, int H, int n, int keep) {
  std::vector<QRectF> out;
  if (n <= 0 || W <= 0 || H <= 0 || keep < 1) return out;
  // The tighter of the height and width limits wins. For 800 x 100 and keep 6, height allows 141
  // and width 125.67, so slots are 125.67 x 83.78.
  const double w = std::min((H - 2 * EDGE) * ASPECT, (W - 2 * EDGE - (keep - 1) * GAP) / keep);
  const double h = w / ASPECT;
  // A strip too narrow or too low for its slots draws and hits nothing.
  if (!(w > 0.0) || !(h > 0.0)) return out;
  // Counted back from the right: in that example two frames start at 537.67 and the last ends at
  // 797, EDGE short of the border.
  const double x = W - n * w - (n - 1) * GAP - EDGE;
  const double y = (H - h) / 2.0;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(x + i * (w + GAP), y, w, h);
  return out;
}

FilmStrip::FilmStrip(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(60);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::PointingHandCursor);
  setToolTip("The last frames, newest on the right (outlined). Double-click one to see it full size.");
}

// At least one slot is kept, since strip_rects gives nothing below that. Lowering the limit drops
// the oldest frames at once.
void FilmStrip::set_keep(int n) {
  keep_ = std::max(1, n);
  trim();
  update();
}

// With no items left, trim() finds no owner for the cached picture and frees it.
void FilmStrip::clear() {
  items_.clear();
  trim();
  update();
}

void FilmStrip::add(const QString& path, const Bytes& jpeg, const QString& label) {
  // Decoded once here, so a repaint only scales. A frame that fails to decode still takes a slot
  // and shows its label.
  Frame frame{path, jpeg, decode_upright(path, jpeg, PAINT_SIDE), label.isEmpty() ? stem_of(path) : label};
  items_.push_back(std::move(frame));
  trim();
  update();
}

void FilmStrip::trim() {
  while (items_.size() > static_cast<std::size_t>(keep_)) items_.pop_front();
  // The cached full picture goes with the last frame that could hand it out.
  const bool still_held = std::any_of(items_.begin(), items_.end(), [this](const Frame& f) {
    // The bytes are compared by pointer, not by content. Frames without bytes share a null
    // pointer, and the path then tells them apart.
    return f.jpeg == cached_from_ && f.path == cached_path_;
  });
  if (!still_held) {
    cached_from_.reset();
    cached_path_.clear();
    cached_ = QPixmap();
  }
}

std::vector<QRectF> FilmStrip::rects() const {
  return strip_rects(width(), height(), static_cast<int>(items_.size()), keep_);
}

// Gives a null pixmap for an index past the end or a frame that did not decode. Being const, it
// still replaces the cached picture.
QPixmap FilmStrip::picture(std::size_t i) const {
  if (i >= items_.size()) return {};
  const Frame& frame = items_[i];
  if (frame.paint.isNull()) return {};
  if (cached_.isNull() || frame.jpeg != cached_from_ || frame.path != cached_path_) {
    QPixmap full = decode_upright(frame.path, frame.jpeg);
    // A picture too large to decode whole still has its painting copy.
    cached_ = full.isNull() ? frame.paint : full;
    cached_from_ = frame.jpeg;
    cached_path_ = frame.path;
  }
  return cached_;
}

// Returns -1 for the gaps, the margins and the empty space on the left.
int FilmStrip::hit(const QPointF& pos) const {
  const std::vector<QRectF> frames = rects();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].contains(pos)) return static_cast<int>(i);
  }
  return -1;
}

void FilmStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const std::vector<QRectF> frames = rects();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = items_[i];
    const QRectF& r = frames[i];
    painter.fillRect(r, qcolor(C_BLACK));
    if (!frame.paint.isNull()) {
      const QSize room(static_cast<int>(r.width()), static_cast<int>(r.height()));
      // A slot under one pixel in either direction truncates to zero and has nothing to scale
      // into.
      if (!room.isEmpty()) {
        // The aspect ratio is kept, so a square picture in a 125 x 83 slot becomes 83 x 83,
        // centred with black on both sides.
        const QPixmap thumb = frame.paint.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(static_cast<int>(r.x() + (r.width() - thumb.width()) / 2.0),
                           static_cast<int>(r.y() + (r.height() - thumb.height()) / 2.0), thumb);
      }
    } else {
      painter.setPen(qcolor(C_TEXT_DIM));
      painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, frame.label);
    }
    const bool newest = i + 1 == frames.size();
    painter.setPen(QPen(qcolor(newest ? C_TEAL : C_TEAL_RULE), newest ? 3 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    // Without a picture the label already stands in the middle of the slot, so it is not drawn
    // again at the bottom.
    if (!frame.paint.isNull() && !frame.label.isEmpty()) {
      painter.setPen(qcolor(C_TEXT));
      painter.drawText(r.adjusted(4, 0, -4, -2), Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine,
                       frame.label);
    }
  }
}

void FilmStrip::mousePressEvent(QMouseEvent* event) {
  const int i = hit(event->position());
  if (i < 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Copies: a slot may clear the strip while the signal is being delivered.
  const QString path = items_[static_cast<std::size_t>(i)].path;
  // Null for a frame that did not decode; `picked` is emitted all the same, so its slots must
  // accept an empty pixmap.
  const QPixmap pm = picture(static_cast<std::size_t>(i));
  emit picked(path, pm);
}

// Qt delivers the first press on its own, so `picked` precedes `opened`, and that press has
// usually filled the cache used here. Frames without a picture do not open.
void FilmStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  const int i = hit(event->position());
  if (i < 0 || items_[static_cast<std::size_t>(i)].paint.isNull()) return;
  const QString path = items_[static_cast<std::size_t>(i)].path;
  const QPixmap pm = picture(static_cast<std::size_t>(i));
  emit opened(path, pm);
}

}  // namespace pivotta
