/*
 * Splits the drawing in two: battery_parts works out where the outline, tip and fill lie, and
 * paintEvent draws just what it returns. set_level feeds the stored level that each repaint reads,
 * and its clamp keeps the fill inside the outline, since battery_parts itself checks no range.
 */
#include "app/ui/gear/battery_glyph.h"

#include <algorithm>

#include <QPainter>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"

namespace pivotta {

BatteryParts battery_parts(QSizeF size, std::optional<double> level) {
  BatteryParts parts;
  parts.body = QRectF(1, 1, size.width() - 5, size.height() - 2);
  parts.tip = QRectF(parts.body.right() + 1, parts.body.center().y() - 2.5, 2.5, 5);
  if (level) {
    QRectF fill = parts.body.adjusted(2.5, 2.5, -2.5, -2.5);
    // At 30 x 14 the outline is 25 x 12 and the inside 20 x 7, so a level of 0.5 gives a fill 10
    // wide.
    fill.setWidth(fill.width() * *level);
    parts.fill = fill;
    parts.low = *level < 0.2;
  }
  return parts;
}

BatteryGlyph::BatteryGlyph(QWidget* parent) : QWidget(parent) {
  setFixedSize(30, 14);
}

void BatteryGlyph::set_level(std::optional<double> level) {
  if (level) {
    level_ = std::max(std::min(*level, 1.0), 0.0);
  } else {
    level_.reset();
  }
  update();
}

void BatteryGlyph::paintEvent(QPaintEvent*) {
  const BatteryParts parts = battery_parts(QSizeF(size()), level_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(qcolor(C_TEXT_DIM), 1.4));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(parts.body, 2, 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qcolor(C_TEXT_DIM));
  painter.drawRect(parts.tip);
  if (parts.fill) {
    painter.setBrush(qcolor(parts.low ? C_RED : C_TEAL_LT));
    painter.drawRect(*parts.fill);
  }
  painter.end();
}

}  // namespace pivotta
