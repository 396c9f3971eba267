// The FOCUS STACK tab's START and RESUME, and the run's reports: progress,
// photos, a frame opened full size, and the ending.
#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/card/card_engine.h"
#include "app/core/battery_check.h"
#include "app/core/engine_factory.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/run_texts.h"
#include "app/stack/stack_run.h"
#include "app/stack/stack_texts.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/film_strip.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"
#include "app/ui/widgets/off_gui.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/seams/busy_state.h"
#include "app/units/gear.h"
#include "capture/capture_engines.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

// Callers test only the outer optional: one that holds a null pointer still lets the run begin
// without an engine, while an empty one ends the handler before a folder hold begins or a run is
// made.
std::optional<std::shared_ptr<capture::CameraEngine>> StackPanel::make_engine(const StackPlan& plan) {
  return engine_or_problem(d_.services.log, lb_state_, [this, &plan] {
    return make_run_engine(d_.services.engines, d_.services.prefs, d_.services.clock, d_.services.gear.shutter_links(),
                           plan.engine, plan.watch);
  });
}

void StackPanel::problems(const std::vector<std::string>& list) { show_problems(d_.services.log, lb_state_, list); }

void StackPanel::begin_run(std::shared_ptr<StackRun> run, const std::vector<double>& positions, std::int64_t done,
                           const QString& state, const std::string& started) {
  if (jog_ != nullptr) jog_->release_jog();
  // Set before the busy refresh below, because running() and folders_in_use() answer from run_.
  run_ = std::move(run);
  run_pos_ = positions;
  // `done` is 0 for a new stack and the count already taken for a resumed one, so the group opens
  // at the right photo.
  show_run_begun(run_group_, static_cast<std::int64_t>(positions.size()), done, state);
  d_.services.log(started, std::string(C_TEAL));
  d_.services.busy.refresh();
  // Started last: by now the jog is let go, and run_, run_pos_ and the reset readouts are in place
  // for the first report.
  run_->start();
}

void StackPanel::on_start() {
  if (d_.services.busy.busy()) return;
  // plan() does not replan by itself, so this comes first; the plan copied below and blocked_ are
  // both read after it.
  replan();
  const StackPlan p = plan();
  const std::optional<AxisLink> a = d_.services.gear.axis_link("SLIDE");
  StackStartFacts facts;
  // The axis and its link are tested separately, as an axis may come with a null link; the battery
  // lookup below needs the link's address.
  facts.slider = a && a->link;
  facts.out_folder = p.out_folder;
  facts.engine = p.engine;
  facts.watch_ok = is_folder(p.watch);
  facts.blocked = blocked_;
  if (facts.slider) {
    const std::string mac = a->link->mac();
    facts.battery = start_battery_problems({{d_.services.gear.display(mac), d_.services.gear.status(mac)}});
  }
  const std::vector<std::string> found = stack_start_problems(facts);
  if (!found.empty()) {
    problems(found);
    return;
  }
  // The photos arrive in the watch folder: nothing else may write into it meanwhile.
  Questions held = d_.services.asking.about();
  // The hold goes in before the folders are checked, and the same list is handed to run_holds_
  // below, so what was found free is what the run keeps.
  held.hold(watch_hold(p.engine, p.watch));
  if (!held.folders_free("Focus stack")) return;
  const std::optional<std::shared_ptr<capture::CameraEngine>> engine = make_engine(p);
  if (!engine) return;
  // The fields go into the settings first and the settings file is written after. Both wait until
  // the refusals are past, so a refused START saves nothing.
  save_prefs();
  d_.services.save_settings();
  const std::size_t n = p.positions.size();
  // n photos have n - 1 gaps: 5 photos from 10 to 12 mm lie 2 / 4 = 0.50 mm apart. One photo
  // divides by 1 instead of 0, and fabs keeps the figure positive when near lies beyond far.
  const double spacing = std::fabs(p.far_mm - p.near_mm) / static_cast<double>(n > 1 ? n - 1 : 1);
  run_holds_.begin(held.folders());
  begin_run(std::make_shared<StackRun>(StackRun::Setup{.bridge = d_.services.bridge,
                                                       .plan = p,
                                                       .link = a->link,
                                                       .sdk = a->sdk,
                                                       .engine = *engine,
                                                       .clock = d_.services.clock}),
            p.positions, 0, QStringLiteral("Starting..."),
            "Focus stack started: " + std::to_string(n) + " photos from " + pyfmt::fixed(p.near_mm, 2) + " to " +
                pyfmt::fixed(p.far_mm, 2) + " mm, " + pyfmt::fixed(spacing, 2) + " mm apart, camera: " + p.engine +
                ".");
}

