/*
 * Draws the motion keys' curves and turns mouse presses and drags into edits of the owner's key
 * list. Painting and picking both go through a GraphGeometry built on the spot from the keys,
 * axes, selection, clock factor and widget size, so a click is tested against the same scales that
 * were drawn. A press stores in drag_ what was hit; moves then act on that record, changing a
 * key's time, its weight or the playhead, and the release clears it. Changes are announced by
 * signal, with edit_started sent before the first of them. The key list is shared with the owner,
 * so indices are checked again before use.
 */
#include "app/ui/motion/graph_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/keyframes/clock_text.h"
#include "app/keyframes/motion_tables.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/style.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

constexpr double TIME_MARGIN = 1.04;  // the plot runs on 4 % past the move's length
constexpr int RANGE_SAMPLES = 60;     // curve samples per axis counted into its range
// Pick distances in pixels to either side of the point. A handle or marker is tested across and
// down separately, so its target is a square; a column is tested across only.
constexpr double HANDLE_PICK = 8.0;
constexpr double MARKER_PICK = 9.0;
constexpr double COLUMN_PICK = 6.0;
// Must stay in ascending order: grid_step() takes the first entry that fits.
constexpr std::array<double, 16> GRID_STEPS{1,   2,   5,   10,   15,   30,   60,    120,
                                            300, 600, 900, 1800, 3600, 7200, 10800, 21600};
// Used once even the largest entry would give more than ten steps, that is for spans over 216000
// s.
constexpr double GRID_STEP_LONG = 43200.0;
constexpr std::string_view HANDLE_COLOUR = "#CDD2D3";
constexpr std::string_view SELECTED_EDGE = "#E06B6A";
constexpr std::string_view PLAIN_FILL = "#FFFFFF";

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// An axis missing from the table is drawn in teal.
QColor axis_colour(const std::string& axis) {
  for (const auto& [name, hex] : AXIS_COLOURS) {
    if (name == axis) return qcolor(hex);
  }
  return qcolor(C_TEAL);
}

