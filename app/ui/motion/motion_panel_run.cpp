// The MOTION tab's runs: the start and its checks, go-to, play, preview and
// stretch, pause and CONTINUE, and the run's reports (progress, photos, a
// frame opened full size, the ending).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QPointer>

#include "app/core/battery_check.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/run_texts.h"
#include "app/core/unit_store.h"
#include "app/jobs/move_limits.h"
#include "app/keyframes/curves.h"
#include "app/keyframes/directions.h"
#include "app/keyframes/key_store.h"
#include "app/keyframes/motion_run_rules.h"
#include "app/keyframes/motion_run_state.h"
#include "app/keyframes/motion_checks.h"
#include "app/keyframes/motion_tables.h"
#include "app/keyframes/pose_timing.h"
#include "app/keyframes/rt_plan.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/motion/graph_editor.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/seams/busy_state.h"
#include "app/units/gear.h"
#include "capture/capture_engines.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr double PLAYHEAD_TICK_S = 0.05;  // the playhead's pace while a move plays


// The mode's name in the start line: its label before " --", else the mode itself.
std::string mode_name(const std::string& mode) {
  // An unknown mode falls back to its own key, so the start line still names something.
  const auto row = MOTION_MODES.index_of(mode);
  if (!row) return mode;
  const std::string_view label = MOTION_MODES[*row].label;
  // A label without " --" is kept whole: find gives npos, and substr then runs to the end of the
  // label.
  return std::string(label.substr(0, label.find(" --")));
}

// The modes that start holds to the output folder, battery and camera checks, and for which the
// splitter gives room to the photos. "ctimelapse" is also in plays_on_units below, so such a run
// passes through both blocks of start.
bool stepped_or_timed(const std::string& mode) {
  return mode == "timelapse" || mode == "stopmotion" || mode == "ctimelapse";
}

// The modes checked by rt_problems and confirmed with the path question. A "goto" is in neither
// group, so it starts after the frame and limit checks without asking anything.
bool plays_on_units(const std::string& mode) { return mode == "realtime" || mode == "preview" || mode == "ctimelapse"; }

