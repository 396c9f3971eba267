// Keys from the rig and the readings that set them, deleting keys, and the
// positions stored or cleared on the CONTROL tab.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/core/palette.h"
#include "app/keyframes/key_editor.h"
#include "app/keyframes/key_store.h"
#include "app/keyframes/pose_timing.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

constexpr std::string_view CONNECT_FIRST = "Connect the units first (CONTROL tab).";
constexpr std::string_view START_FIRST = "Set the start first: pose the rig, then SET START HERE.";
constexpr std::string_view NO_POSITION = "The units did not report a position.";
constexpr std::string_view END_TAIL = " Drag it in the graph (or set KEY TIME) to choose how long the move takes.";

// Gives the pose slot that belongs to a key's place in the list, so the first key takes the first
// entry of RT_SLOTS. A place past the end of the table gives none, and a request without a slot
// stores nothing.
std::optional<std::int64_t> slot_of(std::size_t index) {
  if (index < RT_SLOTS.size()) return RT_SLOTS[index];
  return std::nullopt;
}

// The stamp of a key that must be stored again before the next move.
SlotStamp store_again(std::optional<std::int64_t> slot) {
  // Empty markers and no pose leave the stamp vouching for nothing, while the slot number may stay
  // for reference. apply_reading recognises a stamp already reset by its empty markers.
  return SlotStamp{.slot = slot, .sess = {}, .at = std::nullopt};
}

// A new key set from the rig.
MotionKey new_key(double t, const AxisValues& vals, const AxisTexts& sess) {
  // The stamp is left unset here: apply_reading adds one once it knows that the units stored the
  // pose, and an in-between key stays without one.
  MotionKey key;
  key.t = t;
  key.v = vals;
  key.interp = "ease";
  key.w = DEFAULT_W;
  key.sess = sess;
  return key;
}

std::string key_limit() {
  return fmt::format("A move can have up to {} keys (P1-P{}).", RT_SLOTS.size(), RT_SLOTS.size());
}

}  // namespace

// Keeps the order of the axes and drops those whose unit has no link. read_positions and p_stored
// rely on this, because they look up each remaining unit with links.at(), which throws for a
// missing address.
MovedAxes KeyEditor::link_map(const MovedAxes& axes, const LinkSessions& links) const {
  MovedAxes out;
  for (const MovedAxis& a : axes) {
    if (links.contains(a.mac)) out.push_back(a);
  }
  return out;
}

// ---------------------------------------------------------------- the four buttons

void KeyEditor::on_set_start() {
  read_positions("start");
}

void KeyEditor::on_set_end() {
  read_positions("end");
}

void KeyEditor::on_update() {
  if (selected()) read_positions("update");
}

void KeyEditor::on_add() {
  const double t = playhead_;
  const std::size_t n = keys_.size();
  // Only a playhead clearly inside the move makes an in-between key; anywhere else the new key
  // goes after the last one. With keys at 0 and 10 s, a playhead at 9.97 appends a key, while 9.94
  // passes this test but is refused below as too close to K2.
  if (n >= 2 && t > keys_.front().t + 0.05 && t < keys_.back().t - 0.05) {
    if (n >= RT_SLOTS.size()) {
      host_.set_state(key_limit());
      return;
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (std::abs(keys_[j].t - t) < KEY_GAP_S) {
        host_.set_state(fmt::format("K{} is at the playhead: select it and press UPDATE KEY instead.", j + 1));
        return;
      }
    }
    // read_positions takes only a purpose, so the time travels through this member and is moved
    // into the request there. Later playhead movement therefore does not change where the key
    // lands.
    insert_t_ = pyfmt::round(t, 2);
    read_positions("insert");
    return;
  }
  if (n >= RT_SLOTS.size()) {
    host_.set_state(key_limit());
    return;
  }
  read_positions("add");
}

// ---------------------------------------------------------------- requests

