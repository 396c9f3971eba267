// The TURNTABLE tab's folders and hand-overs: the folder dialogs, File > Import
// Card Photos with its report (a turntable session then goes to the
// PHOTOGRAMMETRY tab), and PLAN A CAPTURE of the PHOTOGRAMMETRY tab, which sets
// this tab up for photogrammetry.
#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/card/card_engine.h"
#include "app/card/card_import.h"
#include "app/card/card_sessions.h"
#include "app/core/bridge.h"
#include "app/core/form_text.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/services.h"
#include "app/core/tilt_ref.h"
#include "app/core/worker_set.h"
#include "app/panorama/projects.h"
#include "app/runs/capture_run.h"
#include "app/runs/turntable_checks.h"
#include "app/runs/turntable_files.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/ui/widgets/folders.h"
#include "app/ui/widgets/message_box.h"
#include "app/ui/widgets/qtext.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"

namespace pivotta {

namespace {

std::string name_of(const std::string& folder) { return path_to_utf8(path_from_utf8(folder).filename()); }

constexpr const char* CARD_IMPORT_TITLE = "Import Card Photos";

}  // namespace

// ---------------------------------------------------------------- folders

// A field takes a folder beside a running run: the run keeps the plan it was
// given, and the watch folder is checked once the run has ended.
void TurntablePanel::browse_watch() {
  const auto chosen = d_.services.asking.about({}, BesideRuns::yes).folder(
      "Folder the camera software saves into",
      path_from_utf8(start_dir(d_.platform, {ed_watch->text().toStdString(), ed_out->text().toStdString()})));
  if (!chosen || chosen->empty()) return;
  ed_watch->setText(QDir::toNativeSeparators(path_to_qstring(*chosen)));
  // While a run goes the camera line tells the folder that run watches.
  if (d_.services.busy.busy()) {
    watch_unchecked_ = true;
    return;
  }
  check_engine();
}

void TurntablePanel::browse_out() {
  const auto chosen = d_.services.asking.about({}, BesideRuns::yes).folder(
      "Folder for the capture sessions",
      path_from_utf8(start_dir(d_.platform, {ed_out->text().toStdString(), ed_watch->text().toStdString()})));
  if (!chosen || chosen->empty()) return;
  ed_out->setText(QDir::toNativeSeparators(path_to_qstring(*chosen)));
}

// ---------------------------------------------------------------- Import Card Photos

void TurntablePanel::on_import_card() {
  if (card_busy_) {
    d_.services.log("An import is already running.", std::string(C_WARN));
    return;
  }
  const std::string last = d_.services.prefs.text("card_last_session");
  const std::string out = out_folder();
  const std::string preferred = is_folder(last) ? last : out;
  // An import works beside a run, but never in the session the run shoots into.
  Questions ask = d_.services.asking.about({}, BesideRuns::yes);
  const auto chosen = ask.folder("Session to fill (the folder the run saved, with card_shots.csv)",
                                 path_from_utf8(start_dir(d_.platform, {preferred, out})));
  if (!chosen || chosen->empty()) return;
  std::filesystem::path session = *chosen;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(session / path_from_utf8(CARD_LOG), ec)) {
    const std::vector<CardSession> found = card_sessions(session);
    if (found.empty()) {
      d_.services.asking.notice(CARD_IMPORT_TITLE,
                       "That folder holds no shutter-cable session (no card_shots.csv). Choose the "
                       "session folder the run saved, or the output folder above it.");
      return;
    }
    session = found.front().folder;
  }
  // Beside a run, but never in a folder a run, a RESUME or an export writes
  // into or a run takes its photos from: the session and its backlit photos'
  // folder, asked now and again after the next dialog.
  ask.hold(session);
  ask.hold(session / path_from_utf8(std::string(CARD_BACKLIT)));
  if (!ask.folders_free(CARD_IMPORT_TITLE)) return;
  const auto source = ask.folder(
      "Where the photos are: the card (its DCIM folder) or the folder you copied them to",
      path_from_utf8(start_dir(d_.platform, {d_.services.prefs.text("card_last_source"), path_to_utf8(session)})));
  if (!source || source->empty()) return;
  d_.services.prefs.set("card_last_session", path_to_utf8(session));
  d_.services.prefs.set("card_last_source", path_to_utf8(*source));
  card_busy_ = true;
  card_holds_.begin(ask.folders());
  d_.services.log("Importing the card photos of " + path_to_utf8(session.filename()) + " from " + path_to_utf8(*source) + "...",
      "");
  const std::shared_ptr<BridgeSink> hub = d_.services.bridge;
  d_.services.workers->start("card-import", [hub, session, card = *source, clock = d_.services.clock] {
    Json res;
    try {
      res = card_import(session, card,
                        {.write_pano_projects = pano_project_writer(),
                         .pano_project_paths = pano_project_paths,
                         .clock = clock});
      res["session"] = path_to_utf8(session);
    } catch (const std::exception& e) {
      res = Json{{"error", describe_error(e)}};
    } catch (...) {
      res = Json{{"error", describe_error(std::current_exception())}};
    }
    hub->card_import(res);
  });
}

std::vector<std::filesystem::path> TurntablePanel::run_inside(const Json& plan) {
  if (!plan.value("mask_pass", false)) return {};
  return {path_from_utf8(std::string(MASK_FOLDER))};
}

void TurntablePanel::hold_run(Questions& ask, const Json& plan, const std::optional<std::filesystem::path>& session) {
  if (session) ask.hold(*session);
  ask.hold(watch_hold(plan.value("engine", std::string()), trimmed(plan.value("watch_folder", std::string()))));
}

