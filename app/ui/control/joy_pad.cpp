/*
 * Turns mouse drags into a deflection and paints the pad. A press or drag step goes through
 * pad_value into knob_, which stays unshaped; emit_value shapes only what it sends, so the painted
 * knob follows the pointer while listeners get the softened value. Handlers and painting share
 * pad_geometry, which keeps the two in step.
 */
#include "app/ui/control/joy_pad.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "app/core/palette.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/style.h"

namespace pivotta {

PadGeometry pad_geometry(QSizeF size) {
  PadGeometry g;
  g.centre = QPointF(size.width() / 2.0, size.height() / 2.0);
  g.radius = std::min(size.width(), size.height()) / 2.0 - 3;
  g.well = g.radius - 7;
  // A 190 by 190 pad gives radius 92 and travel of about 57. Both sides must exceed 6 pixels, or
  // pad_value has no positive travel to divide by.
  g.travel = g.radius * 0.62;
  g.knob = g.radius * 0.4;
  g.label_px = std::max(12, static_cast<int>(g.radius * 0.2));
  return g;
}

QPointF pad_value(QPointF pos, QSizeF size, const QString& axes) {
  const PadGeometry g = pad_geometry(size);
  // An axis not named is zeroed before the length is taken, so vertical movement never shrinks an
  // x-only value. With both axes, one full travel right and up gives (1, 1), length 1.41, pulled
  // back to about (0.71, 0.71).
  double x = axes.contains('x') ? (pos.x() - g.centre.x()) / g.travel : 0.0;
  double y = axes.contains('y') ? -(pos.y() - g.centre.y()) / g.travel : 0.0;
  const double n = std::hypot(x, y);
  if (n > 1.0) {
    x /= n;
    y /= n;
  }
  return {x, y};
}

double shape(double v, double response) {
  if (std::abs(v) < 0.06) return 0.0;
  // The power is taken of the size and the sign put back, since a negative base with a fractional
  // exponent gives NaN. With response 2, -0.5 becomes -0.25.
  return std::copysign(std::pow(std::abs(v), response), v);
}

JoyPad::JoyPad(const QString& label, const QString& axes, double response, QWidget* parent)
    : QWidget(parent), label_(label), axes_(axes), resp_(response) {
  setMinimumSize(150, 150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::OpenHandCursor);
}

void JoyPad::set_label(const QString& label) {
  label_ = label;
  update();
}

void JoyPad::set_axes(const QString& axes) {
  axes_ = axes;
  update();
}

void JoyPad::emit_value() {
  emit moved(shape(knob_.x(), resp_), shape(knob_.y(), resp_));
}

void JoyPad::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drag_ = true;
  setCursor(Qt::ClosedHandCursor);
  knob_ = pad_value(event->position(), QSizeF(size()), axes_);
  emit_value();
  update();
}

void JoyPad::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_) return;
  knob_ = pad_value(event->position(), QSizeF(size()), axes_);
  emit_value();
  update();
}

void JoyPad::mouseReleaseEvent(QMouseEvent*) {
  if (!drag_) return;
  // Cleared before the signals, so a slot that asks dragging() already sees the drag over.
  drag_ = false;
  setCursor(Qt::OpenHandCursor);
  knob_ = QPointF(0, 0);
  emit moved(0.0, 0.0);
  emit released();
  update();
}

void JoyPad::paintEvent(QPaintEvent*) {
  const PadGeometry g = pad_geometry(QSizeF(size()));
  const QPointF c = g.centre;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  painter.setPen(QPen(qcolor(C_TEAL), 2));
  painter.setBrush(qcolor(C_BG));
  painter.drawEllipse(c, g.radius, g.radius);

  painter.setPen(QPen(qcolor(C_TEAL_RING), 1.5));
  painter.setBrush(qcolor(C_TEAL_DEEP));
  painter.drawEllipse(c, g.well, g.well);

  painter.setPen(QPen(qcolor(C_BG), 2));
  if (axes_.contains('y')) painter.drawLine(QPointF(c.x(), c.y() - g.well), QPointF(c.x(), c.y() + g.well));
  painter.drawLine(QPointF(c.x() - g.well, c.y()), QPointF(c.x() + g.well, c.y()));

  // y is subtracted because the value counts upwards and widget pixels downwards.
  const QPointF k(c.x() + knob_.x() * g.travel, c.y() - knob_.y() * g.travel);
  painter.setPen(QPen(qcolor(C_TEAL_RING), 4));
  painter.setBrush(qcolor(drag_ ? C_TEAL : C_TEAL_LT));
  painter.drawEllipse(k, g.knob, g.knob);

  painter.setPen(qcolor(C_TEXT));
  painter.setFont(cond_font(g.label_px));
  painter.drawText(QRectF(k.x() - g.knob, k.y() - g.knob, 2 * g.knob, 2 * g.knob), Qt::AlignCenter, label_);
  painter.end();
}

}  // namespace pivotta
