/*
 * Paints a battery from two values kept side by side: the percentage as given picks the colour and
 * the blink, while the base class's clamped level sets the length of the fill. set_percent updates
 * both and the base class asks for the repaint. The blink flag is shared by all glyphs and just
 * read here, so whoever flips it must also repaint them.
 */
#include "app/ui/gear/status_battery.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QPainter>
#include <QPen>

#include "app/control/readouts.h"
#include "app/core/palette.h"
#include "app/ui/widgets/style.h"

namespace pivotta {

bool StatusBattery::blink_on = true;

// One colour rule for the strip, the tiles and the readouts.
std::string batt_colour(std::optional<double> pct) { return battery_colour(pct); }

StatusBattery::StatusBattery(QWidget* parent) : BatteryGlyph(parent) {}

void StatusBattery::set_percent(std::optional<double> pct) {
  pct_ = pct;
  // 130 % is kept as 130 but fills the glyph just to its end, because set_level clamps 1.3 to 1.
  set_level(pct ? std::optional<double>(*pct / 100.0) : std::nullopt);
}

void StatusBattery::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  std::string c = batt_colour(pct_);
  if (pct_ && *pct_ < 10.0 && !blink_on) c = std::string(C_TEXT_MUTED);
  const QRectF body(1.0, 1.0, width() - 5.0, height() - 2.0);
  const QRectF nub(body.right() + 1.0, body.center().y() - 2.5, 2.5, 5.0);
  if (!pct_) {
    const QColor muted = qcolor(C_TEXT_MUTED);
    QPen pen(muted, 1.2);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 2.0, 2.0);
    p.fillRect(nub, muted);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(8, static_cast<int>(std::floor(body.height() - 3.0))));
    p.setFont(font);
    p.setPen(muted);
    p.drawText(body, Qt::AlignCenter, QStringLiteral("?"));
    return;
  }
  const QColor colour = qcolor(c);
  p.setPen(QPen(colour, 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(body, 2.0, 2.0);
  p.fillRect(nub, colour);
  if (const std::optional<double> lvl = level()) {
    QRectF inner = body.adjusted(2.5, 2.5, -2.5, -2.5);
    // At least 1 px wide, so an empty battery still shows a sliver. At 30 x 14 the inside is 20
    // wide, and 50 % fills 10.
    inner.setWidth(std::max(1.0, inner.width() * *lvl));
    p.fillRect(inner, colour);
  }
}

}  // namespace pivotta