// A photo run's battery refusals for one axis's unit: its own reading in the
// tab's short form, then the members of a linked rig as every START words them.
std::vector<std::string> battery_problems(const std::string& display, const StatusReport& status) {
  std::vector<std::string> out;
  // A missing or non-finite reading refuses nothing, and a reading exactly at BATTERY_REFUSE still
  // passes.
  if (const auto pct = status.battery; pct && std::isfinite(*pct) && *pct < BATTERY_REFUSE) {
    out.push_back(display + " battery is at " + daderuvid::pyfmt::fixed(*pct, 0) + " %.");
  }
  // The unit's own reading is blanked in a copy, so start_battery_problems does not report it a
  // second time in its longer wording.
  StatusReport members = status;
  members.battery.reset();
  for (std::string& line : start_battery_problems({{display, members}})) out.push_back(std::move(line));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- the start

MotionAxes MotionPanel::run_axes() const {
  MotionAxes out;
  for (const MovedAxis& a : axes()) {
    // An axis whose unit has no link is left out, so the frame and limit checks and the run itself
    // see linked axes only. The shared pointer keeps each link alive for as long as the run holds
    // these axes.
    std::shared_ptr<ILink> link = d_.services.gear.link_of(a.mac);
    if (link) out.emplace_back(a.axis, MotionAxis{std::move(link), a.sdk});
  }
  return out;
}

// Gives the reason to refuse, or an empty string when the keys may be played. The tilt address
// stays unset when TILT has no linked unit; the lookup through the unit tables is passed as a
// callable for frame_changed to use.
std::string MotionPanel::check_frame(const MotionAxes& axes) const {
  std::optional<std::string> tilt_now;
  for (const auto& [axis, a] : axes) {
    if (axis == "TILT") tilt_now = a.link->mac();
  }
  return frame_changed(tilt_now, editor_->keys(), [this] { return tilt_head_mac(); });
}

// Gathers what each linked axis allows and leaves the verdict to outside_limits. An axis without
// known limits keeps lim unset rather than zero, and a missing margin counts as 0.0. An empty
// result means no refusal.
std::string MotionPanel::check_limits(const MotionAxes& axes, const std::optional<AxisValues>& pose) const {
  std::vector<LimitAxis> list;
  for (const auto& [axis, a] : axes) {
    LimitAxis l;
    l.axis = axis;
    if (const std::optional<Limits> lim = move_limits(*a.link, a.sdk)) l.lim = std::pair{lim->low, lim->high};
    l.kept = move_margin(*a.link, a.sdk).value_or(0.0);
    l.numeric_ok = numeric_ok(*a.link, a.sdk);
    if (const std::optional<TaughtLimits> t = a.link->taught_for(a.sdk)) l.down = t->down;
    list.push_back(std::move(l));
  }
  return outside_limits(list, editor_->keys(), pose);
}

// Ends an attempt before any run exists: the reason goes to both the state line and the log, and
// the caller must return right after.
void MotionPanel::refuse(const std::string& text) {
  lb_state_->setText(q(text));
  d_.services.log(text, std::string(C_WARN));
}

void MotionPanel::log_goto(const std::string& what, const AxisValues& pose) {
  GotoPose gp;
  for (const auto& [axis, v] : pose) gp.emplace_back(axis, v);
  const MovedAxes moved = axes();
  // The callback borrows the local list of axes by reference, so it may only be used during this
  // call. An axis that is not assigned gives nothing; one without a link still gives its sdk, but
  // no current position.
  const std::string line =
      goto_line(what, gp, editor_->keys(), [this, &moved](const std::string& axis) -> std::optional<GotoAxis> {
        const auto it = std::find_if(moved.begin(), moved.end(), [&](const MovedAxis& m) { return m.axis == axis; });
        if (it == moved.end()) return std::nullopt;
        GotoAxis g;
        g.sdk = it->sdk;
        if (const std::shared_ptr<ILink> link = d_.services.gear.link_of(it->mac)) {
          g.cur = link->last_pos(it->sdk);
          g.turned = link->turned(it->sdk);
        }
        return g;
      });
  d_.services.log(line, std::string(C_TEAL));
}

void MotionPanel::size_split(double graph_share) {
  // The floor of 200 keeps both shares above zero while the splitter has little or no height yet:
  // a share of 0.35 then gives 70 and 130.
  const int h = std::max(200, split_->height());
  split_->setSizes({static_cast<int>(h * graph_share), static_cast<int>(h * (1.0 - graph_share))});
}

// The order matters: every refusal and question comes before the settings are saved, the jog is
// released and the run is built. An early return therefore leaves run_ empty and the rig where it
// was.
void MotionPanel::start(const std::string& mode, const std::optional<AxisValues>& pose_in,
                        const std::optional<AxisValues>& approach,
                        const std::optional<std::pair<std::string, AxisValues>>& first,
                        const std::optional<MotionKeys>& keys_in) {
  // A press while something else is busy is dropped without a message.
  if (d_.services.busy.busy()) return;
  // The links and the plan are read once, here, so the checks and the run work on the same set
  // even if a question's event loop changes the tab meanwhile.
  const MotionAxes axes = run_axes();
  const MotionPlan p = plan();
  // An empty pose or key list counts as none given, so a caller's empty value cannot replace the
  // tab's keys.
  const std::optional<AxisValues> pose = pose_in && !pose_in->empty() ? pose_in : std::nullopt;
  std::optional<MotionKeys> given = keys_in && !keys_in->empty() ? keys_in : std::nullopt;
  double scale = 1.0;
  // A continuous time-lapse plays its keys in shoot time. The scale that goes with those keys is
  // kept for the playhead, which runs over the tab's own key times.
  if (mode == "ctimelapse" && !given) {
    given = run_keys(mode, p.frames, p.interval, editor_->keys());
    if (given) scale = pivotta::clock_scale(mode, p.frames, p.interval, editor_->keys()).value_or(1.0);
  }
  // The keys checked and asked about are the keys played: a key read that
  // lands while a question is open changes the tab's keys, not this copy.
  const MotionKeys play = given ? *given : editor_->keys();
  // Counted before a question can open, so the slot check and the start line speak of the keys as
  // they were at the press.
  const std::size_t tab_keys = editor_->keys().size();

  // Only one reason is shown: the limits are looked at once the frame check has passed.
  std::string why = check_frame(axes);
  if (why.empty()) why = check_limits(axes, pose);
  if (!why.empty()) {
    refuse(why);
    return;
  }

  std::shared_ptr<capture::CameraEngine> engine;
  // The press's questions hold the units a move on them drives (a question's
  // own event loop may unlink one, give its axis to another, or start a run)
  // and, for a run that takes photos, the watch folder they arrive in: nothing
  // else may write into it meanwhile, and a refusal after the real-time
  // question names the run ("Motion", as folders_free named it).
  std::vector<std::string> names;
  if (plays_on_units(mode)) {
    for (const auto& [axis, a] : axes) names.push_back(axis);
  }
  Questions ask =
      d_.services.asking.about(plays_on_units(mode) ? HeldUnits::of_axes(d_.services.gear, names) : HeldUnits{});
  if (stepped_or_timed(mode)) {
    std::vector<std::string> problems;
    if (p.out_folder.empty()) problems.emplace_back("Choose an output folder.");
    if (p.engine == "watch" && !is_folder(p.watch)) {
      problems.emplace_back("Choose the folder the camera software saves into.");
    }
    // The local axes hides the method, hence this->. The method also lists axes whose unit has no
    // link, which the local one leaves out, so their battery status is looked at too.
    for (const MovedAxis& a : this->axes()) {
      for (std::string& line : battery_problems(d_.services.gear.display(a.mac), d_.services.gear.status(a.mac))) {
        problems.push_back(std::move(line));
      }
    }
    // These problems are collected and shown together, unlike the other checks, which stop at the
    // first reason.
    if (!problems.empty()) {
      show_problems(d_.services.log, lb_state_, problems);
      return;
    }
    // The watch folder is added to the hold first, so folders_free asks about it as well.
    ask.hold(watch_hold(p.engine, p.watch));
    if (!ask.folders_free("Motion")) return;
    // The engine is made before the real-time question, so a camera that cannot be set up refuses
    // the start before anyone is asked about the path.
    try {
      engine = make_run_engine(d_.services.engines, d_.services.prefs, d_.services.clock, d_.services.gear.shutter_links(), p.engine, p.watch);
    } catch (const std::exception& e) {
      refuse(describe_error(e));
      return;
    }
  }
  if (plays_on_units(mode)) {
    // The plan is made from the copy in play, not from the tab's keys, because for a preview or a
    // continuous time-lapse the two differ in timing.
    const std::unique_ptr<MotionGear> g = gear();
    std::vector<std::string> blocks = rt_problems(rt_plan(play, g->view.units, g->view.rig)).blocks;
    if (tab_keys > RT_SLOTS.size()) {
      blocks.push_back("The units' own moves can use up to " + std::to_string(RT_SLOTS.size()) + " keys.");
    }
    // Only the first block is shown; the slot limit comes last in the list and so appears only
    // when the plan itself has no complaint.
    if (!blocks.empty()) {
      refuse(blocks.front());
      return;
    }
    if (!ask.confirm("Real-time move", "The rig goes to the first key, then plays the whole move. Is the path clear?")) {
      return;
    }
  }
  // Logged only now, so a refused or declined start leaves no line about going to the start.
  if (first) log_goto(first->first, first->second);
  save_prefs();
  d_.services.save_settings();
  if (jog_ != nullptr) jog_->release_jog();
  std::shared_ptr<MotionRun> run;
  // Built into a local first: if the constructor throws, run_ stays empty and running() stays
  // false.
  try {
    run = std::make_shared<MotionRun>(d_.services.bridge, mode, p.to_json(), axes, play, engine, pose, approach, d_.services.clock);
  } catch (const std::exception& e) {
    refuse(describe_error(e));
    return;
  }
  run_ = std::move(run);
  run_holds_.begin(ask.folders());
  play_scale_ = scale;
  // Frame-counted modes get their frame total at once; the others show 0 of 1 until a report
  // brings a total. The maximum is kept at 1 or more because a Qt progress bar with the range 0 to
  // 0 turns into a busy indicator.
  const bool frames_bar = mode == "timelapse" || mode == "stopmotion";
  pb_->setRange(0, frames_bar ? static_cast<int>(std::max<std::int64_t>(1, p.frames)) : 1);
  pb_->setValue(0);
  lb_state_->setText(QStringLiteral("Starting..."));
  if (mode != "goto") {
    d_.services.log("Motion: " + mode_name(mode) + " started (" + std::to_string(tab_keys) + " keys).",
           std::string(C_TEAL));
  }
  // After run_ is set, so that running() already answers true when the pages are refreshed.
  d_.services.busy.refresh();
  if (stepped_or_timed(mode)) {
    // A run starts from an empty preview.
    clear_run_photos(preview_, strip_);
    size_split(0.35);
  }
  // Last, so the holds, the bar and the emptied preview are ready before the run sends its first
  // report.
  run_->start();
}

// ---------------------------------------------------------------- go-to and play

void MotionPanel::on_goto() {
  // Takes over the key editor's pending state through the host's adopt_keys before the selection
  // is read; the other buttons that move the rig do the same.
  adopt_keys();
  const int sel = editor_->sel();
  // The selection is negative when no key is selected, and it is also checked against the list's
  // present size before it is used as an index.
  if (sel < 0 || static_cast<std::size_t>(sel) >= editor_->keys().size()) return;
  const AxisValues pose = editor_->keys()[static_cast<std::size_t>(sel)].v;
  log_goto("Going to K" + std::to_string(sel + 1), pose);
  start("goto", pose);
}

// Goes to where the curves begin, at time 0, which need not be the first key's stored pose. That
// pose serves only when no assigned axis has a curve value there. The start directions go along as
// the approach, so the run knows which way each axis will leave.
void MotionPanel::on_go_start() {
  adopt_keys();
  const MotionKeys& keys = editor_->keys();
  if (keys.empty()) return;
  const Curves curves = motion_curves(keys, assigned_names());
  AxisValues pose;
  for (const auto& [axis, c] : curves) {
    if (const std::optional<double> v = c.value(0.0)) pose.set(axis, *v);
  }
  if (pose.empty()) pose = keys.front().v;
  log_goto("Going to the start", pose);
  std::optional<AxisValues> approach;
  if (!curves.empty()) {
    approach = AxisValues{};
    for (const auto& [axis, dir] : start_directions(curves, motion_length(keys))) approach->set(axis, dir);
  }
  start("goto", pose, approach);
}

void MotionPanel::on_play() {
  adopt_keys();
  const MotionKeys& keys = editor_->keys();
  // One key is a position, not a move, so at least two are needed.
  if (keys.size() < 2) return;
  const Curves curves = motion_curves(keys, assigned_names());
  std::optional<std::pair<std::string, AxisValues>> first;
  // This pose is only for the log line; start logs it once the run is sure to begin.
  if (!curves.empty()) {
    AxisValues at;
    for (const auto& [axis, c] : curves) {
      if (const std::optional<double> v = c.value(0.0)) at.set(axis, *v);
    }
    first = std::pair{std::string("First to the start"), at};
  }
  start(plan().mode, std::nullopt, std::nullopt, first);
}

void MotionPanel::on_preview() {
  adopt_keys();
  if (editor_->keys().size() < 2) return;
  const std::unique_ptr<MotionGear> g = gear();
  const std::optional<Preview> pv = preview_of(editor_->keys(), mode(), g->view, assigned_names());
  if (!pv) return;
  if (!pv->log.empty()) d_.services.log(pv->log, std::string(C_TEAL));
  // The preview's own keys replace the tab's for this run. As the mode passed is "preview", start
  // does not retime them to shoot time, whatever mode the tab shows.
  start("preview", std::nullopt, std::nullopt, pv->first, pv->keys);
}

void MotionPanel::on_stretch() {
  // Key times must not change under a run, since its progress is drawn against the tab's keys.
  if (run_ || editor_->keys().size() < 2) return;
  const std::unique_ptr<MotionGear> g = gear();
  const std::optional<Stretched> s = stretch_keys(editor_->keys(), g->view);
  if (!s) return;
  MotionKeys& keys = editor_->keys();
  // Only the times are taken over; the poses and the other fields of each key stay. The loop is
  // bounded by the shorter of the two lists.
  for (std::size_t i = 0; i < keys.size() && i < s->keys.size(); ++i) keys[i].t = s->keys[i].t;
  d_.services.log(s->log, std::string(C_TEAL));
  editor_->rebuild_list();
  save_prefs();
}

void MotionPanel::on_pause(const std::string& text) {
  lb_state_->setText(q(text));
  // The warning colour stays until CONTINUE, a later report without "wait", or the end of the run
  // clears it.
  lb_state_->setStyleSheet(q("color:" + std::string(C_WARN) + ";"));
  btn_continue_->show();
  btn_continue_->setFocus();
  QApplication::beep();
}

void MotionPanel::on_continue() {
  // Hidden before the run resumes, so the button is free to be shown again by the next pause. The
  // run may already have ended, hence the check.
  btn_continue_->hide();
  lb_state_->setStyleSheet(QString());
  if (run_) run_->resume();
}

// ---------------------------------------------------------------- the run's reports

std::string MotionPanel::tilt_head_mac() const {
  Json rows = Json::array();
  for (const ScanRow& r : d_.services.gear.tables().units) rows.push_back(r.to_json());
  // A unit without a usable store entry is answered with an empty object, so the search always
  // gets an object to read.
  return tilt_unit_mac(rows, [this](const std::string& mac) {
    const Json* entry = d_.services.gear.store().find(mac);
    return entry != nullptr && entry->is_object() ? *entry : Json::object();
  });
}

void MotionPanel::merge_learned(const Json& learned) {
  d_.services.gear.merge_learned(learned);
  refresh();
}

// Each field of a report is optional and handled by itself, so one report can carry a learned
// timing, a key stamp, a frame count and a text together.
void MotionPanel::on_progress(const Json& d) {
  // The session as the run noted it, and the folders it writes inside it as they are now.
  if (run_) run_holds_.session(run_->session());
  if (!d.is_object()) return;
  // A null value counts as missing. contains runs first, so only a key that is present is read
  // from the const report.
  const auto has = [&d](const char* k) { return d.contains(k) && !d[k].is_null(); };
  if (has("learned") && d["learned"].is_object() && !d["learned"].empty()) merge_learned(d["learned"]);
  if (has("rt_key") && d["rt_key"].is_object() && !d["rt_key"].empty()) {
    const Json& rk = d["rt_key"];
    const Json idx = rk.value("i", Json());
    if (idx.is_number_integer()) {
      const auto i = idx.get<std::int64_t>();
      MotionKeys& keys = editor_->keys();
      // The index comes from the run's keys while the tab's list may have shrunk since, so a stamp
      // for a key that is gone is dropped.
      if (i >= 0 && static_cast<std::size_t>(i) < keys.size()) {
        // The stamp goes through the key's stored form, so restore_key judges it as it would a
        // saved key. Only rt is taken back, which leaves the pose and time of the tab's key as
        // they are.
        Json stamped = keys[static_cast<std::size_t>(i)].to_json();
        stamped["rt"] = rk.value("rt", Json::object());
        if (const std::optional<MotionKey> k = restore_key(stamped)) keys[static_cast<std::size_t>(i)].rt = k->rt;
        save_prefs();
      }
    }
  }
  if (has("frame") && d["frame"].is_number()) {
    const double frame = d["frame"].get<double>();
    const bool has_total = has("total") && d["total"].is_number();
    const double total = has_total ? d["total"].get<double>() : 1.0;
    pb_->setRange(0, static_cast<int>(std::max(1.0, total)));
    pb_->setValue(static_cast<int>(frame));
    const double length = motion_length(editor_->keys());
    // The frames are spread so that the last one lands on the end of the curve: with 10 s of keys
    // and 5 frames, frame 2 gives 10 * 2 / 4 = 5 s, and frame 5 is capped at 4, giving 10 s. At
    // least 2 keeps the divisor from being zero.
    const double n = std::max(2.0, has_total ? std::trunc(total) : 2.0);
    graph_->set_playhead(length * std::min(frame, n - 1) / (n - 1));
  }
  if (has("play_start") && d["play_start"].is_number()) {
    play_start_ = d["play_start"].get<double>();
    editor_->set_play_start(play_start_, play_scale_);
    // Replacing the ticker drops an earlier one. The guarded pointer turns a late tick into
    // nothing once the panel is gone.
    playhead_timer_ = d_.scheduler.every(PLAYHEAD_TICK_S, [self = QPointer<MotionPanel>(this)] {
      if (self) self->editor_->tick_playhead();
    });
  }
  const Json text_v = d.value("text", Json());
  const std::string text = text_v.is_string() ? text_v.get<std::string>() : std::string();
  if (!text.empty()) {
    std::string shown = text;
    if (has("eta") && d["eta"].is_number()) {
      // Whole seconds as minutes and padded seconds: 125.7 becomes 125 and reads 2:05.
      const auto eta = static_cast<std::int64_t>(d["eta"].get<double>());
      const std::int64_t m = eta / 60, s = eta % 60;
      shown += "   (" + std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s) + " left)";
    }
    lb_state_->setText(q(shown));
    // The log gets the plain text, without the time left, and only for reports marked as info.
    if (d.value("info", Json(false)) == Json(true)) d_.services.log(text, std::string(C_TEAL));
  }
  const bool wait = d.value("wait", Json(false)) == Json(true);
  lb_state_->setStyleSheet(wait ? q("color:" + std::string(C_WARN) + ";") : QString());
}

