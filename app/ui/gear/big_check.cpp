/*
 * Draws a tick box from two inputs, the stored tick and the widget's enabled state. set_checked
 * stores the tick and asks for a repaint, and paintEvent then picks either a filled box with a
 * tick or an outlined black one.
 */
#include "app/ui/gear/big_check.h"

#include <QPainter>
#include <QPolygonF>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"

namespace pivotta {

BigCheck::BigCheck(QWidget* parent) : QWidget(parent) {
  setFixedSize(34, 34);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BigCheck::set_checked(bool on) {
  on_ = on;
  update();
}

void BigCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(2, 2, width() - 4, height() - 4);
  const bool enabled = isEnabled();
  if (on_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolor(enabled ? C_TEAL : C_TEAL_DEEP));
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(QPen(qcolor(C_TEXT), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick's corners are fractions of the box. In the 30 x 30 box at (2, 2) they fall on (9.2,
    // 17.6), (14.9, 23.3) and (25.1, 11.3).
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const QPolygonF tick({QPointF(x + 0.24 * w, y + 0.52 * h), QPointF(x + 0.43 * w, y + 0.71 * h),
                          QPointF(x + 0.77 * w, y + 0.31 * h)});
    painter.drawPolyline(tick);
  } else {
    painter.setPen(QPen(qcolor(enabled ? C_TEAL_EDGE : C_SURFACE), 2.5));
    painter.setBrush(qcolor(C_BLACK));
    painter.drawRoundedRect(box, 5, 5);
  }
  painter.end();
}

}  // namespace pivotta
