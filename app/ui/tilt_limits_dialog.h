#pragma once
// TiltLimitsDialog: the non-modal "Tilt limits" window where the user teaches
// the tilt head by hand (level, lowest, optionally highest), keeps the limits
// for the lens on the camera now, or clears them, while watching the head's
// live reading. It only shows and collects: every check, change and message
// belongs to its owner (TiltOwner, the main window), and its next refresh
// shows what changed.
//
// GUI thread only. While it is shown a 250 ms timer refreshes it; hiding it in
// any way (CLOSE, the close box, Esc) stops the timer. No clock is read.

#include <optional>
#include <string>

#include <QDialog>

#include "app/core/values.h"
#include "app/tilt/capture_rings.h"
#include "app/tilt/tilt_limits.h"

class QLabel;
class QPushButton;
class QTimer;

namespace pivotta {

// What the tilt limits window reads and asks of the main window.
class TiltOwner {
 public:
  virtual ~TiltOwner() = default;

  // The tilt head's latest raw reading, degrees; none without one.
  virtual std::optional<double> tilt_raw() const = 0;
  // A copy of the taught reference in the tilt link's frame; empty without one.
  virtual Json tilt_ref() const = 0;
  // The state of the limits in one line.
  virtual std::string tilt_ref_text(bool short_form = false) const = 0;
  // The PANORAMA tab's focal length, millimetres; 0.0 without the tab.
  virtual double pano_focal() const = 0;
  // Teaches, keeps or clears ("level", "lowest", "highest", "focal", "clear").
  virtual void set_tilt_ref(const std::string& key) = 0;
  // The OK / Cancel question; true for OK.
  virtual bool ask(const std::string& title, const std::string& text) = 0;
  // ---- what the TURNTABLE tab's rings read of the TILT axis
  // The TILT axis's reference and last reading as one map; none without a TILT link.
  virtual std::optional<PitchMap> tilt_map() const = 0;
  // What the rings' range check reads of the TILT axis: its reference, its
  // travel limits and its last unwrapped reading.
  virtual TiltTravel tilt_travel() const = 0;
};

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

  TiltOwner& o_;
  QLabel* lb_now_ = nullptr;
  QLabel* lb_state_ = nullptr;
  QPushButton* btn_lens_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace pivotta
