// The main window's side of Precision Tuning: the PRECISION TUNING tab's list,
// the queue that tunes one ticked axis after another through the units' links
// and stores each record, the report and its copy, the one slot every
// finished link job arrives at, and the re-tune advice in the log.
//
// GUI thread only. The tuning job runs on its unit's link thread; its progress
// and end come back through the hub's tune_step and job_done, queued, or at
// once when a STOP on this thread drains the job. The handlers walk copies of
// the window's tables, which a nested call may change.
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/texts.h"
#include "app/jobs/tuning.h"
#include "app/tuning/tuning_report.h"
#include "app/ui/main_window.h"
#include "app/ui/no_scroll.h"
#include "app/ui/tuning_tab.h"
#include "app/units/unit_queries.h"

namespace pivotta {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

const std::string kTune(TUNE_NAME);

}  // namespace

// ---------------------------------------------------------------- the records

std::string MainWindow::tuning_owner(const std::string& mac, const std::string& sdk) const {
  return pivotta::prof_owner(tables_, mac, sdk);
}

std::string MainWindow::tuning_key(const std::string& mac, const std::string& sdk) const {
  return pivotta::prof_key(tables_, mac, sdk);
}

Json MainWindow::tuning_record(const std::string& mac, const std::string& sdk) const {
  const Json* record = pivotta::prof(tables_, store_, mac, sdk);
  return record == nullptr ? Json() : *record;
}

bool MainWindow::linked_as_rig(const std::string& mac) const { return pivotta::is_rig(tables_, mac); }

// ---------------------------------------------------------------- the tab

QWidget* MainWindow::build_tune_tab() {
  double pan = 30.0;
  bool ends = true;
  // A hand-edited settings file may hold anything: the defaults then.
  try {
    pan = prefs_.real("pan_range");
  } catch (const std::exception&) {
  }
  try {
    ends = prefs_.boolean("tune_slider_ends");
  } catch (const std::exception&) {
  }
  tune_tab_ = new TuningTab(ends, pan);
  connect(tune_tab_, &TuningTab::tune_clicked, this, [this] { on_tune(); });
  connect(tune_tab_, &TuningTab::copy_clicked, this, [this] { on_copy_report(); });
  connect(tune_tab_, &TuningTab::unlink_clicked, this, [this] { unlink_to_tune(); });
  return tune_tab_;
}

void MainWindow::rebuild_tune_list() {
  if (tune_tab_ == nullptr) return;
  std::vector<TuneRow> rows;
  for (std::string_view name : LOGICAL) {
    const std::string logical(name);
    const auto place = tables_.axis_map.find(logical);
    if (place == tables_.axis_map.end()) continue;
    const std::string& mac = place->second.mac;
    const std::string& sdk = place->second.sdk;
    const std::string note = tune_note(tuning_record(mac, sdk), logical);
    if (linked_as_rig(mac)) {
      rows.push_back({logical, logical + ":  " + unit_display(tuning_owner(mac, sdk)) + note + "  --  linked", true});
    } else {
      rows.push_back({logical, logical + ":  " + unit_display(mac) + note, false});
    }
  }
  tune_tab_->rebuild_list(rows, busy());
}

// ---------------------------------------------------------------- the queue

void MainWindow::unlink_to_tune() {
  if (busy()) return;
  // The link box's own handler stores link_rig = false.
  if (chk_link_ != nullptr) {
    chk_link_->setChecked(false);
  } else if (prefs_.has("link_rig")) {
    prefs_.set("link_rig", false);
  }
  on_disconnect_all();
  log("Unlinked for tuning: take the batteries out of the pan head, slider and tilt head for a few seconds, put "
      "them back, then CONNECT -- they connect on their own and can be ticked in Precision Tuning. Afterwards tick "
      "'Link ... as one rig' and CONNECT again.",
      std::string(C_TEAL));
}