void KeyEditor::read_positions(std::string_view purpose) {
  const MovedAxes axes = host_.axes();
  if (axes.empty() || host_.busy()) {
    host_.set_state(std::string(CONNECT_FIRST));
    return;
  }
  const std::size_t n = keys_.size();
  KeyRequest req;
  req.purpose = std::string(purpose);
  if (purpose == "update" && selected()) {
    req.index = static_cast<std::size_t>(sel_);
  } else if (purpose == "start") {
    req.index = 0;
  } else if (purpose == "insert") {
    // Taking the time also clears it, so no later request can pick it up. An in-between request
    // gets no index and hence no slot: its reading only reads, and the pose is stored before the
    // next move.
    req.insert_t = std::exchange(insert_t_, std::nullopt);
  } else if (purpose == "end") {
    if (n == 0) {
      host_.set_state(std::string(START_FIRST));
      return;
    }
    // With one key the end is still to be created at index 1; otherwise the last key is set again.
    // Three keys give index 2, the third slot.
    req.index = n == 1 ? 1 : n - 1;
  } else {
    // Adding aims one past the end, where the new key will land, so its slot can be stored in the
    // same job as the reading.
    req.index = n;
  }
  if (req.index) req.slot = slot_of(*req.index);
  const LinkSessions links = host_.links();
  const MovedAxes readable = link_map(axes, links);
  // The markers are taken now, not when the reading arrives, so the key is tied to the connection
  // it was asked under even if a link changes meanwhile.
  for (const MovedAxis& a : readable) req.sess.set(a.axis, links.at(a.mac));
  req.id = ++next_id_;
  // The request must be listed before the worker starts, because on_pos drops a reading whose id
  // it cannot find.
  requests_.push_back(req);
  host_.start_collect(readable, req.slot, true, req.id);
}

// Pairs a reading with its request by id and passes on the finite axis values. The request is used
// up before the values are looked at, so a reading without a position still ends it, and a second
// record with the same id is ignored.
void KeyEditor::on_pos(const Json& pos) {
  if (!pos.is_object()) return;
  const Json rt = pos.contains("_rt") && pos["_rt"].is_object() ? pos["_rt"] : Json::object();
  const auto id_it = rt.find("id");
  if (id_it == rt.end() || !id_it->is_number_integer()) return;
  const auto found = std::find_if(requests_.begin(), requests_.end(),
                                  [&](const KeyRequest& r) { return r.id == id_it->get<std::int64_t>(); });
  if (found == requests_.end()) return;
  // Copied because the erase below invalidates the iterator.
  const KeyRequest req = *found;
  requests_.erase(found);

  AxisValues vals;
  for (const auto& [axis, value] : pos.items()) {
    if (axis == "_rt" || !value.is_number()) continue;
    const double x = value.get<double>();
    if (std::isfinite(x)) vals.set(axis, x);
  }
  // One finite axis is enough to go on; the key then holds just the axes that were read.
  if (vals.empty()) {
    host_.set_state(std::string(NO_POSITION));
    return;
  }
  apply_reading(req, vals, rt);
}

