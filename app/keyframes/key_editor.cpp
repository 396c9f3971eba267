// The key list, the key fields, undo and the playhead. Keys from the rig,
// deleting keys and stored or cleared positions are in key_editor_rig.cpp.
#include "app/keyframes/key_editor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/keyframes/clock_text.h"
#include "app/keyframes/curves.h"
#include "app/keyframes/key_store.h"
#include "app/keyframes/motion_tables.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

constexpr std::string_view TIP_CLOCK = "When this key is reached: the time into the shoot (h:mm:ss)";
constexpr std::string_view TIP_SECONDS = "When this key is reached, in seconds of the move";
constexpr std::string_view TIP_LAST =
    "The last key is the end of the shoot: change Shoot time (or Clip length / Frames) under PLAYBACK.";
constexpr std::string_view FOLLOW_HINT =
    "To move the rig to this point of the move, tick 'Rig follows the playhead' (under the key buttons).";
constexpr std::string_view FOLLOW_BUSY = "The rig is busy -- let go of the playhead again when it has finished.";

// The curve's name in a row: the label up to its first " (".
std::string curve_name(const MotionKey& key) {
  const auto label = INTERP.label_of(key.interp.value_or("ease"));
  if (!label) return {};
  return std::string(label->substr(0, label->find(" (")));
}

// `scale` is clock seconds per move second, none when times are shown as plain move seconds. A key
// at 2.5 with scale 1440 reads 1:00:00, without one 2.5 s.
std::string row_text(std::size_t i, const MotionKey& key, std::optional<double> scale) {
  std::string text = fmt::format("K{0} (P{0})   ", i + 1);
  text += scale ? fmt_clock(key.t * *scale) : pyfmt::fixed(key.t, 1) + " s";
  text += "   " + curve_name(key) + "   ";
  bool first = true;
  for (const auto& [axis, value] : key.v) {
    if (!first) text += "  ";
    first = false;
    text += axis + " " + pyfmt::fixed(value, 2) + std::string(axis_unit(axis));
  }
  return text;
}

// The whole percentage the weight field shows, held to 5 to 95: 0.333 gives 33, 0.99 gives 95. A
// weight that is not finite has no percentage to clamp and reads as 40.
int weight_percent(double w) {
  if (!std::isfinite(w)) return 40;
  return static_cast<int>(pyfmt::round_int(std::clamp(w * 100.0, 5.0, 95.0)));
}

}  // namespace

// The selection is taken from the member keys_, not from the moved-from argument, so keys_ must be
// initialised before sel_.
KeyEditor::KeyEditor(KeyEditorHost& host, ClockRef clock, MotionKeys keys)
    : host_(host), clock_(std::move(clock)), keys_(std::move(keys)), sel_(keys_.empty() ? -1 : 0) {}

// on_row and on_graph_select store whatever index they are given, so this range check has to come
// before sel_ is used to index keys_.
bool KeyEditor::selected() const noexcept {
  return sel_ >= 0 && static_cast<std::size_t>(sel_) < keys_.size();
}

// ---------------------------------------------------------------- key list

void KeyEditor::rebuild_list() {
  // Sorting comes first because row numbers, the neighbours in on_key_time and the test for the
  // last key all go by index.
  sort_keys(keys_);
  const std::optional<double> scale = host_.clock_scale();
  rows_.clear();
  for (std::size_t i = 0; i < keys_.size(); ++i) rows_.push_back(row_text(i, keys_[i], scale));
  if (keys_.empty()) {
    sel_ = -1;
  } else {
    // With three keys an index of 5 becomes 2 and -1 becomes 0, so some key is selected after a
    // rebuild whenever there are keys.
    sel_ = std::clamp(sel_, 0, static_cast<int>(keys_.size()) - 1);
  }
  host_.show(VIEW_LIST);
  show_key();
}

