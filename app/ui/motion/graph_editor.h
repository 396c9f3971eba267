#pragma once
// The MOTION tab's curve graph: every moved axis's curve through the motion
// keys against key time, each axis scaled to its own padded range, the keys as
// diamonds, the ease handles of the selected key and the playhead line. A left
// press on a key selects it and dragging retimes it; dragging a handle dot of
// the selected key sets how much it eases; a left press anywhere else puts the
// playhead there and dragging scrubs it. The graph writes the time, weight and
// curve type of the owner's own key list in place and then says so by signal.
//
// GraphGeometry holds the scales, ranges, grid step, handle points and picking
// for one widget size: pure, made afresh for every paint and mouse event, so
// nothing is cached between them.
//
// GUI thread only. No time is read: times are seconds of the move.

#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "app/keyframes/curves.h"
#include "app/keyframes/motion_key.h"

class QMouseEvent;
class QPaintEvent;

namespace pivotta {

// One axis's value range: `low` at the plot's bottom edge, `high` at its top.
struct AxisRange {
  std::string axis;
  double low = 0.0;
  double high = 0.0;

  friend bool operator==(const AxisRange&, const AxisRange&) = default;
};
using AxisRanges = std::vector<AxisRange>;

// What a point of the graph hits.
struct GraphHit {
  enum Kind { NONE, KEY, HANDLE };
  Kind kind = NONE;
  int index = -1;

  friend bool operator==(const GraphHit&, const GraphHit&) = default;
};

class GraphGeometry {
 public:
  // The margins between the widget's edges and the plot, in pixels.
  static constexpr int PAD_L = 46;
  static constexpr int PAD_R = 18;
  static constexpr int PAD_T = 26;
  static constexpr int PAD_B = 30;

  // `keys` ordered by time; `clock` the seconds of the shoot per second of key
  // time (none or 0: the time axis is labelled in seconds of the move).
  GraphGeometry(const MotionKeys& keys, const std::vector<std::string>& axes, int sel, std::optional<double> clock,
                QSizeF size);

  // The time span before its 4 % margin: the move's length, at least 1 s.
  double length() const noexcept { return length_; }
  QRectF plot() const noexcept { return plot_; }
  // Key time to x, and x to key time (never below 0, not limited above).
  double x(double t) const noexcept;
  double t(double x) const noexcept;
  // Each axis of `axes` that a key holds, in that order, padded by 8, 20 or
  // 32 % of its span by its position in `axes`.
  AxisRanges ranges() const;
  // The y of value `v` of `axis` under `rng`.
  double y(const std::string& axis, double v, const AxisRanges& rng) const;
  // The grid step in labelled seconds (shoot seconds with a clock factor).
  double grid_step() const noexcept;
  // The clock factor in force: 1.0 without one.
  double clock_factor() const noexcept;
  bool clock_labels() const noexcept;
  // The handle points of key `i` on `axis` with that axis's curve: incoming
  // first; none when the key does not hold the axis.
  std::vector<QPointF> handles(int i, const std::string& axis, const AxisCurve& curve, const AxisRanges& rng) const;
  // A handle of the selected key within 8 px, else the first key whose marker
  // lies within 9 px or whose time lies within 6 px across, else nothing.
  GraphHit hit(QPointF pos) const;

  const MotionKeys& keys() const noexcept { return keys_; }
  const std::vector<std::string>& axes() const noexcept { return axes_; }
  int sel() const noexcept { return sel_; }

 private:
  const MotionKeys& keys_;
  const std::vector<std::string>& axes_;
  int sel_;
  std::optional<double> clock_;
  double length_;
  QRectF plot_;
};

class GraphEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr int PAD_L = GraphGeometry::PAD_L;
  static constexpr int PAD_R = GraphGeometry::PAD_R;
  static constexpr int PAD_T = GraphGeometry::PAD_T;
  static constexpr int PAD_B = GraphGeometry::PAD_B;

  explicit GraphEditor(QWidget* parent = nullptr);

  // The owner's key list (shared, not copied; null for none), the axes shown
  // and the selected key; repaints.
  void set_data(MotionKeys* keys, std::vector<std::string> axes, int sel);
  // Moves the playhead line (no clamping, no signal) and repaints.
  void set_playhead(double t);
  // The clock factor of the time labels; takes effect at the next repaint.
  void set_clock(std::optional<double> clock) { clock_ = clock; }

  std::optional<double> clock() const noexcept { return clock_; }
  double playhead() const noexcept { return playhead_; }
  int sel() const noexcept { return sel_; }
  const std::vector<std::string>& axes() const noexcept { return axes_; }
  // The scales and picking at the present size.
  GraphGeometry geometry() const;

 signals:
  void selected(int index);
  void keys_changed();
  void playhead_moved(double t);
  void edit_started();
  void playhead_released(double t);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Drag {
    GraphHit::Kind kind = GraphHit::NONE;  // NONE: the playhead
    int index = -1;
  };

  const MotionKeys& key_list() const noexcept;

  MotionKeys* keys_ = nullptr;
  std::vector<std::string> axes_;
  int sel_ = -1;
  double playhead_ = 0.0;
  std::optional<Drag> drag_;
  std::optional<double> clock_;
};

}  // namespace pivotta
