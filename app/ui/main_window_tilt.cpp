// The main window's side of the tilt limits and the capture rings: the
// TiltReference the tabs read, the CONTROL tab's limits button, the TURNTABLE
// tab's ring tilt widgets and its rings (Ring 1, the range check, USE CAMERA
// NOW and the ring timer). CHECK RINGS is the PRECISION TUNING tab's. The
// decisions are the pure functions of app/tilt; this file reads the window's
// tables and widgets and acts on their answers.
#include <utility>

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/jobs/move_limits.h"
#include "app/ui/main_window.h"
#include "app/ui/ring_fields.h"
#include "app/ui/run_page.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"

namespace pivotta {

namespace {

constexpr int RING_TICK_MS = 700;

}  // namespace

// ---------------------------------------------------------------- the tilt reference

TiltOwner& MainWindow::tilt() { return *tilt_; }

std::optional<RingCheck> MainWindow::ring_check() const {
  return tuning_panel_ != nullptr ? tuning_panel_->ring_check() : std::nullopt;
}

// ---------------------------------------------------------------- widgets that show the limits

void MainWindow::update_tilt_label() {
  if (ring_fields_ == nullptr) return;
  const TiltLabels labels = tilt_labels(tilt_->tilt_unit().has_value(), tilt_->tilt_ref());
  ring_fields_->set_ring1_row(labels.ring1_enabled, labels.ring1_tip);
  ring_fields_->set_tilt_row(labels.tilt_label, labels.tilt_tip);
}

void MainWindow::update_plan_text() {
  update_tilt_label();
  update_turntable_plan();
}

// ---------------------------------------------------------------- the rings

void MainWindow::attach_ring_fields(RingFields* fields) {
  ring_fields_ = fields;
  if (tuning_panel_ != nullptr) tuning_panel_->reset_ring_check();
  ring_pitch_seen_.reset();
  if (ring_timer_ == nullptr) {
    ring_timer_ = new QTimer(this);
    ring_timer_->setInterval(RING_TICK_MS);
    connect(ring_timer_, &QTimer::timeout, this, [this] { ring_tick(); });
  }
  ring_timer_->start();
  if (tuning_panel_ != nullptr) tuning_panel_->update_check_rings();
}

std::optional<RingKeys> MainWindow::ring_keys() const {
  if (ring_fields_ == nullptr) return std::nullopt;
  RingForm form{.rings = ring_fields_->rings(),
                .tilt = ring_fields_->tilt_per_ring(),
                .slide = ring_fields_->slide_per_ring(),
                .ring1 = ring_fields_->ring1(),
                .has_tilt = tables_.axis_map.count("TILT") > 0,
                .has_slide = tables_.axis_map.count("SLIDE") > 0,
                .tilt_ref = tilt_->tilt_ref(),
                .map = tilt_->tilt_map()};
  return ring_plan_keys(form);
}

std::optional<double> MainWindow::ring1_pitch() const {
  const std::optional<RingKeys> keys = ring_keys();
  return keys ? keys->tilt_ring1 : std::nullopt;
}

std::optional<double> MainWindow::ring1_head() const {
  const std::optional<RingKeys> keys = ring_keys();
  return keys ? keys->tilt_ring1_head : std::nullopt;
}

bool MainWindow::at_ring1(const RingKeys& plan) const { return pivotta::at_ring1(plan, tilt_->tilt_map()); }

std::string MainWindow::ring_tilts(const RingKeys& plan) const {
  return pivotta::ring_tilts(plan, tilt_->tilt_map(), ring_check());
}

std::string MainWindow::rings_outside_limits(const RingKeys& plan) const {
  TiltTravel tilt;
  if (const std::optional<AxisPlace> tu = tilt_->tilt_unit()) {
    tilt.has_tilt = true;
    tilt.ref = tilt_->ref_for(tu->mac);
    const auto link = tables_.links.find(tu->mac);
    if (link != tables_.links.end() && link->second) {
      tilt.link = true;
      tilt.travel = move_limits(*link->second, tu->sdk);
      tilt.unwrap = link->second->unwrap_record(tu->sdk);
    }
  }
  return pivotta::rings_outside_limits(plan, tilt, ring_check());
}

void MainWindow::on_ring1_now() {
  if (ring_fields_ == nullptr) return;
  const Ring1Now now = ring1_now(tilt_->tilt_map());
  if (now.value) ring_fields_->set_ring1(*now.value);
  log(now.line.text, now.line.colour);
}

void MainWindow::ring_tick() {
  const bool shown = tabs_ != nullptr && tabs_->tabText(tabs_->currentIndex()) == QLatin1String("TURNTABLE");
  if (busy() || !shown) return;
  const std::optional<double> q = pitch_now(tilt_->tilt_map());
  if (!ring_tick_refreshes(false, true, q, ring_pitch_seen_)) return;
  ring_pitch_seen_ = q;
  update_plan_text();
  if (tuning_panel_ != nullptr) tuning_panel_->update_check_rings();
}

}  // namespace pivotta