void StackPanel::on_resume() {
  if (d_.services.busy.busy() || search_.searching()) return;
  const std::string out = ed_out_folder_->text().trimmed().toStdString();
  // An empty field means the current working directory.
  const std::filesystem::path folder = out.empty() ? std::filesystem::path(".") : path_from_utf8(out);
  // The search gets its own copy of the folder, as it may run on a worker, where the line edit
  // must not be read.
  search_.start(d_.services.workers, this, lb_state_, QStringLiteral("Looking for a stopped focus stack..."), "stack search",
                [folder] { return stopped_stacks(folder); },
                [this](const StackSearch& found) { resume_found(found); });
}

void StackPanel::resume_found(const StackSearch& search) {
  // Something may have started while the search ran (STOP and closing dropped it).
  if (d_.services.busy.busy()) return;
  // Logged before the empty check, so the reasons for passing sessions over are given even when
  // none is left to resume.
  for (const std::string& line : search.not_offered) d_.services.log(line, std::string(C_WARN));
  for (const std::string& line : search.refused) d_.services.log(line, std::string(C_WARN));
  const std::vector<StoppedStack>& found = search.stacks;
  if (found.empty()) {
    d_.services.log("No stopped focus stack to resume in the output folder.", std::string(C_WARN));
    lb_state_->setText(QStringLiteral("No stopped focus stack in the output folder."));
    return;
  }
  const StoppedStack& s = found.front();
  StackPlan p;
  try {
    // The plan comes from the stopped session's record, not from the tab's fields, which may have
    // changed since. A record that cannot be read ends here, named by its folder.
    p = StackPlan::from_json(s.meta.contains("plan") ? s.meta["plan"] : Json::object());
  } catch (const std::exception& e) {
    problems({path_to_utf8(s.folder.filename()) + ": " + describe_error(e)});
    return;
  }
  // The unit serving SLIDE now drives the rest of the stack; the link is looked up afresh and not
  // taken from the record.
  const std::optional<AxisLink> a = d_.services.gear.axis_link("SLIDE");
  StackResumeFacts facts;
  facts.slider = a && a->link;
  if (facts.slider) {
    const std::string mac = a->link->mac();
    facts.battery = start_battery_problems({{d_.services.gear.display(mac), d_.services.gear.status(mac)}});
  }
  facts.watch_engine = p.engine == "watch";
  facts.watch_ok = is_folder(p.watch);
  const std::vector<std::string> found_problems = stack_resume_problems(facts);
  if (!found_problems.empty()) {
    problems(found_problems);
    return;
  }
  const auto total = static_cast<std::int64_t>(p.positions.size());
  // Keeps the recorded count within the plan: 12 done of 10 becomes 10, and a negative count
  // becomes 0.
  const std::int64_t done = std::clamp<std::int64_t>(s.done, 0, total);
  const std::string name = path_to_utf8(s.folder.filename());
  // Positions count from zero, so `done` is also the index of the next photo: with 4 of 10 done
  // this is positions[4], the fifth. With all 10 done it stays on the last, positions[9].
  const double at = p.positions[static_cast<std::size_t>(std::min(done, total - 1))];
  // The session the run carries on, the watch folder: nothing else may write them.
  Questions ask = d_.services.asking.about(HeldUnits::of_axes(d_.services.gear, {"SLIDE"}));
  ask.hold(s.folder);
  ask.hold(watch_hold(p.engine, p.watch));
  if (!ask.folders_free("Resume focus stack")) return;
  if (!ask.confirm("Resume focus stack", stack_resume_question(name, done, total, at))) return;
  // Made only after OK, so a cancelled question leaves no engine behind.
  const std::optional<std::shared_ptr<capture::CameraEngine>> engine = make_engine(p);
  if (!engine) return;
  run_holds_.begin(ask.folders());
  // The run and the run group both get the clamped count, not s.done, so they agree on where the
  // stack carries on. The log counts from one: 4 done reads "from photo 5".
  begin_run(std::make_shared<StackRun>(StackRun::Setup{.bridge = d_.services.bridge,
                                                       .plan = p,
                                                       .link = a->link,
                                                       .sdk = a->sdk,
                                                       .engine = *engine,
                                                       .resume = StackResume{s.folder, s.meta, done},
                                                       .clock = d_.services.clock}),
            p.positions, done, QStringLiteral("Resuming..."),
            "Focus stack resumed: " + name + ", from photo " + std::to_string(done + 1) + " of " +
                std::to_string(total) + ".");
}

