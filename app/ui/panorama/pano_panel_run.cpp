// The PANORAMA tab's START and RESUME, and the run's reports: progress, photos,
// a frame opened full size, and the ending.
#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/card/card_engine.h"
#include "app/core/engine_factory.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/run_texts.h"
#include "app/panorama/pano_run.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/film_strip.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"
#include "app/ui/widgets/off_gui.h"
#include "app/ui/panorama/pano_map.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/gear.h"
#include "capture/capture_engines.h"

namespace pivotta {

namespace {


// A finished run is given a second to let its thread go after its last report.
constexpr double DONE_JOIN_S = 1.0;

}  // namespace

std::optional<std::shared_ptr<capture::CameraEngine>> PanoPanel::make_engine(const PanoPlan& plan) {
  return engine_or_problem(d_.services.log, lb_state_, [this, &plan] {
    return make_run_engine(d_.services.engines, d_.services.prefs, d_.services.clock, d_.services.gear.shutter_links(),
                           plan.engine, plan.watch);
  });
}

PanoPanel::AxesRead PanoPanel::read_axes() const {
  const Gear& gear = d_.services.gear;
  AxesRead read{.yaw = yaw_axis(),
                .pitch = pitch_axis(),
                .run = {},
                .batteries = {},
                .held = HeldUnits::of_axes(gear, {gear.axis_place("PAN") ? "PAN" : "TURN", "TILT"})};
  for (const auto& [name, place] : {std::pair{"YAW", read.yaw}, std::pair{"PITCH", read.pitch}}) {
    if (!place) continue;
    read.batteries.push_back({gear.display(place->mac), gear.status(place->mac)});
    if (std::shared_ptr<ILink> link = gear.link_of(place->mac)) read.run.push_back({name, RunAxis{link, place->sdk}});
  }
  return read;
}

bool PanoPanel::axes_still(const AxesRead& read) const { return yaw_axis() == read.yaw && pitch_axis() == read.pitch; }

void PanoPanel::problems(const std::vector<std::string>& list) { show_problems(d_.services.log, lb_state_, list); }

void PanoPanel::begin_run(std::shared_ptr<Run> run, std::shared_ptr<capture::CameraEngine> engine, const PanoPlan& p,
                          const std::vector<Shot>& shots, std::int64_t done, const QString& state,
                          const std::string& started) {
  if (jog_ != nullptr) jog_->release_jog();
  // The tab's plan is the one that runs until the next re-plan.
  shots_ = shots;
  run_ = std::move(run);
  run_engine_ = std::move(engine);
  strip_->set_keep(strip_keep(bracket_size(p)));
  show_run_begun(run_group_, static_cast<std::int64_t>(shots.size()), done, state);
  map_->set_plan(shots, fov_.h, fov_.v, lens_of(fov_lens_));
  d_.services.log(started, std::string(C_TEAL));
  d_.services.busy.refresh();
  run_->start();
}

void PanoPanel::on_start() {
  if (d_.services.busy.busy()) return;
  const PanoPlan p = plan();
  // Rows chosen by hand sit on the camera's tilt now: the checks see those
  // rows. Only with a tilt axis, so never behind the role offer below.
  if (p.rows != 0 && pitch_axis()) replan();
  // What the checks and the question name is what runs: the axes, the shots
  // and their centre are read once, before the first box. The role offer and
  // the question each run an event loop in which the follow timer and an axes
  // rebuild re-plan the tab and a unit may link (a tilt head no check saw).
  const AxesRead axes = read_axes();
  const std::vector<Shot> shots = shots_;
  const bool centred = centre_.has_value();
  const Json ref = d_.tilt.tilt_ref();
  if (!axes.pitch) {
    std::vector<std::string> turntables;
    for (const std::string& mac : d_.services.gear.connected_heads()) {
      if (d_.services.gear.use_as(mac) == "turntable") turntables.push_back(mac);
    }
    if (!turntables.empty()) {
      if (d_.services.gear.offer_use_as("tilt", "A panorama with rows", turntables)) return;
      // Declined: a panorama without tilt, one row at the camera's tilt,
      // whatever linked meanwhile. The offer's loop may have dropped a unit
      // read above, begun a run or begun closing: as after any answer.
      if (!d_.services.asking.about(axes.held).may_go_on("Panorama")) return;
    }
  }
  const std::vector<std::string> found = pano_start_problems(
      p, {.has_yaw = axes.yaw.has_value(), .has_pitch = axes.pitch.has_value(), .watch_ok = is_folder(p.watch),
          .ref = ref, .batteries = axes.batteries, .shots = shots});
  if (!found.empty()) {
    problems(found);
    return;
  }
  // The question's own event loop may unlink a unit the run would drive, link
  // one it would drive instead, start a run, or let an export or an import
  // begin in the watch folder.
  Questions ask = d_.services.asking.about(axes.held).keeping([this, &axes] { return axes_still(axes); });
  ask.hold(watch_hold(p.engine, p.watch));
  if (!ask.folders_free("Panorama")) return;
  if (axes.pitch && !ask.confirm("Panorama", pano_start_question(shots, p.nadir, ref))) {
    return;
  }
  const std::optional<std::shared_ptr<capture::CameraEngine>> engine = make_engine(p);
  if (!engine) return;
  save_prefs();
  d_.services.save_settings();
  run_holds_.begin(ask.folders());
  begin_run(std::make_shared<PanoRun>(d_.services.bridge, p, axes.run, *engine, shots, std::nullopt, d_.services.clock),
            *engine, p, shots, 0, QStringLiteral("Starting..."), pano_start_log(shots, p, centred));
}

void PanoPanel::on_resume() {
  if (d_.services.busy.busy() || search_.searching()) return;
  const std::string out = ed_out_folder_->text().toStdString();
  search_.start(d_.services.workers, this, lb_state_, QStringLiteral("Looking for a stopped panorama..."), "pano search",
                [out] { return stopped_sessions(out); }, [this](const PanoSearch& found) { resume_found(found); });
}

void PanoPanel::resume_found(const PanoSearch& search) {
  // Something may have started while the search ran (STOP and closing dropped it).
  if (d_.services.busy.busy()) return;
  for (const std::string& line : search.not_offered) d_.services.log(line, std::string(C_WARN));
  for (const std::string& line : search.refused) d_.services.log(line, std::string(C_WARN));
  const std::vector<StoppedPano>& found = search.sessions;
  if (found.empty()) {
    d_.services.log(std::string(NO_STOPPED_PANO), std::string(C_WARN));
    return;
  }
  const StoppedPano& s = found.front();
  const std::string name = path_to_utf8(s.folder.filename());
  PanoPlan stored;
  std::vector<Shot> shots;
  try {
    stored = PanoPlan::from_json(s.meta.contains("plan") ? s.meta["plan"] : Json::object());
    shots = shots_from_json(s.meta["shots"]);
  } catch (const std::exception& e) {
    // A record the run could not carry on: said, nothing started.
    problems({name + ": " + describe_error(e)});
    return;
  }
  std::vector<FrameRow> frames = s.frames;
  const std::int64_t done = s.done;
  // The axes checked are the axes driven: one that another unit serves after
  // the answer (a pan head that linked meanwhile) ends RESUME.
  const AxesRead axes = read_axes();
  const std::vector<std::string> found_problems = pano_resume_problems(
      shots, {.has_yaw = axes.yaw.has_value(), .has_pitch = axes.pitch.has_value(), .batteries = axes.batteries});
  if (!found_problems.empty()) {
    problems(found_problems);
    return;
  }
  // The session the run carries on and the watch folder: nothing else may write them.
  Questions ask = d_.services.asking.about(axes.held).keeping([this, &axes] { return axes_still(axes); });
  ask.hold(s.folder);
  ask.hold(watch_hold(stored.engine, stored.watch));
  if (!ask.folders_free("Resume panorama")) return;
  if (!ask.confirm("Resume panorama", pano_resume_question(name, done, shots.size()))) return;
  const std::optional<std::shared_ptr<capture::CameraEngine>> engine = make_engine(stored);
  if (!engine) return;
  run_holds_.begin(ask.folders());
  begin_run(std::make_shared<PanoRun>(d_.services.bridge, stored, axes.run, *engine, shots,
                                      ResumeRecord{s.folder, s.meta, std::move(frames)}, d_.services.clock),
            *engine, stored, shots, done, QStringLiteral("Resuming..."), pano_resume_log(name, done, shots.size()));
}

void PanoPanel::on_card_imported(const Json& res) {
  // Only while the line is still the one that sent the photos to the card.
  if (!card_folder_ || running() || lb_state_->text() != card_state_) return;
  if (const std::optional<std::string> line = card_imported_line(res, *card_folder_)) {
    lb_state_->setText(q(*line));
    card_folder_.reset();
  }
}

void PanoPanel::on_progress(const Json& d) {
  // The session as the run noted it, and the folders it writes inside it as they are now.
  if (run_) run_holds_.session(run_->session());
  const PanoReadout r = pano_readout(d, shots_);
  if (r.log) {
    d_.services.log(r.log->first, r.log->second);
    return;
  }
  if (r.position) lb_position_->setText(q(*r.position));
  if (r.bar) pb_->setValue(static_cast<int>(*r.bar));
  if (r.map) map_->set_progress(static_cast<int>(r.map->first), static_cast<int>(r.map->second));
  if (r.row) lb_row_now_->setText(q(*r.row));
  if (r.eta) lb_eta_->setText(q(*r.eta));
  if (r.state) lb_state_->setText(q(*r.state));
  if (r.restyle) lb_state_->setStyleSheet(r.amber ? q("color:" + std::string(C_WARN) + ";") : QString());
}

void PanoPanel::on_photo(const std::string& path, const Bytes& jpeg) {
  show_run_photo(preview_, strip_, q(path), jpeg, q(pano_frame_label(path)));
}

void PanoPanel::open_frame(const QString& path, const QPixmap& pm) {
  preview_->show_pixmap(path, pm);
  preview_->open_full_view();
}

void PanoPanel::on_done(const std::string& why) {
  std::shared_ptr<Run> run = std::move(run_);
  run_.reset();
  run_holds_.end();
  std::shared_ptr<capture::CameraEngine> engine = std::move(run_engine_);
  run_engine_.reset();
  const std::optional<std::filesystem::path> folder = run ? run->folder() : std::nullopt;
  card_note(d_.services.prefs, [this](const std::string& text, const std::string& colour) { d_.services.log(text, colour); },
            engine.get(), folder);
  // The run has sent its last report: its thread is ending, so the join is short.
  if (run) (void)run->join_for(DONE_JOIN_S);
  lb_state_->setStyleSheet(QString());
  // Photos the camera software saved into its watch folder stay there.
  const auto* watch = dynamic_cast<const capture::WatchEngine*>(engine.get());
  const std::optional<std::string> photos_in =
      watch && folder ? photos_elsewhere("watch", path_to_utf8(watch->folder()), path_to_utf8(*folder)) : std::nullopt;
  const bool on_card = engine && engine->kind() == CARD_ITEM.key;
  const PanoEnding e = pano_ending(why, folder ? path_to_utf8(*folder) : std::string(), photos_in, on_card);
  lb_state_->setText(q(e.state));
  // Only a finished run's line gives way to its card's import: a stopped or
  // failed one keeps saying how it ended while RESUME has the rest to take.
  card_folder_ = on_card && e.finished ? folder : std::nullopt;
  card_state_ = lb_state_->text();
  // A run that did not finish leaves no time left behind.
  lb_eta_->setText(e.finished ? QStringLiteral("0:00") : QStringLiteral("--"));
  if (e.finished) {
    map_->set_progress(static_cast<int>(shots_.size()), -1);
  }
  d_.services.log(e.log, e.colour);
  if (LandingCheck* check = landing_check_.get()) check->check_landings();
  d_.services.busy.refresh();
}

std::vector<FolderUse> PanoPanel::folders_in_use() const {
  return run_ ? run_holds_.uses(run_->session()) : std::vector<FolderUse>{};
}

}  // namespace pivotta