void MainWindow::on_tune() {
  if (tune_tab_ == nullptr) return;
  std::vector<std::string> todo;
  // Only axes still in use: the boxes are as old as the last list rebuild.
  for (const std::string& logical : tune_tab_->ticked()) {
    if (tables_.axis_map.count(logical) > 0) todo.push_back(logical);
  }
  if (!todo.empty() && busy()) return;
  if (todo.empty()) {
    log(tune_refusal({.rig_linked = !tables_.rig_links.empty(),
                      .any_enabled = tune_tab_->any_enabled(),
                      .any_link = !tables_.links.empty()}),
        std::string(C_WARN));
    return;
  }
  std::vector<std::pair<std::string, std::string>> named;
  for (const std::string& logical : todo) named.emplace_back(logical, unit_display(tables_.axis_map.at(logical).mac));
  if (!ask(kTune, tune_question(named))) return;

  prefs_.set("tune_slider_ends", tune_tab_->slider_ends());
  prefs_.set("pan_range", tune_tab_->pan_range());
  tune_queue_.clear();
  for (const std::string& logical : todo) {
    const AxisPlace& place = tables_.axis_map.at(logical);
    tune_queue_.push_back({place.mac, place.sdk, logical});
  }
  tune_report_ = {tune_report_header(services_.clock->wall()), ""};
  tune_tab_->set_report(q(tune_report_[0] + "\n"));
  release_jog();
  set_busy_ui();
  tune_next();
}

void MainWindow::tune_next() {
  while (true) {
    if (tune_queue_.empty()) {
      if (tune_tab_ != nullptr) tune_tab_->set_status(QStringLiteral("All done. Every move now uses what was learned."));
      log(kTune + " finished.", std::string(C_TEAL));
      set_busy_ui();
      return;
    }
    const TuneEntry head = tune_queue_.front();
    const auto found = tables_.links.find(head.mac);
    if (found == tables_.links.end() || !found->second) {
      // Its unit is gone: skipped without a word, the rest goes on.
      tune_queue_.erase(tune_queue_.begin());
      continue;
    }
    const std::shared_ptr<ILink> link = found->second;
    const TuneOptions opts = tune_options(tune_tab_->slider_ends(), tune_tab_->pan_range(), trace_dir());
    const std::string display = unit_display(head.mac);
    tune_tab_->set_status(q(head.logical + " (" + display + "): starting..."));
    log(kTune + ": " + head.logical + " (" + display + ") started.", "");
    JobFuture future = link->submit("tune", [sdk = head.sdk, logical = head.logical, opts](ILink& l, UnitDevice& dev) {
      return job_tune(l, dev, sdk, logical, opts);
    });
    // A link that has just ended refuses at once and sends no job_done: its
    // failure is handled as one, so the queue does not wait for STOP.
    if (future.refused()) {
      std::string why = "the unit disconnected";
      try {
        (void)future.get();
      } catch (const std::exception& e) {
        why = e.what();
      }
      on_tune_done(head.mac, Json{{"error", why}});
    }
    return;
  }
}

void MainWindow::on_tune_step(const std::string& mac, const std::string& text) {
  if (tune_queue_.empty() || tune_queue_.front().mac != mac || tune_tab_ == nullptr) return;
  tune_tab_->set_status(q(tune_queue_.front().logical + " (" + unit_display(mac) + "): " + text));
}

