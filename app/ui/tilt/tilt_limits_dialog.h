#pragma once
// TiltLimitsDialog: the non-modal "Tilt limits" window where the user teaches
// the tilt head by hand (level, lowest, optionally highest), keeps the limits
// for the lens on the camera now, or clears them, while watching the head's
// live reading. It only shows and collects: every check, change and message
// belongs to its owner (TiltOwner, the window's tilt reference), and its next
// refresh shows what changed.
//
// GUI thread only. While it is shown a 250 ms timer refreshes it; hiding it in
// any way (CLOSE, the close box, Esc) stops the timer. No clock is read.

#include <optional>
#include <string>

#include <QDialog>

#include "app/ui/tilt/tilt_owner.h"

class QLabel;
class QPushButton;
class QTimer;

namespace pivotta {

class TiltLimitsDialog final : public QDialog {
  Q_OBJECT

 public:
  // Builds the window and refreshes it once; `parent` owns it.
  TiltLimitsDialog(TiltOwner& owner, QWidget* parent);

  // The readout, the state line and whether KEEP FOR THIS LENS shows.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Teaches the key the pressed button carries.
  void on_set(const QPushButton* b);
  void on_keep_lens();
  void on_clear();

  TiltOwner& reference_;
  QLabel* lb_tilt_now_ = nullptr;
  QLabel* lb_state_ = nullptr;
  QPushButton* btn_lens_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace pivotta
