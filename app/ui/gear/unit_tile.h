#pragma once
// The tile of one unit in range in the YOUR GEAR list: a big tick box, the
// unit's name, a line on what it is, its battery, its link state and, on a
// head's tile, what the head is used as, with a NAME button. The tile holds no
// policy: it shows what the list code tells it and reports what the user does,
// always naming the unit by its address. Programmatic changes (set_checked,
// set_use_as) never emit; only the user's press, choice and click do.
//
// GUI thread only; no time is read.

#include <optional>
#include <string>

#include <QFrame>

#include "app/core/scan_row.h"

class QLabel;
class QPushButton;

namespace pivotta {

class BigCheck;
class ElideLabel;
class NoScrollComboBox;
class StatusBattery;

class UnitTile : public QFrame {
  Q_OBJECT

 public:
  explicit UnitTile(const ScanRow& unit, QWidget* parent = nullptr);

  // Shows role `key` in the USE AS box (the first entry for an unknown key)
  // without emitting; nothing on a tile without the box.
  void set_use_as(const std::string& key);
  void set_checked(bool on);
  bool is_checked() const { return checked_; }
  // The first line and the whole second line (cut with an ellipsis when too
  // long, whole in its tooltip); both shown as plain text.
  void set_text(const QString& title, const QString& sub);
  // The state chip's text and its text colour ("#RRGGBB").
  void set_state(const QString& text, const std::string& colour);
  // The battery in percent, or none (glyph and percentage hidden).
  void set_battery(std::optional<double> pct);

  const std::string mac;
  BigCheck* check = nullptr;
  QLabel* title = nullptr;
  ElideLabel* sub = nullptr;
  StatusBattery* batt = nullptr;
  QLabel* batt_lab = nullptr;
  QLabel* chip = nullptr;
  // The USE AS choice: present on a head unit's tile only.
  NoScrollComboBox* use = nullptr;
  QPushButton* btn_name = nullptr;

 signals:
  void toggled(const std::string& mac, bool on);
  void rename(const std::string& mac);
  void use_as_changed(const std::string& mac, const std::string& key);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool checked_ = false;
};

}  // namespace pivotta