void KeyEditor::apply_reading(const KeyRequest& req, const AxisValues& vals, const Json& rt) {
  // Existing keys are brought into the present turn count before a fresh reading joins them, so
  // that old and new values are comparable.
  if (req.purpose != "pstore") host_.adopt_keys();
  AxisTexts sess;
  // An axis gets a marker only if it was both read now and linked when the reading was asked for.
  for (const auto& [axis, value] : vals) {
    if (const std::string* token = req.sess.find(axis)) sess.set(axis, *token);
  }

  if (req.purpose == "pstore") {
    // The key may have been deleted while the reading was on its way; the reading is then dropped.
    if (!req.index || *req.index >= keys_.size()) return;
    const std::size_t i = *req.index;
    MotionKey& key = keys_[i];
    key.v = vals;
    key.sess = sess;
    // The stamp is complete at once, without looking at the reply's "ok": this request stored
    // nothing itself, it follows a store the unit had already confirmed.
    key.rt = SlotStamp{.slot = slot_of(i), .sess = sess, .at = vals};
    host_.log(fmt::format("MOTION key K{0} moved to the new P{0}.", i + 1), C_TEAL);
    rebuild_list();
    host_.save_prefs();
    return;
  }
  if (req.purpose == "insert" && req.insert_t) {
    apply_insert(req, vals, sess);
    return;
  }

  // Whether every unit confirmed storing the slot this request asked for.
  const auto slot_it = rt.find("slot");
  const auto ok_it = rt.find("ok");
  // The reply must name the very slot that was asked for and carry a true "ok". A missing or
  // differently typed member counts as not stored, which costs no more than another store before
  // the next move.
  const bool stored = req.slot && slot_it != rt.end() && slot_it->is_number_integer() &&
                      slot_it->get<std::int64_t>() == *req.slot && ok_it != rt.end() && ok_it->is_boolean() &&
                      ok_it->get<bool>();

  const std::size_t n_before = keys_.size();
  std::size_t target = 0;
  // An update goes to the key selected now, which need not be the one selected when the reading
  // was asked for. The index kept in the request shows the difference further down.
  if (req.purpose == "update" && selected()) {
    target = static_cast<std::size_t>(sel_);
    keys_[target].v = vals;
    keys_[target].sess = sess;
  } else if (req.purpose == "start") {
    if (keys_.empty()) {
      keys_.push_back(new_key(0.0, vals, sess));
    } else {
      keys_.front().v = vals;
      keys_.front().sess = sess;
    }
    target = 0;
  } else if (req.purpose == "end") {
    if (keys_.empty()) {
      host_.set_state(std::string(START_FIRST));
      return;
    }
    if (keys_.size() == 1) {
      // The first end key lands END_STEP_S after the start, so a start at 0 gives an end at 10 s.
      keys_.push_back(new_key(keys_.front().t + END_STEP_S, vals, sess));
    } else {
      keys_.back().v = vals;
      keys_.back().sess = sess;
    }
    target = keys_.size() - 1;
  } else {
    // A further key follows the last by the same step: after a key at 10 s it lands at 20 s.
    keys_.push_back(new_key(keys_.empty() ? 0.0 : keys_.back().t + END_STEP_S, vals, sess));
    target = keys_.size() - 1;
  }
  sel_ = static_cast<int>(target);

  // The stamp holds only when the key set is the one whose slot was stored.
  const bool stamped = stored && req.index == target;
  if (stamped) {
    keys_[target].rt = SlotStamp{.slot = req.slot, .sess = sess, .at = vals};
  } else {
    keys_[target].rt.reset();
  }
  // Another key that sits at the slot this reading stored no longer has its
  // pose there for certain.
  if (req.slot && req.index && *req.index != target && *req.index < keys_.size()) {
    MotionKey& other = keys_[*req.index];
    if (other.rt && !other.rt->sess.empty()) other.rt = store_again(other.rt->slot);
  }

  const std::string pn = fmt::format("P{}", target + 1);
  if (req.purpose == "start") {
    host_.log(stamped ? "Start key set where the rig is now (stored as P1)."
                      : "Start key set where the rig is now (not stored as P1 on every unit -- it is stored "
                        "before the next move).",
              C_TEAL);
  } else if (req.purpose == "end") {
    host_.log((stamped ? "End key set where the rig is now (stored as " + pn + ")."
                       : "End key set where the rig is now (not stored as " + pn +
                             " on every unit -- it is stored before the next move).") +
                  std::string(END_TAIL),
              C_TEAL);
  }
  // Undo steps hold times and curves by place in the list but no poses, so a step taken with
  // another number of keys cannot be put back.
  if (keys_.size() != n_before) forget_undo();
  rebuild_list();
  host_.save_prefs();
}

// Puts the key in by time and resets the stamps behind it, since each later key now belongs to the
// next slot up. With keys at 0, 10 and 20 s, a key at 12 s gets index 2 and becomes K3, and the
// old K3 becomes K4.
void KeyEditor::apply_insert(const KeyRequest& req, const AxisValues& vals, const AxisTexts& sess) {
  const double t = *req.insert_t;
  // Counting the earlier keys gives the index only because the list is in time order. A key at
  // exactly the same time ends up after the new one.
  const auto i = static_cast<std::size_t>(
      std::count_if(keys_.begin(), keys_.end(), [&](const MotionKey& k) { return k.t < t; }));
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), new_key(t, vals, sess));
  for (std::size_t j = i + 1; j < keys_.size(); ++j) {
    // The slot number goes as well, because the old one now belongs to the key in front. Keys that
    // never had a stamp stay without one.
    if (keys_[j].rt) keys_[j].rt = store_again(std::nullopt);
  }
  sel_ = static_cast<int>(i);
  const std::size_t n = keys_.size();
  std::string line = fmt::format("In-between key K{0} added at {1} s (P{0}); ", i + 1, pyfmt::fixed(t, 1));
  // With four keys after the insert, a new K3 gives "the key after it moves up to P4", and a new
  // K2 gives "the keys after it move up to P3-P4".
  line += i + 2 == n ? "the key after it moves" : "the keys after it move";
  line += fmt::format(" up to P{}", i + 2);
  if (i + 2 != n) line += fmt::format("-P{}", n);
  line += ". They are stored on the units before the next move.";
  host_.log(line, C_TEAL);
  forget_undo();
  rebuild_list();
  host_.save_prefs();
}

// ---------------------------------------------------------------- deleting

