/*
 * Turns a shot plan into outlines and a shaded picture of the sphere, then paints both.
 * frame_outlines() projects each shot's edge to yaw and pitch and decides whether it rings a pole;
 * set_plan() keeps the result and either makes the masks at once or parks the plan for
 * build_pending(). shade() combines masks_ with done_ and now_ into qimg_, so progress costs a
 * recolouring but no new masks.
 */
#include "app/ui/panorama/pano_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include "app/core/palette.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

QColor colour(std::string_view hex, int alpha = 255) {
  QColor c(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
  c.setAlpha(alpha);
  return c;
}

// Brings an angle into the range from -180 up to, but not including, 180: 190 becomes 370 mod 360
// - 180 = -170.
double wrap(double d) { return daderuvid::pyfmt::mod(d + 180.0, 360.0) - 180.0; }

// Whole turns at which each outline is drawn again. Unwrapped yaws may pass 180: a frame spanning
// 170 to 200 also needs its copy at -190 to -160 to show at the left border. The clip in
// paintEvent() cuts off the rest.
constexpr std::array<double, 5> SHIFTS = {-720.0, -360.0, 0.0, 360.0, 720.0};

QPolygonF to_poly(const std::vector<Angles>& pts, const QRectF& r, double shift) {
  QPolygonF poly;
  poly.reserve(static_cast<qsizetype>(pts.size()));
  for (const Angles& a : pts) {
    poly << QPointF(r.x() + (a.yaw + shift + 180.0) / 360.0 * r.width(), r.y() + (90.0 - a.pitch) / 180.0 * r.height());
  }
  return poly;
}

}  // namespace

std::vector<FrameOutline> frame_outlines(const std::vector<Shot>& shots, double H, double V, Lens lens) {
  const Extent half = halves({H, V}, lens);
  const std::vector<ImagePoint> edge = frame_edge(half, lens, lens == Lens::rect ? 12 : 36);
  std::vector<FrameOutline> out;
  for (const Shot& s : shots) {
    std::vector<Angles> pts;
    pts.reserve(edge.size());
    for (const ImagePoint& p : edge) {
      const Angles a = dir_angles(img_dir(s.yaw, s.pitch, p.u, p.v, lens));
      // At a pole the yaw means nothing.
      if (std::abs(a.pitch) < 89.9) pts.push_back(a);
    }
    if (pts.size() < 3) continue;
    // The first point is put within half a turn of the shot's yaw and each later one within half a
    // turn of the point before it. So 179 followed by -179 is stored as 181, and the outline does
    // not jump across the map.
    pts[0].yaw = s.yaw + wrap(pts[0].yaw - s.yaw);
    for (std::size_t i = 1; i < pts.size(); ++i) pts[i].yaw = pts[i - 1].yaw + wrap(pts[i].yaw - pts[i - 1].yaw);
    const double first = pts.front().yaw;
    const double last = pts.back().yaw;
    // Yaw travelled round the closed edge, the step back to the start included. Beside the poles
    // it comes to about 0 (10 + wrap(-10) = 0), round a pole to about 360 either way (350 +
    // wrap(-350) = 360), so 180 tells the two apart.
    const double net = (last - first) + wrap(first - last);
    if (std::abs(net) > 180.0) {
      double sum = 0.0;
      for (const Angles& a : pts) sum += a.pitch;
      const double pole = sum > 0.0 ? 90.0 : -90.0;
      const double close_y = first + net;
      FrameOutline cap{"cap", pts, {}, pole};
      // Repeating the first pitch at the closing yaw completes the ring; the fill then runs to the
      // pole's row and back along it to the starting yaw.
      cap.points.push_back({close_y, pts.front().pitch});
      cap.filled = cap.points;
      cap.filled.push_back({close_y, pole});
      cap.filled.push_back({first, pole});
      out.push_back(std::move(cap));
    } else {
      out.push_back(FrameOutline{"poly", std::move(pts), {}, 0.0});
    }
  }
  return out;
}