// Refills the fields, graph axes and playhead from the keys and the selection. Without a selected
// key the time, curve type and weight keep their earlier values and are only disabled.
void KeyEditor::show_key() {
  const bool has = selected();
  const std::size_t n = keys_.size();
  const std::optional<double> scale = host_.clock_scale();
  fields_.clock = scale.has_value();
  fields_.unit = scale ? "" : "s";
  fields_.time_tip = std::string(scale ? TIP_CLOCK : TIP_SECONDS);
  const bool last = has && static_cast<std::size_t>(sel_) == n - 1;
  if (has) {
    const MotionKey& key = keys_[static_cast<std::size_t>(sel_)];
    fields_.time = key.t * scale.value_or(1.0);
    fields_.interp = INTERP.index_or_first(key.interp.value_or("ease"));
    fields_.weight = weight_percent(key.weight());
  }
  fields_.weight_text = fmt::format("{} %", fields_.weight);
  // The first key's time cannot be edited, nor the last one's while a clock scale applies, since
  // the shoot time then sets the end. on_key_time refuses the same two cases.
  fields_.time_enabled = has && sel_ > 0 && !(scale && last);
  if (scale && last) fields_.time_tip = std::string(TIP_LAST);
  fields_.interp_enabled = has;
  fields_.weight_enabled = has && keys_[static_cast<std::size_t>(sel_)].mode() != Interp::LINEAR;
  graph_clock_ = scale;

  unsigned parts = VIEW_FIELDS | VIEW_GRAPH;
  if (n >= 2) {
    // Shortening the move pulls the playhead back with it: at 9 s in a move cut from 10 s to 8 s,
    // it goes to 8 s.
    playhead_ = std::min(playhead_, motion_length(keys_));
    write_readout(playhead_);
    parts |= VIEW_PLAYHEAD | VIEW_READOUT;
  }
  graph_axes_.clear();
  const MovedAxes axes = host_.axes();
  if (!axes.empty()) {
    for (const MovedAxis& a : axes) graph_axes_.push_back(a.axis);
  } else {
    // Without axes from the host, the graph takes every axis some key sets, once each and in
    // alphabetical order through the set.
    std::set<std::string> names;
    for (const MotionKey& key : keys_) {
      for (const auto& [axis, value] : key.v) names.insert(axis);
    }
    graph_axes_.assign(names.begin(), names.end());
  }
  host_.show(parts);
  host_.refresh();
}

void KeyEditor::on_row(int row) {
  sel_ = row;
  show_key();
}

void KeyEditor::on_graph_select(int index) {
  sel_ = index;
  host_.show(VIEW_LIST);
  show_key();
}

void KeyEditor::on_graph_changed() {
  rebuild_list();
}

// Takes the time as the field shows it and divides by the scale: 7200 with scale 1440 is 5 s of
// the move. Refused edits return before push_undo, so they leave no undo step.
void KeyEditor::on_key_time(double value) {
  const std::size_t n = keys_.size();
  const std::optional<double> scale = host_.clock_scale();
  if (scale && selected() && static_cast<std::size_t>(sel_) == n - 1) return;
  const double wanted = value / scale.value_or(1.0);
  if (!(sel_ > 0 && static_cast<std::size_t>(sel_) < n) || !std::isfinite(wanted)) return;
  push_undo(true);
  const auto i = static_cast<std::size_t>(sel_);
  const double lo = keys_[i - 1].t + KEY_GAP_S;
  const double hi = i + 1 < n ? keys_[i + 1].t - KEY_GAP_S : KEY_T_MAX;
  // The lower limit is applied last, so it wins if the two limits cross. The result is kept to
  // hundredths of a second.
  keys_[i].t = pyfmt::round(std::max(lo, std::min(hi, wanted)), 2);
  rebuild_list();
}

// Each choice is an undo step of its own, not part of a burst. The list is rebuilt because the row
// names the curve and a linear key disables the weight field.
void KeyEditor::on_interp(std::string_view interp) {
  if (!selected()) return;
  push_undo(false);
  keys_[static_cast<std::size_t>(sel_)].interp = std::string(interp);
  rebuild_list();
}

// Rows do not show the weight and it does not affect the order, so the list is not rebuilt. A
// value of 55 is stored as 0.55.
void KeyEditor::on_weight(int value) {
  fields_.weight = value;
  fields_.weight_text = fmt::format("{} %", value);
  if (!selected()) {
    host_.show(VIEW_FIELDS);
    return;
  }
  push_undo(true);
  keys_[static_cast<std::size_t>(sel_)].w = value / 100.0;
  host_.show(VIEW_FIELDS | VIEW_GRAPH);
  host_.refresh();
}

// ---------------------------------------------------------------- undo

UndoSnapshot KeyEditor::snapshot() const {
  UndoSnapshot snap;
  snap.reserve(keys_.size());
  for (const MotionKey& key : keys_) snap.push_back({key.t, key.interp.value_or("ease"), key.weight()});
  return snap;
}

// Call it before changing a key, as it records the present state. In a burst, each edit within
// UNDO_BURST_S of the one before renews the window and adds nothing, so a long drag goes back in
// one step to the state before it began.
void KeyEditor::push_undo(bool burst) {
  const double now = clock_->now();
  if (burst && undo_at_ && now - *undo_at_ < UNDO_BURST_S && !undo_stack_.empty()) {
    undo_at_ = now;
    return;
  }
  undo_at_ = now;
  UndoSnapshot snap = snapshot();
  if (undo_stack_.empty() || undo_stack_.back() != snap) {
    undo_stack_.push_back(std::move(snap));
    if (undo_stack_.size() > UNDO_DEPTH) {
      undo_stack_.erase(undo_stack_.begin(),
                        undo_stack_.begin() + static_cast<std::ptrdiff_t>(undo_stack_.size() - UNDO_DEPTH));
    }
  }
  host_.show(VIEW_UNDO);
}