void MotionPanel::on_photo(const std::string& path, const Bytes& jpeg) {
  // The number after the last "_f" becomes the label: "shot_f0012" gives "#12" and "shot_f0000"
  // gives "#0". Without "_f" the whole stem is tried as a number, and a stem that is not all
  // digits is shown as it is.
  const std::string stem = path.empty() ? std::string() : path_to_utf8(path_from_utf8(path).stem());
  const std::size_t at = stem.rfind("_f");
  const std::string num = at == std::string::npos ? stem : stem.substr(at + 2);
  std::string label = stem;
  if (!num.empty() && std::all_of(num.begin(), num.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    const std::size_t nz = num.find_first_not_of('0');
    label = "#" + (nz == std::string::npos ? std::string("0") : num.substr(nz));
  }
  show_run_photo(preview_, strip_, q(path), jpeg, q(label));
}

void MotionPanel::open_frame(const QString& path, const QPixmap& pm) {
  preview_->show_pixmap(path, pm);
  preview_->open_full_view();
}

void MotionPanel::on_done(const std::string& why) {
  // The run is moved to a local, so running() is false from here on while its folder, mode and
  // engine can still be read for the closing lines.
  const std::shared_ptr<MotionRun> run = std::move(run_);
  run_.reset();
  run_holds_.end();
  const std::optional<std::filesystem::path> folder = run ? run->folder() : std::nullopt;
  card_note(d_.services.prefs, [this](const std::string& text, const std::string& colour) { d_.services.log(text, colour); },
            run ? run->state()->engine.get() : nullptr, folder);
  playhead_timer_.reset();
  play_start_.reset();
  // Together with the dropped ticker, this ends the playhead's motion before the result is shown.
  editor_->set_play_start(std::nullopt);
  btn_continue_->hide();
  lb_state_->setStyleSheet(QString());
  const std::string mode = run ? run->mode() : std::string();
  // The mode is read from the run, not from the tab, whose mode field may differ by now. The graph
  // gets a smaller share when the strip has photos to show.
  if (stepped_or_timed(mode)) size_split(strip_->isVisible() ? 0.4 : 0.5);
  // An empty reason means the run completed; "stopped" is logged as a warning and any other reason
  // as an error.
  if (!why.empty()) {
    d_.services.log("Motion ended: " + why_hint(why) + ".", std::string(why == "stopped" ? C_WARN : C_RED));
    lb_state_->setText(q("Ended: " + why));
  } else if (mode == "goto") {
    lb_state_->setText(QStringLiteral("In position."));
  } else {
    // Filled by hand, as a mode that reports no frames would otherwise end at 0.
    pb_->setValue(pb_->maximum());
    const capture::CameraEngine* engine = run ? run->state()->engine.get() : nullptr;
    const std::optional<std::string> session = folder ? std::optional(path_to_utf8(*folder)) : std::nullopt;
    // Frames the camera software saved into its watch folder stay there.
    const auto* watch = dynamic_cast<const capture::WatchEngine*>(engine);
    const std::optional<std::string> photos_in =
        watch && session ? photos_elsewhere("watch", path_to_utf8(watch->folder()), *session) : std::nullopt;
    const std::string place =
        motion_place(mode, session, photos_in, engine != nullptr && engine->kind() == CARD_ITEM.key);
    lb_state_->setText(q("Finished." + place));
    d_.services.log("Motion finished." + place, std::string(C_TEAL));
  }
  // The run has sent its last report: its thread ends at once.
  if (run) (void)run->join_for(2.0);
  if (LandingCheck* check = landing_check_.get()) check->check_landings();
  d_.services.busy.refresh();
  // Taken even after a failed run, so an old follow request does not linger and move the rig after
  // some later run. It is carried out only when this one ended well.
  const std::optional<double> t = editor_->take_follow();
  if (t && why.empty()) {
    // The follow starts a run of its own, so it has to wait until this ending is through and the
    // busy state has been refreshed. The time is copied, since t is gone by then.
    d_.scheduler.after(0.2, [self = QPointer<MotionPanel>(this), at = *t] {
      if (self) self->editor_->follow(at);
    });
  }
}

// Folders count as used only while a run exists; its session is asked for at each call because the
// run may set it after the start.
std::vector<FolderUse> MotionPanel::folders_in_use() const {
  return run_ ? run_holds_.uses(run_->session()) : std::vector<FolderUse>{};
}

}  // namespace pivotta