PanoMap::PanoMap(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PanoMap::set_plan(const std::vector<Shot>& shots, double H, double V, Lens lens) {
  polys_ = frame_outlines(shots, H, V, lens);
  done_ = 0;
  now_ = -1;
  pending_.reset();
  masks_.reset();
  // While hidden, the plan is just copied, replacing one parked earlier. The old picture is
  // dropped so that it cannot appear under the new outlines.
  if (shading_ && !isVisible()) {
    pending_ = Pending{shots, halves({H, V}, lens), lens};
    qimg_ = QImage();
  } else {
    if (shading_) masks_ = coverage_masks(shots, halves({H, V}, lens), lens);
    shade();
  }
  update();
}

void PanoMap::build_pending() const {
  if (!pending_) return;
  // shade() reads the current done_ and now_, so progress reported while the plan was waiting is
  // in the picture.
  const Pending plan = std::move(*pending_);
  pending_.reset();
  masks_ = coverage_masks(plan.shots, plan.half, plan.lens);
  shade();
}

void PanoMap::showEvent(QShowEvent* event) {
  build_pending();
  QWidget::showEvent(event);
}

void PanoMap::set_progress(int done, int now) {
  done_ = done;
  now_ = now;
  // A pending plan has no masks to colour yet; build_pending() will use the numbers just stored.
  if (!pending_) shade();
  update();
}

void PanoMap::shade() const {
  if (!masks_) {
    qimg_ = QImage();
    return;
  }
  const CoverageMasks& m = *masks_;
  const std::size_t per = m.cells_per_shot();
  if (qimg_.width() != m.cols || qimg_.height() != m.rows || qimg_.format() != QImage::Format_RGBA8888) {
    qimg_ = QImage(m.cols, m.rows, QImage::Format_RGBA8888);
  }
  count_.assign(per, 0);
  flag_.assign(per, 0);
  std::uint8_t* cnt = count_.data();
  for (int s = 0; s < m.shots; ++s) {
    const std::uint8_t* mask = m.shot(s);
    // The count is capped at 3 because it indexes the four entries of ALPHA below.
    for (std::size_t k = 0; k < per; ++k) cnt[k] = static_cast<std::uint8_t>(std::min(cnt[k] + mask[k], 3));
  }
  std::uint8_t* seen_done = flag_.data();
  // Clamped so that a larger done count does not read past the last mask.
  const int n_done = std::min(done_, m.shots);
  for (int s = 0; s < n_done; ++s) {
    const std::uint8_t* mask = m.shot(s);
    for (std::size_t k = 0; k < per; ++k) seen_done[k] |= mask[k];
  }
  const std::uint8_t* now_mask = now_ >= 0 && now_ < m.shots ? m.shot(now_) : nullptr;
  static constexpr std::array<std::uint8_t, 4> ALPHA = {0, 55, 105, 150};
  const QColor teal = colour(C_TEAL);
  const QColor red = colour(C_RED);
  const auto tr = static_cast<std::uint8_t>(teal.red()), tg = static_cast<std::uint8_t>(teal.green()),
             tb = static_cast<std::uint8_t>(teal.blue());
  const auto rr = static_cast<std::uint8_t>(red.red()), rg = static_cast<std::uint8_t>(red.green()),
             rb = static_cast<std::uint8_t>(red.blue());
  for (int i = 0; i < m.rows; ++i) {
    std::uint8_t* px = qimg_.scanLine(i);
    const std::size_t base = static_cast<std::size_t>(i) * m.cols;
    for (int j = 0; j < m.cols; ++j, px += 4) {
      const std::size_t k = base + j;
      // The frame being taken wins over done and overlap colours. A cell no frame sees gets alpha
      // 0, which lets the black background through.
      if (now_mask != nullptr && now_mask[k] != 0) {
        px[0] = rr, px[1] = rg, px[2] = rb, px[3] = 170;
      } else {
        px[0] = tr, px[1] = tg, px[2] = tb;
        px[3] = seen_done[k] != 0 ? 215 : ALPHA[cnt[k]];
      }
    }
  }
}

QRectF PanoMap::map_rect(QSize size) {
  // For a 602 x 202 widget the width is min(600, 400) = 400 and the height 200, placed at (101,
  // 1). A widget smaller than its margins gives width 0, not a negative one.
  const int w = std::max(0, std::min(size.width() - 2, 2 * (size.height() - 2)));
  const double hh = w / 2.0;
  return {(size.width() - w) / 2.0, (size.height() - hh) / 2.0, static_cast<double>(w), hh};
}

void PanoMap::paintEvent(QPaintEvent*) {
  build_pending();  // a hidden map grabbed: nothing was left for its showing
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = map_rect(size());
  p.fillRect(r, colour(C_BLACK));
  const bool shaded = masks_.has_value();
  if (shaded && !qimg_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(r, qimg_);
  }
  p.setPen(QPen(colour(C_SURFACE), 1));
  for (int yaw = -150; yaw <= 180; yaw += 30) {
    const double x = r.x() + (yaw + 180.0) / 360.0 * r.width();
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.top() + r.height()));
  }
  for (int pitch = -60; pitch <= 60; pitch += 30) {
    const double y = r.y() + (90.0 - pitch) / 180.0 * r.height();
    p.drawLine(QPointF(r.left(), y), QPointF(r.left() + r.width(), y));
  }
  p.setClipRect(r);
  for (std::size_t i = 0; i < polys_.size(); ++i) {
    const FrameOutline& o = polys_[i];
    const bool done = static_cast<int>(i) < done_;
    const bool now = static_cast<int>(i) == now_;
    QColor line = now ? colour(C_RED) : colour(C_TEAL);
    if (!now && !done) line.setAlpha(150);
    const QColor fill = colour(C_TEAL, done ? 110 : 26);
    const QPen pen(line, now ? 3.0 : 2.0);
    if (o.kind == "cap") {
      if (shaded) continue;
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      for (double shift : SHIFTS) p.drawPolygon(to_poly(o.filled, r, shift), Qt::WindingFill);
      // The edge is drawn apart from the fill, so no line runs along the pole's row or down the
      // sides that close the band.
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      for (double shift : SHIFTS) p.drawPolyline(to_poly(o.points, r, shift));
      continue;
    }
    p.setPen(pen);
    if (shaded) {
      p.setBrush(Qt::NoBrush);
    } else {
      p.setBrush(fill);
    }
    for (double shift : SHIFTS) p.drawPolygon(to_poly(o.points, r, shift), Qt::WindingFill);
  }
  p.setClipping(false);
  p.setPen(QPen(colour(C_TEXT_DIM), 1));
  p.drawText(QRectF(r.x() + 4, r.y() + 2, 120, 16), QStringLiteral("zenith"));
  p.drawText(QRectF(r.x() + 4, r.y() + r.height() - 18, 120, 16), QStringLiteral("nadir"));
}

}  // namespace pivotta