std::vector<FolderUse> TurntablePanel::folders_in_use() const {
  std::vector<FolderUse> out;
  // A return to the start names the session it returns for, as the run does.
  if (run_) out = run_holds_.uses(run_->session());
  if (card_busy_) {
    for (FolderUse& use : card_holds_.uses()) out.push_back(std::move(use));
  }
  return out;
}

void TurntablePanel::on_card_imported(const Json& res) {
  card_busy_ = false;
  card_holds_.end();
  if (closing_) return;
  // The report is a box of its own: it never opens inside another question
  // (whose default button a stray Enter after it would press), but waits, as
  // RESUME's answer does, until the last box has closed.
  QPointer<TurntablePanel> alive(this);
  d_.services.asking.when_no_box([alive, res] {
    if (alive) alive->report_card_import(res);
  });
}

void TurntablePanel::report_card_import(const Json& res) {
  if (closing_) return;
  if (res.is_object() && res.contains("error")) {
    const std::string text = res["error"].is_string() ? res["error"].get<std::string>() : res["error"].dump();
    d_.services.log("Import Card Photos: " + text, std::string(C_RED));
    d_.services.asking.warning(CARD_IMPORT_TITLE, text);
    return;
  }
  const std::string session = res.is_object() ? res.value("session", std::string()) : std::string();
  const std::string name = session.empty() ? std::string() : name_of(session);
  const CardReport report = card_report(res, name);
  if (report.lines.empty()) {
    d_.services.log(name + ": every photo is in place already.", std::string(C_TEAL));
    return;
  }
  for (const ReportLine& line : report.log) {
    d_.services.log(line.text, std::string(line.warn ? C_WARN : C_TEAL));
  }
  // The box fits the screen: what it has no room for, the log keeps.
  const std::string box = card_report_box(report.lines, [this](const std::string& text) {
    return notice_fits_screen(window(), CARD_IMPORT_TITLE, text);
  });
  // A turntable session (it has a capture log) is loaded into the PHOTOGRAMMETRY
  // tab once the report is out, so nothing here may get in its way; not once
  // the window has begun to close meanwhile.
  if (!d_.services.asking.notice(CARD_IMPORT_TITLE, box) || session.empty()) return;
  // Nothing matched (every photo was in place already): the warnings are
  // out, and nothing came in for the PHOTOGRAMMETRY tab or the line to tell.
  if (!res.contains("matched") || res["matched"].is_null()) return;
  // The line and the photo speak for this tab's own capture: one that goes,
  // waits for CONTINUE or offers RESUME keeps them. Asked after the box,
  // which a run's end may have come through.
  const bool own_capture = running() || resume_state_.has_value();
  // The last photo the tab shows is another session's.
  if (!own_capture) preview->clear_photo();
  try {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_from_utf8(session) / "capture_log.csv", ec)) {
      if (SessionTarget* target = session_target_.get()) target->set_session(session);
      if (own_capture) return;
      // The photos are in the session now, as the tab needs them; a report
      // that warned is said to want reading first.
      if (report.warns()) {
        lb_run->setText(q("Photos imported into " + name + ", with warnings: check them in the log before exporting "
                          "the session."));
        lb_run->setStyleSheet(q("color:" + std::string(C_WARN) + ";"));
      } else {
        lb_run->setText(q("Photos imported into " + name + ". The PHOTOGRAMMETRY tab is ready for this session."));
        lb_run->setStyleSheet(QString());
      }
    }
  } catch (...) {
  }
}

// ---------------------------------------------------------------- PLAN A CAPTURE

void TurntablePanel::plan_photogrammetry() {
  if (d_.services.busy.busy()) {
    d_.services.log("Wait for the current run to finish.", std::string(C_WARN));
    return;
  }
  d_.show_page(this);
  // Each change goes through the field's own signal, so the plan line follows.
  std::vector<std::string> changes;
  if (!cb_mode->currentData().toBool()) {
    const int precise = cb_mode->findData(true);
    if (precise >= 0) cb_mode->setCurrentIndex(precise);
    changes.emplace_back("Precise positioning");
  }
  if (sp_rings->value() < 2) {
    sp_rings->setValue(2);
    changes.emplace_back("2 rings");
  }
  if (sp_stops->value() < 24) {
    sp_stops->setValue(24);
    changes.emplace_back("24 positions per ring");
  }
  std::string said = "Photogrammetry capture: ";
  if (changes.empty()) {
    said += "the settings already suit it.";
  } else {
    said += "set ";
    for (std::size_t i = 0; i < changes.size(); ++i) said += (i == 0 ? "" : ", ") + changes[i];
    said += ".";
  }
  said += " Give each ring a tilt (and / or a slider step) so the rings see the object from different heights -- "
          "CHECK RINGS shows each ring's framing -- then START. Tick the backlit mask pass only with a backlight to "
          "switch to.";
  d_.services.log(said, std::string(C_TEAL));
  if (!has_axis("TURN")) {
    d_.services.log("Connect a ZudaREZ used as Turntable first (its card: Use as > Turntable).", std::string(C_WARN));
  } else if (has_axis("TILT") && !tilt_ref_ok(d_.tilt.tilt_ref())) {
    d_.services.log("Set the tilt limits (SET LIMITS... on the CONTROL tab): each photo then records its real camera angle for "
        "the export.",
        std::string(C_WARN));
  }
}

}  // namespace pivotta
