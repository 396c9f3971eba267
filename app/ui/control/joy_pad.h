#pragma once
// The round joystick pad of the CONTROL tab and the floating rig panel: the user
// drags a knob inside a circle and it springs back to the centre when let go. It
// reports the deflection, x right and y up, each in -1..1, shaped by a dead zone
// and a power law: `moved` on the press and every drag step (also with an unchanged
// value), then `moved(0, 0)` and `released` when the drag ends. It is a control
// surface only: its user repeats the last value to the units at its own pace and
// stops them on `released`. No timer, no keys, no wheel. GUI thread only (signals
// are emitted from the mouse handlers); no time is read.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QMouseEvent;

namespace pivotta {

// The pad's circles at a widget size: the centre, the outer radius (half the
// shorter side less 3), the well (7 less), the knob's travel (0.62 of the outer),
// the knob (0.4 of the outer) and the label's pixel size.
struct PadGeometry {
  QPointF centre;
  double radius = 0;
  double well = 0;
  double travel = 0;
  double knob = 0;
  int label_px = 12;
};
PadGeometry pad_geometry(QSizeF size);

// The unshaped knob value for a pointer at `pos` in a pad of `size`: along the
// axes `axes` names ("x", "y", both or none; an axis not named stays 0), y up,
// pulled back onto the unit circle along its own direction when outside it.
QPointF pad_value(QPointF pos, QSizeF size, const QString& axes);

// One component after the dead zone (|v| < 0.06 gives 0) and the response law
// (|v| to the power `response`, with the sign of v). Nothing is rescaled.
double shape(double v, double response);

class JoyPad : public QWidget {
  Q_OBJECT
 public:
  explicit JoyPad(const QString& label = "PAN\nTILT", const QString& axes = "xy", double response = 2.0,
                  QWidget* parent = nullptr);

  QSize sizeHint() const override { return {190, 190}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w; }

  // The text painted on the knob; it may hold a line break.
  const QString& label() const { return label_; }
  void set_label(const QString& label);
  // The axes the pad drives: "xy", "x", "y" or "" (none).
  const QString& axes() const { return axes_; }
  void set_axes(const QString& axes);
  double response() const { return resp_; }
  bool dragging() const { return drag_; }

 signals:
  void moved(double x, double y);
  void released();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void emit_value();

  QString label_;
  QString axes_;
  double resp_;
  QPointF knob_;
  bool drag_ = false;
};

}  // namespace pivotta
