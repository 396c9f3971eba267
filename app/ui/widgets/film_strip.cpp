#include "app/ui/widgets/film_strip.h"

#include <algorithm>
#include <limits>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/style.h"

namespace pivotta {

namespace {

constexpr double GAP = 8.0;
constexpr double EDGE = 3.0;
constexpr double ASPECT = 1.5;

// The caption of a frame without one of its own: the file name without its
// last extension.
QString stem_of(const QString& path) {
  return path_to_qstring(path_from_qstring(path).filename().stem());
}

}  // namespace

std::vector<QRectF> strip_rects(int W, int H, int n, int keep) {
  std::vector<QRectF> out;
  if (n <= 0 || W <= 0 || H <= 0 || keep < 1) return out;
  const double w = std::min((H - 2 * EDGE) * ASPECT, (W - 2 * EDGE - (keep - 1) * GAP) / keep);
  const double h = w / ASPECT;
  // A strip too narrow or too low for its slots draws and hits nothing.
  if (!(w > 0.0) || !(h > 0.0)) return out;
  const double x = W - n * w - (n - 1) * GAP - EDGE;
  const double y = (H - h) / 2.0;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(x + i * (w + GAP), y, w, h);
  return out;
}

FilmStrip::FilmStrip(QWidget* parent)
    : QWidget(parent),
      decodes_(this, [this](int key, std::uint64_t tag, std::uint64_t, const PhotoPicture& picture) {
        delivered(key, tag, picture);
      }) {
  setMinimumHeight(60);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::PointingHandCursor);
  setToolTip("The last frames, newest on the right (outlined). Double-click one to see it full size.");
}

void FilmStrip::set_decoder(std::shared_ptr<PhotoDecoder> decoder) {
  decodes_.set_decoder(std::move(decoder));
  for (Frame& f : items_) f.asked = QSize();
  want_pictures();
}

void FilmStrip::set_keep(int n) {
  keep_ = std::max(1, n);
  trim();
  want_pictures();
  update();
}

void FilmStrip::clear() {
  decodes_.cancel_all();
  items_.clear();
  update();
}

void FilmStrip::add(const QString& path, const Bytes& jpeg, const QString& label) {
  // Numbers wrap long after the frames that held them are gone.
  next_id_ = next_id_ == std::numeric_limits<int>::max() ? OPEN_KEY + 1 : next_id_ + 1;
  Frame frame{.path = path,
              .jpeg = jpeg && !jpeg->empty() ? jpeg : nullptr,
              .paint = {},
              .label = label.isEmpty() ? stem_of(path) : label,
              .decoding = jpeg && !jpeg->empty(),
              .reduced = false,
              .thumb = {},
              .id = next_id_,
              .asked = {}};
  items_.push_back(std::move(frame));
  trim();
  want_pictures();
  update();
}

void FilmStrip::trim() {
  while (items_.size() > static_cast<std::size_t>(keep_)) {
    decodes_.cancel(items_.front().id);
    items_.pop_front();
  }
}

std::vector<QRectF> FilmStrip::rects() const {
  return strip_rects(width(), height(), static_cast<int>(items_.size()), keep_);
}

QSize FilmStrip::room() const {
  const std::vector<QRectF> one = strip_rects(width(), height(), 1, keep_);
  if (one.empty()) return {};
  return {static_cast<int>(one.front().width()), static_cast<int>(one.front().height())};
}

void FilmStrip::want_pictures() {
  const QSize size = room();
  if (!isVisible() || size.isEmpty()) return;
  for (Frame& f : items_) {
    if (!f.jpeg) continue;
    const bool small = f.paint.isNull() ? f.decoding : !serves(f.paint.size(), f.reduced, size);
    if (!small) continue;
    if (f.asked.isValid() && f.asked.width() >= size.width() && f.asked.height() >= size.height()) continue;
    f.asked = size;
    decodes_.request(f.id, 0, f.path, f.jpeg, size);
  }
}

void FilmStrip::delivered(int key, std::uint64_t, const PhotoPicture& picture) {
  if (key == OPEN_KEY) {
    if (!picture.picture.isNull()) {
      // The view's own size when decoded for it; a whole photo as it is (the
      // view enlarges it).
      const bool fit = picture.reduced && !picture.fitted.isNull();
      emit opened(open_path_, QPixmap::fromImage(fit ? picture.fitted : picture.picture));
    }
    return;
  }
  const auto it = std::find_if(items_.begin(), items_.end(), [key](const Frame& f) { return f.id == key; });
  if (it == items_.end()) return;
  it->decoding = false;
  it->asked = QSize();
  if (picture.picture.isNull()) {
    // Bytes that do not decode: a frame without a picture, for good.
    it->paint = QPixmap();
    it->thumb = QPixmap();
    it->jpeg.reset();
  } else {
    it->paint = QPixmap::fromImage(picture.picture);
    it->thumb = QPixmap::fromImage(picture.fitted);
    it->reduced = picture.reduced;
  }
  update();
  want_pictures();  // the frames grew while this was decoded
}

void FilmStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  want_pictures();
}

void FilmStrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  want_pictures();
}

void FilmStrip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A strip that is not seen decodes nothing; its frames ask again when it shows.
  for (Frame& f : items_) {
    if (f.asked.isValid()) {
      decodes_.cancel(f.id);
      f.asked = QSize();
    }
  }
}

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
      if (!room.isEmpty()) {
        // The thumbnail made with the picture, while the frames keep that size.
        const QPixmap thumb = frame.thumb.size() == frame.paint.size().scaled(room, Qt::KeepAspectRatio)
                                  ? frame.thumb
                                  : frame.paint.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(static_cast<int>(r.x() + (r.width() - thumb.width()) / 2.0),
                           static_cast<int>(r.y() + (r.height() - thumb.height()) / 2.0), thumb);
      }
    } else if (!frame.decoding) {
      painter.setPen(qcolor(C_TEXT_DIM));
      painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, frame.label);
    }
    const bool newest = i + 1 == frames.size();
    painter.setPen(QPen(qcolor(newest ? C_TEAL : C_TEAL_RULE), newest ? 3 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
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
  const QPixmap pm = items_[static_cast<std::size_t>(i)].paint;
  emit picked(path, pm);
}

void FilmStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  const int i = hit(event->position());
  if (i < 0) return;
  const Frame& frame = items_[static_cast<std::size_t>(i)];
  if (!frame.jpeg && frame.paint.isNull()) return;  // no picture, and none to come
  const QScreen* on = screen();
  if (!on) on = QGuiApplication::primaryScreen();
  const QSize box = on ? full_view_box(on->availableGeometry().size()) : QSize();
  // A picture that already holds every pixel of its photo, or one the full
  // view could not show larger, goes out at once; otherwise one is decoded for
  // the view's box first.
  if (!frame.paint.isNull() && (!frame.jpeg || serves(frame.paint.size(), frame.reduced, box))) {
    const QString path = frame.path;
    const QPixmap pm = frame.paint;
    emit opened(path, pm);
    return;
  }
  open_path_ = frame.path;
  decodes_.request(OPEN_KEY, 0, frame.path, frame.jpeg, box);
}

}  // namespace pivotta
