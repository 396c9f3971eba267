// TurntablePage: the TURNTABLE tab's widgets, the base TurntablePanel builds on.
// The page is built once from the settings (the values are set before anything
// is connected, so building runs no slot) and implements RingFields over its
// RINGS group; what the controls do is TurntablePanel's.
//
// GUI thread only. No time is read.
#pragma once

#include <QWidget>

#include "app/ui/turntable/ring_fields.h"

class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pivotta {

class NoScrollComboBox;
class NoScrollDoubleSpinBox;
class NoScrollSpinBox;
class PreviewLabel;
class Prefs;

class TurntablePage : public QWidget, public RingFields {
  Q_OBJECT

 public:
  // Builds the page from `prefs`, which must outlive it (the After each photo
  // field writes "card_wait" there on every change).
  explicit TurntablePage(Prefs& prefs, QWidget* parent = nullptr);

  // ---- RingFields
  std::int64_t rings() const override;
  double tilt_per_ring() const override;
  double slide_per_ring() const override;
  double ring1() const override;
  void set_ring1(double value) override;
  void set_check_rings_text(const std::string& text) override;
  void set_ring1_row(bool enabled, const std::string& tooltip) override;
  void set_tilt_row(const std::string& label, const std::string& tooltip) override;

  // The chosen camera engine's key ("dcc", "watch", "card" or "none").
  std::string engine() const;
  // Shows the rows of `engine` and its hint.
  void show_engine_rows(const std::string& engine);

  // TURNTABLE
  NoScrollSpinBox* sp_stops = nullptr;
  NoScrollComboBox* cb_dir = nullptr;
  NoScrollComboBox* cb_mode = nullptr;
  NoScrollDoubleSpinBox* sp_settle = nullptr;
  NoScrollSpinBox* sp_shots = nullptr;
  QCheckBox* chk_mask = nullptr;
  QCheckBox* chk_return = nullptr;
  QCheckBox* chk_alt = nullptr;
  QLabel* lb_mask_note = nullptr;
  // RINGS
  NoScrollSpinBox* sp_rings = nullptr;
  NoScrollDoubleSpinBox* sp_tilt = nullptr;
  QFrame* row_tilt = nullptr;
  NoScrollDoubleSpinBox* sp_ring1 = nullptr;
  QFrame* row_ring1 = nullptr;
  QPushButton* btn_ring1_now = nullptr;
  NoScrollDoubleSpinBox* sp_slide = nullptr;
  QPushButton* btn_check_rings = nullptr;
  // CAMERA
  NoScrollComboBox* cb_engine = nullptr;
  QLabel* lb_engine_hint = nullptr;
  QCheckBox* chk_af = nullptr;
  QWidget* watch_row = nullptr;
  QLineEdit* ed_watch = nullptr;
  QPushButton* btn_watch = nullptr;
  NoScrollSpinBox* sp_wait = nullptr;
  QFrame* wait_row = nullptr;
  NoScrollDoubleSpinBox* sp_card_wait = nullptr;
  QFrame* card_row = nullptr;
  QLabel* lb_engine = nullptr;
  QPushButton* btn_check = nullptr;
  // OUTPUT
  QLineEdit* ed_out = nullptr;
  QPushButton* btn_out = nullptr;
  QLineEdit* ed_session = nullptr;
  // RUN
  QLabel* lb_stop = nullptr;
  QLabel* lb_ring = nullptr;
  QLabel* lb_eta = nullptr;
  QProgressBar* pb = nullptr;
  QLabel* lb_run = nullptr;
  QLabel* lb_plan = nullptr;
  PreviewLabel* preview = nullptr;
  QWidget* resume_row = nullptr;
  QPushButton* btn_resume = nullptr;
  QPushButton* btn_return = nullptr;
  QPushButton* btn_continue = nullptr;
  QPushButton* btn_start = nullptr;

 private:
  // The two columns, each made on `host` (its scroll area's viewport).
  QWidget* build_settings(Prefs& prefs, QWidget* host);
  QGroupBox* build_run(QWidget* host);
};

}  // namespace pivotta
