// The TURNTABLE tab's capture rings: the ring rows' tilt labels, the rings'
// plan keys from the fields and the tilt reference, Ring 1, the range check,
// USE CAMERA NOW and the ring timer. The decisions are the pure functions of
// app/tilt; CHECK RINGS is the PRECISION TUNING tab's.
#include <QStackedWidget>
#include <QTimer>

#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/jobs/move_limits.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/units/gear.h"

namespace pivotta {

void TurntablePanel::update_tilt_label() {
  const TiltLabels labels = tilt_labels(has_axis("TILT"), d_.tilt.tilt_ref());
  set_ring1_row(labels.ring1_enabled, labels.ring1_tip);
  set_tilt_row(labels.tilt_label, labels.tilt_tip);
}

std::optional<RingKeys> TurntablePanel::ring_keys() const {
  RingForm form{.rings = rings(),
                .tilt = tilt_per_ring(),
                .slide = slide_per_ring(),
                .ring1 = ring1(),
                .has_tilt = has_axis("TILT"),
                .has_slide = has_axis("SLIDE"),
                .tilt_ref = d_.tilt.tilt_ref(),
                .map = d_.tilt.tilt_map()};
  return ring_plan_keys(form);
}

std::optional<double> TurntablePanel::ring1_pitch() const {
  const std::optional<RingKeys> keys = ring_keys();
  return keys ? keys->tilt_ring1 : std::nullopt;
}

std::optional<double> TurntablePanel::ring1_head() const {
  const std::optional<RingKeys> keys = ring_keys();
  return keys ? keys->tilt_ring1_head : std::nullopt;
}

bool TurntablePanel::at_ring1(const RingKeys& plan) const { return pivotta::at_ring1(plan, d_.tilt.tilt_map()); }

std::string TurntablePanel::ring_tilts(const RingKeys& plan) const {
  return pivotta::ring_tilts(plan, d_.tilt.tilt_map(), checked_ring());
}

std::string TurntablePanel::rings_outside_limits(const RingKeys& plan) const {
  TiltTravel tilt;
  if (const std::optional<AxisPlace> tu = d_.services.gear.axis_place("TILT")) {
    tilt.has_tilt = true;
    tilt.ref = d_.tilt.ref_for(tu->mac);
    if (const std::shared_ptr<ILink> link = d_.services.gear.link_of(tu->mac)) {
      tilt.link = true;
      tilt.travel = move_limits(*link, tu->sdk);
      tilt.unwrap = link->unwrap_record(tu->sdk);
    }
  }
  return pivotta::rings_outside_limits(plan, tilt, checked_ring());
}

void TurntablePanel::on_ring1_now() {
  const Ring1Now now = ring1_now(d_.tilt.tilt_map());
  if (now.value) set_ring1(*now.value);
  d_.services.log(now.line.text, now.line.colour);
}

void TurntablePanel::ring_tick() {
  // The tab is the one shown when the tab widget's page stack shows it, or
  // shows the holder the page was made in.
  const QWidget* tab = this;
  while (tab->parentWidget() != nullptr && qobject_cast<const QStackedWidget*>(tab->parentWidget()) == nullptr) {
    tab = tab->parentWidget();
  }
  const auto* stack = qobject_cast<const QStackedWidget*>(tab->parentWidget());
  const bool shown = stack != nullptr && stack->currentWidget() == tab;
  if (d_.services.busy.busy() || !shown) return;
  const std::optional<double> q = pitch_now(d_.tilt.tilt_map());
  if (!ring_tick_refreshes(false, true, q, ring_pitch_seen_)) return;
  ring_pitch_seen_ = q;
  update_plan_text();
  if (ring_check_ != nullptr) ring_check_->update_check_rings();
}

}  // namespace pivotta
