#pragma once
// The theme's plain battery symbol for the status strip: a fixed 30 x 14 px
// widget with an outline and a tip in the dimmed text colour and, inside, a fill
// as long as the level, red below 20 % and light teal from there up; no fill for
// an unknown level. The status battery derives from it, keeps its size, level and
// set_level, and paints itself its own way. GUI thread only; no time is read (no
// timer, no animation).

#include <optional>

#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace pivotta {

// Where the glyph's parts lie at `size` for `level` (already 0..1, or none).
struct BatteryParts {
  QRectF body;                 // the outline's rectangle
  QRectF tip;                  // the terminal at the right
  std::optional<QRectF> fill;  // none for an unknown level; zero wide at 0
  bool low = false;            // the fill is red
};
BatteryParts battery_parts(QSizeF size, std::optional<double> level);

class BatteryGlyph : public QWidget {
  Q_OBJECT
 public:
  explicit BatteryGlyph(QWidget* parent = nullptr);

  // Keeps `level` clamped to 0..1 (none: unknown) and repaints, also when the
  // value is unchanged.
  void set_level(std::optional<double> level);

 protected:
  // The level shown, for a derived glyph that paints itself.
  std::optional<double> level() const { return level_; }
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> level_;
};

}  // namespace pivotta
