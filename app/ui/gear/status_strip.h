// The status strip under the header: a battery and a name per connected unit
// (a rig's members through its head), the connection state at the row's right
// end, low batteries blinking. A view of the gear: it rebuilds when the links or
// the axes change and redraws a unit when its report comes in. GUI thread only.
// Time: the clock's wall time for the last-seen charge note; the blink phase.
#pragma once

#include <string>
#include <utility>

#include <QFrame>

#include "app/units/unit_tables.h"
#include "app/core/clock.h"

class QHBoxLayout;
class QLabel;

namespace pivotta {

class BlinkPhase;
class Gear;
class StatusBattery;

class StatusStrip final : public QFrame {
  Q_OBJECT

 public:
  // `simulate`: the state line says the units are simulated.
  StatusStrip(const Gear& gear, ClockRef clock, bool simulate, BlinkPhase& blink, QWidget* parent = nullptr);

  // One battery and name per unit the links show, then the state line.
  void rebuild();
  // A unit's battery, name, charge note and colour from its latest report.
  void show_status(const std::string& mac);

 private:
  // The low batteries redrawn in the new blink phase.
  void blink_tick();

  const Gear& gear_;
  ClockRef clock_;
  bool simulate_ = false;
  QHBoxLayout* layout_ = nullptr;
  QLabel* state_ = nullptr;
  ByKey<StatusBattery*> glyphs_;
  ByKey<QLabel*> labels_;
  // Each rig member's last known charge and when it was seen.
  ByKey<std::pair<double, std::string>> last_batt_;
};

}  // namespace pivotta
