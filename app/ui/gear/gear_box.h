// The YOUR GEAR box: the list of unit tiles (tick, name, role, state chip,
// battery), the link box and the SCAN, CONNECT and DISCONNECT ALL buttons. A
// view of the gear: it hands the gear the user's presses and shows what the
// gear announces; the one question it asks itself is a unit's name. GUI thread
// only. Time: the scheduler (the list's height once the tiles are laid out); the
// blink phase.
#pragma once

#include <functional>
#include <string>

#include <QGroupBox>

#include "app/core/services.h"
#include "app/units/unit_tables.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pivotta {

class AskGuard;
class BlinkPhase;
class Gear;
class UnitTile;

class GearBox final : public QGroupBox {
  Q_OBJECT

 public:
  struct Deps {
    Gear& gear;
    AskGuard& asking;               // the name question
    Scheduler& scheduler;           // the list's height, once laid out
    std::function<bool()> busy;     // something drives the units: the tiles and buttons are held
    BlinkPhase& blink;
  };
  explicit GearBox(Deps deps, QWidget* parent = nullptr);

  // One tile per listed unit, made anew.
  void rebuild_tiles();
  // Every tile's text, tick, state and role from the gear, and its battery when
  // the strip shows the unit.
  void refresh_tiles();
  // SCAN, CONNECT and DISCONNECT ALL as the gear allows them now.
  void update_buttons();

 private:
  // The list tall enough for four tiles (or the hint).
  void fit_tiles();
  void on_rename(const std::string& mac);
  // The tile's battery, for a unit the strip shows.
  void show_battery(const std::string& mac);

  Deps d_;
  QWidget* tiles_host_ = nullptr;
  QVBoxLayout* tiles_layout_ = nullptr;
  QLabel* tiles_empty_ = nullptr;
  QScrollArea* tiles_scroll_ = nullptr;
  QCheckBox* chk_link_ = nullptr;
  QPushButton* btn_scan_ = nullptr;
  QPushButton* btn_connect_ = nullptr;
  QPushButton* btn_disconnect_ = nullptr;
  ByKey<UnitTile*> tiles_;
};

}  // namespace pivotta