void MainWindow::on_tune_done(const std::string& mac, const Json& result) {
  if (tune_queue_.empty() || tune_queue_.front().mac != mac) return;
  const TuneEntry head = tune_queue_.front();
  tune_queue_.erase(tune_queue_.begin());
  const std::string display = unit_display(mac);
  if (const std::optional<std::string> error = tune_failure(result)) {
    log(kTune + ": " + head.logical + " did not finish -- " + *error, std::string(C_RED));
    tune_report_.push_back(head.logical + " (" + display + "): did not finish (" + *error + ").");
    tune_queue_.clear();
  } else {
    // Rigs are never tuned: the record is the unit's own, under its device axis.
    Json& entry = store_.entry(mac);
    if (!entry["profile"].is_object()) entry["profile"] = Json::object();
    entry["profile"][head.sdk] = result;
    // A store that cannot be written keeps its old file; the record is written
    // with the next save.
    (void)store_.save(services_.clock->wall());
    const auto links = tables_.links;
    if (const auto link = links.find(mac); link != links.end() && link->second) link->second->forget_lean(head.sdk);
    const std::vector<std::string> lines = describe_tuning(display, head.logical, result, ref_for(mac));
    tune_report_.insert(tune_report_.end(), lines.begin(), lines.end());
    log(kTune + ": " + head.logical + " done.", std::string(C_TEAL));
    rebuild_axes();
  }
  std::string text;
  for (std::size_t i = 0; i < tune_report_.size(); ++i) text += (i ? "\n" : "") + tune_report_[i];
  if (tune_tab_ != nullptr) tune_tab_->set_report(q(text));
  tune_next();
}

void MainWindow::on_ring_check_done(const std::string& mac, const Json& result) {
  const std::string error = JobDoneRouter::error_of(result);
  if (error.empty() || error == "stopped") return;
  log(unit_display(mac) + ": CHECK RINGS move did not finish -- " + error, std::string(C_RED));
}

void MainWindow::stop_tuning() {
  if (tune_queue_.empty()) return;
  tune_queue_.clear();
  if (tune_tab_ != nullptr) tune_tab_->set_status(QStringLiteral("Stopped. Results so far are kept."));
  set_busy_ui();
}

void MainWindow::wire_tuning_jobs() {
  job_router_.add("ring check", [this](const std::string& mac, const std::string&, const Json& result) {
    on_ring_check_done(mac, result);
  });
  job_router_.add("tune", [this](const std::string& mac, const std::string&, const Json& result) {
    on_tune_done(mac, result);
  });
  BridgeSignals& hub = bridge_->hub();
  connect(&hub, &BridgeSignals::job_done, this,
          [this](const std::string& mac, const std::string& name, const Json& result) {
            if (!closing_) job_router_.route(mac, name, result);
          });
  connect(&hub, &BridgeSignals::tune_step, this,
          [this](const std::string& mac, const std::string& text) { on_tune_step(mac, text); });
}

// ---------------------------------------------------------------- report and advice

void MainWindow::on_copy_report() {
  if (tune_tab_ == nullptr) return;
  QApplication::clipboard()->setText(tune_tab_->report());
  log("Results copied.", "");
}

std::vector<AdviceAxis> MainWindow::advice_axes(bool figures) const {
  std::vector<AdviceAxis> axes;
  const auto axis_map = tables_.axis_map;
  for (const auto& [logical, place] : axis_map) {
    AdviceAxis a{logical, place.mac, place.sdk, unit_display(place.mac), tuning_record(place.mac, place.sdk), {},
                 Json()};
    if (figures) {
      const auto link = tables_.links.find(place.mac);
      if (link != tables_.links.end() && link->second) a.figures = LinkFigures::of(*link->second, place.sdk);
    }
    if (logical == "TILT") a.tilt_ref = ref_for(place.mac);
    axes.push_back(std::move(a));
  }
  return axes;
}

void MainWindow::note_retune() {
  const Advice advice = role_advice(advice_axes(false), retune_noted_);
  retune_noted_.insert(advice.keys.begin(), advice.keys.end());
  for (const std::string& line : advice.lines) log(line, std::string(C_WARN));
}

void MainWindow::check_landings() {
  const Advice advice = landing_advice(advice_axes(true), retune_noted_);
  retune_noted_.insert(advice.keys.begin(), advice.keys.end());
  for (const std::string& line : advice.lines) log(line, std::string(C_WARN));
}

}  // namespace pivotta
