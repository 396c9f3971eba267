#pragma once
// The battery glyph of the status strip and the unit tiles: outline, nub and
// fill in one colour by the charge (green above 50 %, amber from 20 to 50 %, red
// below), a dashed muted outline with a "?" while no reading is known, and below
// 10 % a blink between red and the muted colour. Every glyph blinks in the same
// phase: the window's blink timer flips the one class-wide flag and repaints the
// low ones. GUI thread only (the flag too); no time is read here.

#include <optional>
#include <string>

#include "app/ui/gear/battery_glyph.h"

namespace pivotta {

// The colour of a charge in percent; the dimmed text colour without a reading.
std::string batt_colour(std::optional<double> pct);

class StatusBattery : public BatteryGlyph {
  Q_OBJECT

 public:
  explicit StatusBattery(QWidget* parent = nullptr);

  // The blink phase every glyph paints in; true at start.
  static bool blink_on;

  // The charge in percent, or none; the level follows and the glyph repaints.
  void set_percent(std::optional<double> pct);
  std::optional<double> percent() const { return pct_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> pct_;
};

}  // namespace pivotta