void KeyEditor::undo() {
  if (host_.running()) return;
  const UndoSnapshot now = snapshot();
  while (!undo_stack_.empty()) {
    UndoSnapshot snap = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    // Snapshots match keys by index, so one taken with another number of keys cannot be applied.
    // It is discarded, as is one equal to the present state, and the next older one is tried.
    if (snap.size() != keys_.size() || snap == now) continue;
    for (std::size_t i = 0; i < snap.size(); ++i) {
      keys_[i].t = snap[i].t;
      keys_[i].interp = snap[i].interp;
      keys_[i].w = snap[i].w;
    }
    // Ends any burst, so the next edit records its own step even when it follows at once.
    undo_at_.reset();
    rebuild_list();
    host_.save_prefs();
    host_.log("Undone.", C_TEAL);
    break;
  }
  host_.show(VIEW_UNDO);
}

// The burst time may stay set: push_undo joins a burst only when the stack has an entry, so the
// next edit is still recorded.
void KeyEditor::forget_undo() {
  undo_stack_.clear();
  host_.show(VIEW_UNDO);
}

// ---------------------------------------------------------------- playhead

void KeyEditor::write_readout(double t) {
  std::string values;
  for (const auto& [axis, curve] : motion_curves(keys_, graph_axes_)) {
    if (!values.empty()) values += "   ";
    values += axis + " " + pyfmt::fixed(curve.value(t).value_or(0.0), 2) + std::string(axis_unit(axis));
  }
  if (const std::optional<double> scale = host_.clock_scale()) {
    const double length = motion_length(keys_);
    const std::int64_t n = host_.frames();
    std::int64_t photo = 1;
    if (length > 0 && std::isfinite(t)) {
      // Photos count from 1 to n with n - 1 gaps between them: halfway through a move of 241
      // photos is 0.5 x 240 + 1 = photo 121.
      photo = pyfmt::round_int(t / length * static_cast<double>(n - 1)) + 1;
    }
    readout_ = fmt::format("At {} into the shoot (photo {} of {}):   {}", fmt_clock(t * *scale), photo, n, values);
  } else {
    readout_ = "At " + pyfmt::fixed(t, 1) + " s:   " + values;
  }
}

void KeyEditor::on_playhead(double t) {
  playhead_ = t;
  write_readout(t);
  host_.show(VIEW_READOUT);
}

void KeyEditor::on_playhead_released(double t) {
  if (keys_.size() < 2) return;
  if (!host_.follow_on()) {
    if (!host_.axes().empty()) host_.set_state(std::string(FOLLOW_HINT));
    return;
  }
  if (host_.running()) {
    // During a run the time is only remembered, a later release replacing it, until take_follow
    // hands it out. When the rig is busy otherwise, the request is dropped with a message.
    follow_t_ = t;
    return;
  }
  if (host_.busy()) {
    host_.set_state(std::string(FOLLOW_BUSY));
    return;
  }
  follow(t);
}

void KeyEditor::follow(double t) {
  // Clears a remembered time first, so an older release cannot be followed after this one.
  follow_t_.reset();
  host_.adopt_keys();
  std::vector<std::string> names;
  for (const MovedAxis& a : host_.axes()) names.push_back(a.axis);
  // An axis set by fewer than two keys has no curve and is left out of the pose.
  const Curves curves = motion_curves(keys_, names);
  if (curves.empty()) return;
  AxisValues pose;
  for (const auto& [axis, curve] : curves) pose.set(axis, curve.value(t).value_or(0.0));
  host_.start_goto("To the playhead (" + pyfmt::fixed(t, 1) + " s)", pose);
}

void KeyEditor::set_play_start(std::optional<double> start, double scale) {
  play_start_ = start;
  // tick_playhead divides by this scale, so anything not finite and positive becomes 1.
  play_scale_ = std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

void KeyEditor::tick_playhead() {
  if (!play_start_) return;
  const double elapsed = clock_->now() - *play_start_;
  // A start still in the future leaves the playhead where it is. After it, 10 s elapsed at scale 4
  // puts the playhead at 2.5 s, and the move's length is the limit.
  if (elapsed < 0) return;
  const double t = std::min(elapsed / play_scale_, motion_length(keys_));
  playhead_ = t;
  host_.show(VIEW_PLAYHEAD);
  on_playhead(t);
}

// Hands the remembered time out once; a second call gives none until another release during a run.
std::optional<double> KeyEditor::take_follow() {
  return std::exchange(follow_t_, std::nullopt);
}

}  // namespace pivotta