void StackPanel::on_progress(const Json& d) {
  // The session as the run noted it, and the folders it writes inside it as they are now.
  if (run_) run_holds_.session(run_->session());
  // Each part of the readout is optional, and one that is absent leaves its widget as it was. Only
  // the colour is set on every report, so amber goes with the next report that does not ask for
  // it.
  const StackReadout r = stack_readout(d, run_pos_);
  if (r.photo) lb_photo_->setText(q(*r.photo));
  if (r.depth) lb_depth_->setText(q(*r.depth));
  if (r.bar) pb_->setValue(static_cast<int>(*r.bar));
  if (r.eta) lb_eta_->setText(q(*r.eta));
  if (r.state) lb_state_->setText(q(*r.state));
  lb_state_->setStyleSheet(r.amber ? q("color:" + std::string(C_WARN) + ";") : QString());
}

void StackPanel::on_photo(const std::string& path, const Bytes& jpeg) {
  // A photo without a path gets an empty label, as there is no file name to make one from.
  show_run_photo(preview_, strip_, q(path), jpeg, q(path.empty() ? std::string() : stack_frame_label(path)));
}

void StackPanel::open_frame(const QString& path, const QPixmap& pm) {
  preview_->show_pixmap(path, pm);
  preview_->open_full_view();
}

void StackPanel::on_card_imported(const Json& res) {
  // Only while the line is still the one that sent the photos to the card.
  if (!card_folder_ || running() || lb_state_->text() != card_state_) return;
  // A result that gives no line leaves card_folder_ set, so a later import can still match; once
  // one has matched, further results are ignored.
  if (const std::optional<std::string> line = card_imported_line(res, *card_folder_)) {
    lb_state_->setText(q(*line));
    card_folder_.reset();
  }
}

void StackPanel::on_done(const std::string& why) {
  // Taking the run out of run_ makes running() false from here on, while the local pointer keeps
  // the object alive for its folder, rows and engine to be read below. It may be null, so each use
  // checks it.
  const std::shared_ptr<StackRun> run = std::move(run_);
  run_.reset();
  run_holds_.end();
  const std::optional<std::filesystem::path> folder = run ? run->folder() : std::nullopt;
  card_note(d_.services.prefs, [this](const std::string& text, const std::string& colour) { d_.services.log(text, colour); },
            run ? run->engine() : nullptr, folder);
  lb_state_->setStyleSheet(QString());
  std::int64_t photos = 0;
  if (run) {
    // rows() covers this run alone, so a resumed stack adds what was done before: 4 earlier and 6
    // now give 10.
    photos = static_cast<std::int64_t>(run->rows().size()) + (run->resume() ? run->resume()->done : 0);
  }
  // A lone move's own measured end first: the unit's status report of that
  // moment may come after the run's ending.
  std::optional<double> at;
  if (why == "moved") at = run && run->moved_mm() ? run->moved_mm() : slide_now_mm();
  // Photos the camera software saved into its watch folder stay there, under its names.
  const auto* watch = dynamic_cast<const capture::WatchEngine*>(run ? run->engine() : nullptr);
  const std::optional<std::string> photos_in =
      watch && folder ? photos_elsewhere("watch", path_to_utf8(watch->folder()), path_to_utf8(*folder)) : std::nullopt;
  const bool on_card = run && run->engine() && run->engine()->kind() == CARD_ITEM.key;
  const StackEnding e =
      stack_ending(why, at, photos, folder ? path_to_utf8(*folder) : std::string(), photos_in, on_card);
  lb_state_->setText(q(e.state));
  // Only a finished stack's line gives way to its card's import: a stopped or
  // failed one keeps saying how it ended while RESUME has the rest to take.
  card_folder_ = on_card && e.finished ? folder : std::nullopt;
  // Read back from the label, so on_card_imported compares like with like and sees when another
  // line has replaced this one.
  card_state_ = lb_state_->text();
  if (e.log) d_.services.log(*e.log, e.colour);
  // A lone move without a time of its own leaves the readout untouched.
  if (e.eta) {
    lb_eta_->setText(q(*e.eta));
  } else if (why != "moved") {
    // A stack that did not finish leaves no time left behind.
    lb_eta_->setText(QStringLiteral("--"));
  }
  // Comes last, with run_ empty and the folder holds ended, so the pages see the tab as idle.
  d_.services.busy.refresh();
}

std::vector<FolderUse> StackPanel::folders_in_use() const {
  // The session is asked of the run at each call, so one made after the start is counted too.
  return run_ ? run_holds_.uses(run_->session()) : std::vector<FolderUse>{};
}

}  // namespace pivotta
