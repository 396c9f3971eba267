#pragma once
// TiltReference: the tilt reference and its limits window, one component the
// main window owns and every tab reads through TiltOwner: it teaches, keeps or
// clears the tilt head's reference in the unit store and gives the limits the
// plans and moves keep to. The decisions are the pure functions of app/tilt and
// app/core/tilt_ref.h.
//
// What it needs of the window comes in through Deps: the gear (which outlives
// it; its store keeps the reference and its save logs its own failure; a teach
// that changed the record rebuilds its axes, so what shows the limits follows),
// the clock for the record's time stamp, the log and the question guard. The lens the
// limits are taught for comes from a FocalSource (the PANORAMA tab).
//
// GUI thread only. Time: the Deps' clock, for the time stamp of a teach.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QPointer>

#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/seam_ref.h"
#include "app/ui/seams/focal_source.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/unit_tables.h"

class QWidget;

namespace pivotta {

class AskGuard;
class Gear;

// Said in red after a teach, keep or clear whose store could not be written.
inline constexpr std::string_view TILT_NOT_KEPT =
    "The tilt limits changed but were not kept: the unit records could not be saved, so the change lasts only "
    "until Pivotta closes unless a later save works.";

class TiltReference final : public TiltOwner {
 public:
  struct Deps {
    Gear& gear;
    ClockRef clock;
    LogFn log;
    AskGuard& asking;
    // The window the limits window belongs to.
    QWidget* window = nullptr;
  };

  explicit TiltReference(Deps deps);
  // Closes and deletes the limits window, which refers to this component.
  ~TiltReference() override;
  // The lens the limits are taught for; null: none (0.0 mm). Not owned.
  void set_focal_source(SeamRef<const FocalSource> focal) { focal_ = std::move(focal); }
  TiltReference(const TiltReference&) = delete;
  TiltReference& operator=(const TiltReference&) = delete;

  // ---- TiltOwner
  std::optional<double> tilt_raw() const override;
  Json tilt_ref() const override;
  std::string tilt_ref_text(bool short_form = false) const override;
  double pano_focal() const override;
  void set_tilt_ref(const std::string& key) override;
  bool clear_tilt_ref() override;
  std::optional<PitchBand> tilt_pitch_limits() const override;
  void open_tilt_limits() override;
  Json ref_for(const std::string& mac) const override;
  std::optional<PitchMap> tilt_map() const override;

  // The link address and device axis that drive TILT; none without a TILT axis.
  std::optional<AxisPlace> tilt_unit() const;
  // Whose unit-store entry holds the tilt reference of link `mac`, and the sign
  // that turns the link's readings into that head's own (-1.0 through a rig's head).
  std::pair<std::string, double> tilt_frame(const std::string& mac) const;
  // How far inside the taught limits moves keep, degrees.
  double tilt_margin() const;
  // A ring step in camera degrees as head degrees for the reference now.
  double tilt_head_step(double pitch_step) const;
  // The camera pitch of a raw reading of link `mac`'s TILT axis.
  double pitch_of(const std::string& mac, double raw) const;

  // The limits window; null until its first opening.
  TiltLimitsDialog* dialog() const { return dlg_; }
  // Closes the limits window when it is open (the window's closing).
  void close_window();

 private:
  Deps d_;
  SeamRef<const FocalSource> focal_;
  QPointer<TiltLimitsDialog> dlg_;
};

}  // namespace pivotta
