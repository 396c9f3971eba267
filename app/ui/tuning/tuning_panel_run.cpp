// The PRECISION TUNING tab's work: the queue that tunes one ticked axis after
// another through the units' links and stores each record, the report, the
// finished jobs the window's routing hands in, the re-tune advice in the log,
// and CHECK RINGS.
//
// GUI thread only. The handlers take the owner's snapshots of the axes and
// links, which a nested call may change.
#include <algorithm>

#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/ilink.h"
#include "app/core/job_done_router.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/core/texts.h"
#include "app/core/unit_store.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/tuning.h"
#include "app/tuning/tuning_report.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"
#include "app/core/hub_guard.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/gear.h"

namespace pivotta {

namespace {


const std::string kTune(TUNE_NAME);

}  // namespace

void TuningPanel::wire(JobDoneRouter& router) {
  router.add("ring check", [this](const std::string& mac, const std::string&, const Json& result) {
    on_ring_check_done(mac, result);
  });
  router.add("tune", [this](const std::string& mac, const std::string&, const Json& result) {
    on_tune_done(mac, result);
  });
  on_hub(d_.bridge->hub(), &BridgeSignals::tune_step, this, d_.log, "Showing the tuning's step",
         [this](const std::string& mac, const std::string& text) { on_tune_step(mac, text); });
  // A unit's link ended: its axes leave the queue at once (after CONTROL's
  // move of it has ended, whose slot was connected first), and the queue goes
  // on once the gear has rebuilt the axes.
  connect(&d_.gear, &Gear::unlinked, this, [this](const std::string& mac, const std::string&) { unit_unlinked(mac); });
  connect(&d_.gear, &Gear::unlink_handled, this, [this] { unlink_handled(); });
}

// ---------------------------------------------------------------- the queue

void TuningPanel::on_tune() {
  std::vector<std::string> todo;
  // Only axes still in use: the boxes are as old as the last list rebuild.
  for (const std::string& logical : ticked()) {
    if (d_.gear.axis_place(logical)) todo.push_back(logical);
  }
  if (!todo.empty() && d_.busy.busy()) return;
  if (todo.empty()) {
    d_.log(tune_refusal({.rig_linked = d_.gear.rig_linked(), .any_enabled = any_enabled(), .any_link = !d_.gear.links().empty()}),
           std::string(C_WARN));
    return;
  }
  std::vector<std::pair<std::string, std::string>> named;
  for (const std::string& logical : todo) named.emplace_back(logical, d_.gear.display(d_.gear.axis_place(logical)->mac));
  // The question's own event loop may unlink a unit and rebuild the axes, or start a run.
  if (!d_.asking.about(HeldUnits::of_axes(d_.gear, todo)).confirm(kTune, tune_question(named))) return;

  save_prefs();
  tune_queue_.clear();
  for (const std::string& logical : todo) {
    const AxisPlace place = *d_.gear.axis_place(logical);
    tune_queue_.push_back({place.mac, place.sdk, logical});
  }
  tune_report_ = {tune_report_header(d_.clock->wall()), ""};
  set_report(q(tune_report_[0] + "\n"));
  if (jog_ != nullptr) jog_->release_jog();
  d_.busy.refresh();
  tune_next();
}

void TuningPanel::tune_next() {
  while (true) {
    if (tune_queue_.empty()) {
      set_status(QStringLiteral("All done. Every move now uses what was learned."));
      d_.log(kTune + " finished.", std::string(C_TEAL));
      d_.busy.refresh();
      return;
    }
    const TuneEntry head = tune_queue_.front();
    const std::shared_ptr<ILink> link = d_.gear.link_of(head.mac);
    if (!link) {
      // Its unit is gone: skipped without a word, the rest goes on.
      tune_queue_.erase(tune_queue_.begin());
      continue;
    }
    const TuneOptions opts = tune_options(slider_ends(), pan_range(), d_.gear.trace_dir());
    const std::string display = d_.gear.display(head.mac);
    set_status(q(head.logical + " (" + display + "): starting..."));
    d_.log(kTune + ": " + head.logical + " (" + display + ") started.", "");
    JobFuture future = link->submit("tune", [sdk = head.sdk, logical = head.logical, opts](ILink& l, UnitDevice& dev) {
      return job_tune(l, dev, sdk, logical, opts);
    });
    // A link that has just ended refuses at once and sends no job_done: its
    // failure is handled as one, so the queue does not wait for STOP.
    if (future.refused()) on_tune_done(head.mac, Json{{"error", future.refusal()}});
    return;
  }
}

void TuningPanel::on_tune_step(const std::string& mac, const std::string& text) {
  if (tune_queue_.empty() || tune_queue_.front().mac != mac) return;
  set_status(q(tune_queue_.front().logical + " (" + d_.gear.display(mac) + "): " + text));
}

void TuningPanel::on_tune_done(const std::string& mac, const Json& result) {
  if (tune_queue_.empty() || tune_queue_.front().mac != mac) return;
  const TuneEntry head = tune_queue_.front();
  tune_queue_.erase(tune_queue_.begin());
  const std::string display = d_.gear.display(mac);
  if (const std::optional<std::string> error = tune_failure(result)) {
    d_.log(kTune + ": " + head.logical + " did not finish -- " + *error, std::string(C_RED));
    tune_report_.push_back(head.logical + " (" + display + "): did not finish (" + *error + ").");
    tune_queue_.clear();
  } else {
    // Minutes of measuring must not be reported done when they are not kept.
    const bool kept = d_.gear.keep_tuning(mac, head.sdk, result);
    const std::vector<std::string> lines = describe_tuning(display, head.logical, result, d_.tilt.ref_for(mac));
    tune_report_.insert(tune_report_.end(), lines.begin(), lines.end());
    if (kept) {
      d_.log(kTune + ": " + head.logical + " done.", std::string(C_TEAL));
    } else {
      d_.log(kTune + ": " + head.logical + std::string(TUNING_NOT_KEPT), std::string(C_RED));
      tune_report_.push_back(head.logical + " (" + display + "): not kept -- the unit records could not be saved.");
    }
    d_.gear.rebuild_axes();
  }
  std::string text;
  for (std::size_t i = 0; i < tune_report_.size(); ++i) text += (i ? "\n" : "") + tune_report_[i];
  set_report(q(text));
  tune_next();
}

bool TuningPanel::drop_unit(const std::string& mac) {
  const bool was_head = !tune_queue_.empty() && tune_queue_.front().mac == mac;
  std::erase_if(tune_queue_, [&mac](const TuneEntry& e) { return e.mac == mac; });
  return was_head;
}

void TuningPanel::stop_tuning() {
  if (tune_queue_.empty()) return;
  tune_queue_.clear();
  set_status(QStringLiteral("Stopped. Results so far are kept."));
  d_.busy.refresh();
}

// ---------------------------------------------------------------- advice

std::vector<AdviceAxis> TuningPanel::advice_axes(bool figures) const {
  std::vector<AdviceAxis> axes;
  for (const auto& [logical, place] : d_.gear.axis_places()) {
    // Named after the unit whose tuning it is: a linked rig's member keeps its own.
    AdviceAxis a{logical, place.mac, place.sdk, d_.gear.display(tuning_owner(place.mac, place.sdk)),
                 tuning_record(place.mac, place.sdk), {},
                 Json()};
    if (figures) {
      if (const std::shared_ptr<ILink> link = d_.gear.link_of(place.mac)) a.figures = LinkFigures::of(*link, place.sdk);
    }
    if (logical == "TILT") a.tilt_ref = d_.tilt.ref_for(place.mac);
    axes.push_back(std::move(a));
  }
  return axes;
}

void TuningPanel::busy_changed() {
  if (!d_.busy.busy()) update_check_rings();
  note_retune();
  rebuild_tune_list();
}

void TuningPanel::note_retune() {
  const Advice advice = role_advice(advice_axes(false), retune_noted_);
  retune_noted_.insert(advice.keys.begin(), advice.keys.end());
  for (const std::string& line : advice.lines) d_.log(line, std::string(C_WARN));
}

void TuningPanel::check_landings() {
  const Advice advice = landing_advice(advice_axes(true), retune_noted_);
  retune_noted_.insert(advice.keys.begin(), advice.keys.end());
  for (const std::string& line : advice.lines) d_.log(line, std::string(C_WARN));
}

// ---------------------------------------------------------------- CHECK RINGS

void TuningPanel::on_check_rings() {
  const std::optional<RingKeys> plan = rings_ != nullptr ? rings_->ring_keys() : std::nullopt;
  if (!plan) return;
  const auto axis = [this](const char* logical) {
    RingAxis out;
    const std::optional<AxisPlace> place = d_.gear.axis_place(logical);
    if (!place) return out;
    out.mapped = true;
    const std::shared_ptr<ILink> link = d_.gear.link_of(place->mac);
    if (!link) return out;
    out.link = true;
    if (const std::optional<UnwrapRecord> u = link->unwrap_record(place->sdk)) out.now = u->value;
    return out;
  };
  const bool busy = d_.busy.busy();
  const CheckRingsInput in{.busy = busy,
                           .plan = *plan,
                           .why = busy ? std::string() : rings_->rings_outside_limits(*plan),
                           .at_ring1 = at_ring1(*plan, d_.tilt.tilt_map()),
                           .tilt = axis("TILT"),
                           .slide = axis("SLIDE")};
  const CheckRingsStep step = check_rings_step(ring_check_, in);
  for (const RingMove& move : step.moves) {
    // Only axes with a link move; a link gone since cannot.
    const std::optional<AxisLink> where = d_.gear.axis_link(move.logical);
    if (!where) continue;
    // The tilt head is the joystick's too: a pad still sending would fight the move.
    if (move.logical == "TILT" && jog_ != nullptr) jog_->release_jog();
    // Its end comes back through the window's job routing; the future is not kept.
    (void)where->link->submit("ring check", [sdk = where->sdk, target = move.target](ILink& l, UnitDevice& dev) {
      return job_goto(l, dev, sdk, target, true);
    });
  }
  for (const TiltLine& line : step.lines) d_.log(line.text, line.colour);
  ring_check_ = step.check;
  if (!step.moves.empty()) update_check_rings();
}

void TuningPanel::update_check_rings() {
  const std::optional<RingKeys> plan = rings_ != nullptr ? rings_->ring_keys() : std::nullopt;
  if (!plan) return;
  rings_->set_check_rings_text(check_rings_text(ring_check_, plan->rings, plan->tilt_ring1.has_value(),
                                               at_ring1(*plan, d_.tilt.tilt_map())));
}

void TuningPanel::on_ring_check_done(const std::string& mac, const Json& result) {
  const std::string error = JobDoneRouter::error_of(result);
  if (error.empty() || error == "stopped") return;
  d_.log(d_.gear.display(mac) + ": CHECK RINGS move did not finish -- " + error, std::string(C_RED));
}

}  // namespace pivotta