void KeyEditor::on_delete() {
  if (!selected()) return;
  const std::size_t n = keys_.size();
  const auto s = static_cast<std::size_t>(sel_);
  if (n - 1 < RT_SLOTS.size()) clear_slots({RT_SLOTS[n - 1]});
  for (std::size_t j = s + 1; j < n; ++j) {
    if (keys_[j].rt) keys_[j].rt = store_again(std::nullopt);
  }
  if (s < n - 1) {
    const bool one = s + 1 == n - 1;
    const std::string range = one ? fmt::format("P{}", s + 1) : fmt::format("P{}-P{}", s + 1, n - 1);
    host_.log(fmt::format("K{} deleted: the key{} after it move{} down to {} (stored again before the next "
                          "move); P{} is cleared (and any position after it).",
                          s + 1, one ? "" : "s", one ? "s" : "", range, n),
              C_TEAL);
  } else {
    host_.log(fmt::format("K{0} deleted: P{0} is cleared (and any position after it -- the units clear those too).",
                          n),
              C_TEAL);
  }
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(s));
  forget_undo();
  // Deleting the first key can leave the list starting late: keys at 4 and 10 s become 0 and 6 s.
  shift_to_zero(keys_);
  // The selection stays at the same place, now held by the key that followed. After deleting the
  // last key it falls back by one, and an emptied list gives -1, no selection.
  sel_ = std::min(sel_, static_cast<int>(keys_.size()) - 1);
  rebuild_list();
  host_.save_prefs();
}

void KeyEditor::clear_slots(const std::vector<std::int64_t>& slots) {
  const LinkSessions links = host_.links();
  std::set<std::string> handled;
  for (const MovedAxis& a : host_.axes()) {
    // A unit that drives several axes gets one job, carrying the device axis of its first entry.
    // Units without a link are passed over.
    if (!links.contains(a.mac) || !handled.insert(a.mac).second) continue;
    host_.submit(a.mac, "clear keys", SlotsJob{a.sdk, slots});
  }
}

// ---------------------------------------------------------------- stored and cleared positions

void KeyEditor::p_stored(std::int64_t slot) {
  // The slot number serves directly as the key's index, so a slot beyond the list has no key to
  // move. A reading still under way also blocks this, so that no second one is started on top of
  // it.
  if (slot < 0 || static_cast<std::size_t>(slot) >= keys_.size() || !requests_.empty()) return;
  const double now = clock_->now();
  // Several units can confirm the same store, and one reading covers them all. Ignored repeats do
  // not renew the window: of confirmations at 0, 2 and 4 s, the one at 2 is dropped and the one at
  // 4 counts again.
  if (const auto it = p_recent_.find(slot); it != p_recent_.end() && now - it->second < P_REPEAT_S) return;
  p_recent_[slot] = now;
  const LinkSessions links = host_.links();
  const MovedAxes readable = link_map(host_.axes(), links);
  if (readable.empty()) return;
  KeyRequest req;
  req.purpose = "pstore";
  req.index = static_cast<std::size_t>(slot);
  req.slot = slot;
  for (const MovedAxis& a : readable) req.sess.set(a.axis, links.at(a.mac));
  req.id = ++next_id_;
  pstore_idx_ = static_cast<int>(slot);
  requests_.push_back(req);
  // The pose is already in the slot, so the worker is told to read without storing.
  host_.start_collect(readable, slot, false, req.id);
}

void KeyEditor::p_cleared(std::optional<std::int64_t> slot) {
  std::vector<std::size_t> hit;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    // Clearing one slot also loses the positions after it, so every key from there on is affected:
    // slot 1 with four keys hits K2 to K4. The hits form one unbroken run, which lets the log line
    // name just its first and last key.
    if (!slot || static_cast<std::int64_t>(i) >= *slot) hit.push_back(i);
  }
  for (std::size_t i : hit) {
    if (keys_[i].rt) keys_[i].rt = store_again(keys_[i].rt->slot);
  }
  if (hit.empty()) return;
  const std::size_t a = hit.front() + 1;
  const std::size_t b = hit.back() + 1;
  const std::string keys = a == b ? fmt::format("K{}", a) : fmt::format("K{}-K{}", a, b);
  const std::string slots = a == b ? fmt::format("P{}", a) : fmt::format("P{}-P{}", a, b);
  host_.log("MOTION keys: " + keys + " will be stored again (as " + slots + ") before the next move.", C_TEAL);
  host_.save_prefs();
}

}  // namespace pivotta