// Draw order: TILT over TURN and PAN, SLIDE on top.
int draw_rank(const std::string& axis) {
  if (axis == "TILT") return 1;
  if (axis == "SLIDE") return 2;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- geometry

GraphGeometry::GraphGeometry(const MotionKeys& keys, const std::vector<std::string>& axes, int sel,
                             std::optional<double> clock, QSizeF size)
    : keys_(keys),
      axes_(axes),
      sel_(sel),
      clock_(clock),
      length_(std::max(1.0, motion_length(keys))),
      plot_(PAD_L, PAD_T, size.width() - PAD_L - PAD_R, size.height() - PAD_T - PAD_B) {}

// The plot's right edge stands for 1.04 times the length. With a length of 10 s and a plot 520 px
// wide, t = 10 lies 520 * 10 / 10.4 = 500 px from the left edge.
double GraphGeometry::x(double t) const noexcept {
  return plot_.left() + plot_.width() * t / (length_ * TIME_MARGIN);
}

// The inverse of x(). The width is taken as at least 1 so that a widget no wider than its margins
// does not divide by zero. Positions left of the plot give 0; those on the right can exceed the
// move's length, so callers limit the result themselves.
double GraphGeometry::t(double x) const noexcept {
  return std::max(0.0, (x - plot_.left()) / std::max(1.0, plot_.width()) * length_ * TIME_MARGIN);
}

AxisRanges GraphGeometry::ranges() const {
  AxisRanges out;
  for (std::size_t i = 0; i < axes_.size(); ++i) {
    const std::string& axis = axes_[i];
    std::vector<double> values;
    for (const MotionKey& key : keys_) {
      if (auto v = key.value(axis)) values.push_back(*v);
    }
    // The curve is sampled as well as the keys, so that a stretch running beyond the key values
    // widens the range. The 61 samples include both ends of the time span.
    const Curves curve = motion_curves(keys_, std::vector<std::string>{axis});
    if (!curve.empty()) {
      for (int s = 0; s <= RANGE_SAMPLES; ++s) {
        if (auto v = curve.front().second.value(length_ * s / RANGE_SAMPLES)) values.push_back(*v);
      }
    }
    // An axis without any value gets no range, and y() then puts its points on the bottom edge.
    if (values.empty()) continue;
    double low = *std::min_element(values.begin(), values.end());
    double high = *std::max_element(values.begin(), values.end());
    // A flat axis is widened by 1 each way, because y() divides by the range. A constant 30
    // becomes 29..31 and lies mid-plot after padding.
    if (high - low < 0.000001) {
      low -= 1.0;
      high += 1.0;
    }
    // The padding differs by position so that axes with alike curves do not cover each other. A
    // span of 0..100 becomes -8..108 for the first axis, -20..120 for the second and -32..132 for
    // the third; the fourth starts again at 8 %.
    const double pad = (high - low) * (0.08 + 0.12 * static_cast<double>(i % 3));
    out.push_back({axis, low - pad, high + pad});
  }
  return out;
}

// Pixel y grows downwards, so the value's share of the range is taken off the bottom edge.
double GraphGeometry::y(const std::string& axis, double v, const AxisRanges& rng) const {
  for (const AxisRange& r : rng) {
    if (r.axis == axis) return plot_.bottom() - plot_.height() * (v - r.low) / (r.high - r.low);
  }
  return plot_.bottom();
}

double GraphGeometry::clock_factor() const noexcept {
  return clock_labels() ? *clock_ : 1.0;
}

// A factor of 0 counts as none, which also keeps paintEvent() from dividing by it.
bool GraphGeometry::clock_labels() const noexcept {
  return clock_ && *clock_ != 0.0;
}

// Picks the smallest step that cuts the labelled span into at most ten. A 45 s move without a
// clock gives 22.5 steps of 2 but 9 of 5, so 5 is chosen; with a factor of 60 the span is 2700 s
// and the step 300.
double GraphGeometry::grid_step() const noexcept {
  const double span = length_ * clock_factor();
  for (double step : GRID_STEPS) {
    if (span / step <= 10.0) return step;
  }
  return GRID_STEP_LONG;
}

std::vector<QPointF> GraphGeometry::handles(int i, const std::string& axis, const AxisCurve& curve,
                                            const AxisRanges& rng) const {
  std::vector<QPointF> out;
  if (i < 0 || static_cast<std::size_t>(i) >= keys_.size()) return out;
  const MotionKey& key = keys_[static_cast<std::size_t>(i)];
  if (!key.v.contains(axis)) return out;
  // A segment's points 0 and 3 are its ends and 1 and 2 its handles. The key is found by comparing
  // times, with a small tolerance for rounding. A key where one segment ends and the next begins
  // has two handles, an end key one.
  for (const Segment& seg : curve.segs()) {
    if (std::abs(seg[0].t - key.t) < 1e-9) out.emplace_back(x(seg[1].t), y(axis, seg[1].y, rng));
    if (std::abs(seg[3].t - key.t) < 1e-9) out.emplace_back(x(seg[2].t), y(axis, seg[2].y, rng));
  }
  return out;
}

// Handles are tried first, so one lying over a marker can still be grabbed. The result names only
// the key, not the axis or side, because both handles set the same weight.
GraphHit GraphGeometry::hit(QPointF pos) const {
  const AxisRanges rng = ranges();
  const Curves curves = motion_curves(keys_, axes_);
  if (sel_ >= 0 && static_cast<std::size_t>(sel_) < keys_.size()) {
    for (const auto& [axis, curve] : curves) {
      for (const QPointF& h : handles(sel_, axis, curve, rng)) {
        if (std::abs(pos.x() - h.x()) < HANDLE_PICK && std::abs(pos.y() - h.y()) < HANDLE_PICK) {
          return {GraphHit::HANDLE, sel_};
        }
      }
    }
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const MotionKey& key = keys_[i];
    const double kx = x(key.t);
    for (const auto& [axis, curve] : curves) {
      const auto v = key.value(axis);
      if (v && std::abs(pos.x() - kx) < MARKER_PICK && std::abs(pos.y() - y(axis, *v, rng)) < MARKER_PICK) {
        return {GraphHit::KEY, static_cast<int>(i)};
      }
    }
    // Tested before moving on to the next key, so where keys crowd together an earlier key's
    // column wins over a later key's marker. With keys at x = 100 and 104, a press at 104 picks
    // the first.
    if (std::abs(pos.x() - kx) < COLUMN_PICK) return {GraphHit::KEY, static_cast<int>(i)};
  }
  return {};
}

// ---------------------------------------------------------------- the widget

GraphEditor::GraphEditor(QWidget* parent) : QWidget(parent) {
  setMinimumSize(420, 260);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMouseTracking(true);
}

// The empty list is static because GraphGeometry keeps a reference to what is returned here; a
// temporary would be gone by then.
const MotionKeys& GraphEditor::key_list() const noexcept {
  static const MotionKeys none;
  return keys_ ? *keys_ : none;
}

// The list stays the owner's and must outlive its use here, or be replaced by another call. `sel`
// is stored unchecked; painting and picking test it against the list's size.
void GraphEditor::set_data(MotionKeys* keys, std::vector<std::string> axes, int sel) {
  keys_ = keys;
  axes_ = std::move(axes);
  sel_ = sel;
  update();
}

void GraphEditor::set_playhead(double t) {
  playhead_ = t;
  update();
}

// The result refers to the key list and axes_ rather than copying them, so use it within one event
// and do not keep it. The name hides QWidget::geometry(), which has to be called with its class
// name.
GraphGeometry GraphEditor::geometry() const {
  return GraphGeometry(key_list(), axes_, sel_, clock_, QSizeF(size()));
}

void GraphEditor::paintEvent(QPaintEvent* /*event*/) {
  const GraphGeometry g = geometry();
  const MotionKeys& keys = key_list();
  const QRectF plot = g.plot();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), qcolor(C_BLACK));
  p.setFont(cond_font(12));

  // Time grid and labels.
  const double k = g.clock_factor();
  const double step = g.grid_step();
  // The loop counts in labelled seconds and divides by k to get back to key time. For a 45 s move
  // with a factor of 60, the end is 2808 and the last line, at 2700, stands at key time 45.
  const double end = g.length() * k * TIME_MARGIN;
  for (double s = 0.0; s <= end; s += step) {
    const double x = g.x(s / k);
    p.setPen(QPen(qcolor(C_SURFACE), 1));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    p.setPen(qcolor(C_TEXT_DIM));
    const std::string label = g.clock_labels() ? fmt_clock(s) : pyfmt::g(s) + "s";
    p.drawText(QRectF(x - 36, plot.bottom() + 4, 72, 18), Qt::AlignCenter, qs(label));
  }
  p.setPen(QPen(qcolor(C_SURFACE), 1));
  for (int i = 0; i <= 4; ++i) {
    const double y = plot.top() + plot.height() * i / 4;
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }

  // Without keys the painting ends here, so no playhead is drawn either.
  if (keys.empty()) {
    p.setPen(qcolor(C_TEXT_DIM));
    p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap,
               "Pose the rig (by hand or with RIG CONTROL, Ctrl+J) and press SET START HERE,\n"
               "then pose the end and press SET END HERE.");
    return;
  }

  const AxisRanges rng = g.ranges();
  double lx = plot.left() + 6;
  for (const AxisRange& r : rng) {
    p.setPen(axis_colour(r.axis));
    const std::string text = r.axis + "  " + pyfmt::fixed(r.low, 1) + ".." + pyfmt::fixed(r.high, 1) +
                             std::string(axis_unit(r.axis));
    p.drawText(QRectF(lx, 4, 120, 18), Qt::AlignLeft | Qt::AlignVCenter, qs(text));
    lx += 150;
  }

  // Curves, sampled one point per 3 px of plot width.
  const Curves curves = g.axes().empty() ? Curves{} : motion_curves(keys, g.axes());
  // Pointers are sorted instead of copying the curves; they stay valid as long as `curves` is
  // unchanged. The stable sort keeps the given order among axes of equal rank.
  std::vector<const Curves::value_type*> order;
  for (const auto& c : curves) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return draw_rank(a->first) < draw_rank(b->first); });
  // A plot 600 px wide gets 200 pieces; one narrower than 180 px still gets 60.
  const int n = std::max(60, static_cast<int>(plot.width() / 3));
  for (const auto* c : order) {
    const std::string& axis = c->first;
    QPolygonF line;
    line.reserve(n + 1);
    for (int j = 0; j <= n; ++j) {
      const double t = g.length() * j / n;
      line.append(QPointF(g.x(t), g.y(axis, c->second.value(t).value_or(0.0), rng)));
    }
    // PAN and TURN lie at the bottom and are drawn thicker, so they still show on both sides of a
    // curve that runs over them.
    QPen pen(axis_colour(axis), axis == "PAN" || axis == "TURN" ? 4.0 : 2.5);
    pen.setCapStyle(Qt::RoundCap);
    // The samples lie 3 px apart, so the joins do not show; mitred ones stroke
    // in two thirds of the time of the default bevels.
    pen.setJoinStyle(Qt::MiterJoin);
    // SLIDE comes last, and its dashes let the curves beneath show through.
    if (axis == "SLIDE") {
      pen.setStyle(Qt::DashLine);
      pen.setWidthF(2.2);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
  }

  // The selected key's ease handles.
  const int sel = g.sel();
  // The sign is tested before the cast, since -1 would turn into a huge index.
  const bool has_sel = sel >= 0 && static_cast<std::size_t>(sel) < keys.size();
  if (has_sel) {
    const MotionKey& key = keys[static_cast<std::size_t>(sel)];
    for (const auto& [axis, curve] : curves) {
      const auto v = key.value(axis);
      if (!v) continue;
      const QPointF kp(g.x(key.t), g.y(axis, *v, rng));
      for (const QPointF& h : g.handles(sel, axis, curve, rng)) {
        p.setPen(QPen(qcolor(HANDLE_COLOUR), 2));
        p.drawLine(kp, h);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(HANDLE_COLOUR));
        p.drawEllipse(h, 5, 5);
      }
    }
  }

  // Key markers.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool is_sel = has_sel && static_cast<int>(i) == sel;
    const double s = is_sel ? 8 : 6;
    p.setPen(QPen(qcolor(is_sel ? SELECTED_EDGE : C_TEAL), 2));
    p.setBrush(qcolor(is_sel ? C_RED : PLAIN_FILL));
    // A key gets one diamond for each axis it holds a value on; the others are skipped.
    for (const auto& [axis, curve] : curves) {
      const auto v = keys[i].value(axis);
      if (!v) continue;
      const QPointF c(g.x(keys[i].t), g.y(axis, *v, rng));
      const QPolygonF diamond({QPointF(c.x(), c.y() - s), QPointF(c.x() + s, c.y()), QPointF(c.x(), c.y() + s),
                               QPointF(c.x() - s, c.y())});
      p.drawPolygon(diamond);
    }
  }

  // The playhead.
  const double px = g.x(playhead_);
  p.setPen(QPen(qcolor(C_TEXT), 1, Qt::DashLine));
  p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
}

// Other buttons are ignored so that the event can pass on to the parent widget.
void GraphEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const GraphGeometry g = geometry();
  const GraphHit hit = g.hit(event->position());
  if (hit.kind == GraphHit::KEY) {
    // The selection changes before the signals go out, so a slot that asks for sel() gets the new
    // key. edit_started follows while the key still has its old time, which lets a listener keep
    // the state from before the drag.
    sel_ = hit.index;
    emit selected(hit.index);
    drag_ = Drag{GraphHit::KEY, hit.index};
    emit edit_started();
  } else if (hit.kind == GraphHit::HANDLE) {
    drag_ = Drag{GraphHit::HANDLE, hit.index};
    emit edit_started();
  } else {
    // A drag of kind NONE means scrubbing; it differs from an empty drag_, which means that
    // nothing is held.
    drag_ = Drag{GraphHit::NONE, -1};
    playhead_ = std::min(g.t(event->position().x()), motion_length(key_list()));
    emit playhead_moved(playhead_);
  }
  update();
}

void GraphEditor::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking is on, so moves also arrive with no button down; they end here.
  if (!drag_) return;
  const Drag d = *drag_;
  const double t = geometry().t(event->position().x());
  const std::size_t n = keys_ ? keys_->size() : 0;
  if (d.kind == GraphHit::KEY) {
    // The first key can be selected but not retimed, so index 0 is left out.
    if (d.index > 0 && static_cast<std::size_t>(d.index) < n) {
      MotionKeys& keys = *keys_;
      const auto i = static_cast<std::size_t>(d.index);
      // A key stays 0.1 s clear of its neighbours, which keeps the list in time order. Between
      // keys at 2.0 and 5.0, a pointer at 5.37 gives 4.9. The last key has no neighbour after it
      // and so practically no upper limit.
      const double lo = keys[i - 1].t + 0.1;
      const double hi = i + 1 < n ? keys[i + 1].t - 0.1 : 1e9;
      keys[i].t = pyfmt::round(std::max(lo, std::min(hi, t)), 2);
      emit keys_changed();
    }
  } else if (d.kind == GraphHit::HANDLE) {
    if (d.index >= 0 && static_cast<std::size_t>(d.index) < n) {
      MotionKeys& keys = *keys_;
      const auto i = static_cast<std::size_t>(d.index);
      MotionKey& k = keys[i];
      // The distance to the nearer neighbour in time. An only key has none, so dragging its handle
      // changes nothing.
      std::optional<double> gap;
      if (i > 0) gap = k.t - keys[i - 1].t;
      if (i + 1 < n) gap = std::min(gap.value_or(keys[i + 1].t - k.t), keys[i + 1].t - k.t);
      if (gap) {
        // Only the sideways distance counts, and either side gives the same weight. For a key at 4
        // with neighbours at 2 and 10 the gap is 2: a pointer at 5 gives 0.5, while one at 7 gives
        // 1.5, which is cut to 0.95.
        const double ratio = std::abs(t - k.t) / std::max(1e-6, *gap);
        k.w = pyfmt::round(std::max(0.05, std::min(0.95, ratio)), 3);
        // A linear key turns into an eased one when its handle is dragged; other curve types are
        // kept.
        if (k.mode() == Interp::LINEAR) k.interp = "ease";
        emit keys_changed();
      }
    }
  } else {
    playhead_ = std::min(t, motion_length(key_list()));
    emit playhead_moved(playhead_);
  }
  update();
}

void GraphEditor::mouseReleaseEvent(QMouseEvent* /*event*/) {
  // drag_ is emptied before the signal, so a slot that runs now finds no drag in progress. Only a
  // scrub reports its end; key and handle drags have already reported each change.
  const std::optional<Drag> d = std::exchange(drag_, std::nullopt);
  if (d && d->kind == GraphHit::NONE) emit playhead_released(playhead_);
}

}  // namespace pivotta
