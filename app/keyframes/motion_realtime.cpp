// The real-time modes: the keys stored in the units' pose slots P1-Pn (or taken
// over where the units already hold them), the rig brought to the first key,
// then every segment played by the units' own stored-pose moves (a glide for a
// distance too short for one), all commands timed so that every unit sets off
// at one planned instant; the photos of a continuous time-lapse meanwhile; the
// timing learned from each move, the end files and the report.
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "app/card/card_engine.h"
#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/jobs/goto_jobs.h"
#include "app/keyframes/directions.h"
#include "app/keyframes/motion_run_rules.h"
#include "app/keyframes/motion_run_state.h"
#include "app/keyframes/pose_timing.h"
#include "app/keyframes/rt_jobs.h"
#include "app/motion/axis_model.h"
#include "capture/errors.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// Absent keys, JSON nulls, numbers held as text and records that are not objects all give nullopt,
// so callers choose their own fallback with value_or.
std::optional<double> num(const Json& r, const char* key) {
  if (!r.is_object()) return std::nullopt;
  const auto it = r.find(key);
  if (it == r.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Json opt_json(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

Json rt_key_record(std::size_t i, const SlotStamp& rt) {
  return Json{{"rt_key", Json{{"i", i}, {"rt", rt.to_json()}}}};
}

// The index is not checked here. rt_prepare refuses more keys than RT_SLOTS has entries before any
// slot is looked up.
std::int64_t slot_of(std::size_t i) { return RT_SLOTS[i]; }

// Anything but an array counts as holding nothing, so a unit that gave no usable answer makes its
// keys look unstored rather than stored.
bool holds(const Json& held, std::int64_t slot) {
  if (!held.is_array()) return false;
  for (const Json& s : held) {
    if (s.is_number_integer() && s.get<std::int64_t>() == slot) return true;
  }
  return false;
}

// The pointer refers into `results` and is good only as long as that object lives.
const Json* find_result(const RunResults& results, std::string_view key) {
  for (const auto& [k, r] : results) {
    if (k == key) return &r;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- what the planner takes

std::set<std::string, std::less<>> MotionRunState::rig_axes() const {
  std::set<std::string, std::less<>> out;
  for (const auto& [name, a] : axes) {
    if (a.link->rig()) out.insert(name);
  }
  return out;
}

// Builds one planner entry per axis, in the order of `axes`. An axis whose link has no model yet
// gets a default one made here; models_ shares ownership of them all, so they outlive this
// function until the next call clears the list.
std::vector<RtUnit> MotionRunState::units() {
  models_.clear();
  std::vector<RtUnit> out;
  const Json* profiles = nullptr;
  if (const auto it = plan.find("profiles"); it != plan.end() && it->is_object()) profiles = &*it;
  for (const auto& [name, a] : axes) {
    std::shared_ptr<Model> model = a.link->model_for(a.sdk);
    if (!model) model = std::make_shared<Model>(a.sdk);
    models_.push_back(model);
    Json prof = Json::object();
    if (profiles) {
      // A missing, empty or non-object profile leaves `prof` as an empty object, so the planner is
      // handed an object in every case.
      if (const auto p = profiles->find(name); p != profiles->end() && p->is_object() && !p->empty()) prof = *p;
    }
    out.push_back(RtUnit{name, *model, prof, a.sdk});
  }
  return out;
}

// ---------------------------------------------------------------- keys on the units

void MotionRunState::rt_prepare() {
  // Tries the cheapest way first: records that match the live sessions and the slots the units
  // report need nothing more, then stored poses are compared with the keys and adopted, and only
  // then is the rig driven to the keys to store them.
  const std::size_t n = keys.size();
  if (n > RT_SLOTS.size()) throw Abort(fmt::format("A real-time move can use up to {} keys.", RT_SLOTS.size()));

  // 2. are the records current on these connections?
  const auto key_current = [&](std::size_t i) {
    // A record counts only if it names the slot this key would get now and carries the present
    // session of every axis the key has a value for. Axes without a value in the key are not
    // asked.
    const MotionKey& k = keys[i];
    if (!k.rt || k.rt->slot != slot_of(i)) return false;
    for (const auto& [name, a] : axes) {
      if (!k.v.contains(name)) continue;
      const std::string* s = k.rt->sess.find(name);
      if (!s || *s != a.link->session()) return false;
    }
    return true;
  };
  bool current = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (!key_current(i)) current = false;
  }

  // 3. legacy slots that records still name
  std::vector<std::int64_t> legacy;
  // Several keys may name the same legacy slot; the second search keeps each one once, and the
  // sort below gives every unit the same ascending list.
  for (const MotionKey& k : keys) {
    if (!k.rt || !k.rt->slot) continue;
    const std::int64_t s = *k.rt->slot;
    if (std::find(LEGACY_RT_SLOTS.begin(), LEGACY_RT_SLOTS.end(), s) == LEGACY_RT_SLOTS.end()) continue;
    if (std::find(legacy.begin(), legacy.end(), s) == legacy.end()) legacy.push_back(s);
  }
  std::sort(legacy.begin(), legacy.end());

  // 4. what every unit holds (after clearing those legacy slots)
  RunFutures futs;
  // Every axis gets its job before the first wait. The lambda copies `sdk` and `legacy` because
  // the job may run after this loop pass has ended.
  for (const auto& [name, a] : axes) {
    const std::string sdk = a.sdk;
    futs.emplace_back(name, a.link->submit("slots", [sdk, legacy](ILink& link, UnitDevice& dev) {
      return job_slots(link, dev, sdk, legacy);
    }));
  }
  const RunResults held = wait(futs);
  // A null return stands for an axis without a usable answer; holds() then says no for each slot.
  const auto stored = [&](const std::string& name) -> Json {
    const Json* r = find_result(held, name);
    if (!r || !r->is_object() || !r->contains("stored")) return Json(nullptr);
    return (*r)["stored"];
  };

  // 5-6.
  if (current) {
    // Matching sessions alone are not enough: every unit must also report every slot in use,
    // otherwise the run falls through to adopting or storing.
    for (const auto& [name, a] : axes) {
      const Json s = stored(name);
      if (!s.is_array()) current = false;
      for (std::size_t i = 0; i < n && current; ++i) {
        if (!holds(s, slot_of(i))) current = false;
      }
    }
  }
  if (current) return;

  // 7.
  if (adopt_stored(static_cast<std::int64_t>(n))) return;

  // 8. the keys already done
  std::size_t first = 0;
  // Counts only the unbroken run of finished keys from the front. With K1 and K3 done but K2 not,
  // the loop stops at index 1, `first` stays 1, and both K2 and K3 are stored again.
  for (std::size_t i = 0; i < n; ++i) {
    bool done = key_current(i);
    for (const auto& [name, a] : axes) {
      if (!holds(stored(name), slot_of(i))) done = false;
    }
    if (!done) break;
    first = i + 1;
  }
  if (first >= n) return;

  // 9.
  say(Json{{"text", store_range_text(static_cast<std::int64_t>(first), static_cast<std::int64_t>(n))},
           {"info", true}});

  // 10. every key from the first not done
  for (std::size_t i = first; i < n; ++i) {
    // The store job is given a slot but no position, so the rig has to be standing at the key
    // before the job is submitted.
    const std::int64_t slot = slot_of(i);
    say(Json{{"text", fmt::format("Storing K{} as P{} (visiting it once)", i + 1, i + 1)}});
    AxisValues key_pose;
    for (const auto& [name, v] : keys[i].v) {
      // A key may hold values for axes that are not part of this run; these are left out of the
      // pose.
      if (axis(name)) key_pose.set(name, v);
    }
    goto_pose(key_pose, true, AxisValues{});
    RunFutures stores;
    for (const auto& [name, a] : axes) {
      const std::string sdk = a.sdk;
      stores.emplace_back(name, a.link->submit(fmt::format("store K{}", i + 1),
                                               [sdk, slot](ILink& link, UnitDevice& dev) {
                                                 return job_store_key(link, dev, sdk, slot);
                                               }));
    }
    const RunResults res = wait(stores);
    std::string refused;
    for (const auto& [name, r] : res) {
      // Anything but a boolean true under "ok" is a refusal, a missing result included. All
      // refusing axes are gathered first so that the message names each of them.
      if (!(json_true(r, "ok"))) refused += (refused.empty() ? "" : ", ") + name;
    }
    if (!refused.empty()) throw Abort(fmt::format("K{} could not be stored on {}.", i + 1, refused));
    // The stamp is made only after every axis has accepted, so a key stored on some units but not
    // on others is never recorded as done.
    SlotStamp rt{.slot = slot, .sess = {}, .at = AxisValues{}};
    for (const auto& [name, a] : axes) rt.sess.set(name, a.link->session());
    for (const auto& [name, r] : res) {
      // An axis that reports no number gets no entry in `at`. adopt_stored and the target choice
      // in rt_units then fall back to the key's own value.
      if (const std::optional<double> p = num(r, "pos")) rt.at->set(name, *p);
    }
    // Each key is stamped and announced as soon as it is stored, so a failure at a later key
    // leaves the earlier ones recorded.
    keys[i].rt = rt;
    say(rt_key_record(i, rt));
  }
}

// Reads the poses in the units' slots and takes them over if all of them match the keys. It is all
// or nothing: one missing or distant position returns false with no key changed. `n` must not
// exceed the number of RT_SLOTS, which rt_prepare has checked.
bool MotionRunState::adopt_stored(std::int64_t n) {
  const std::vector<std::int64_t> asked(RT_SLOTS.begin(), RT_SLOTS.begin() + n);
  RunFutures futs;
  for (const auto& [name, a] : axes) {
    const std::string sdk = a.sdk;
    futs.emplace_back(name, a.link->submit("slot poses", [sdk, asked](ILink& link, UnitDevice& dev) {
      return job_slot_poses(link, dev, sdk, asked);
    }));
  }
  const RunResults results = wait(futs);

  // Accepted positions are collected here first and reach the keys only after the last comparison
  // has passed.
  std::vector<AxisValues> kept(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const MotionKey& k = keys[i];
    const AxisValues recorded = k.rt && k.rt->at ? *k.rt->at : AxisValues{};
    for (const auto& [name, a] : axes) {
      const std::optional<double> value = k.value(name);
      if (!value) continue;
      const Json* r = find_result(results, name);
      std::optional<double> stored_pos;
      if (r && r->is_object() && r->contains("poses") && (*r)["poses"].is_object()) {
        const Json& poses = (*r)["poses"];
        const auto it = poses.find(std::to_string(slot_of(i)));
        if (it != poses.end() && it->is_number()) stored_pos = it->get<double>();
      }
      // One axis without a readable position is enough to give up, since the key could not be
      // played in full from its slot.
      if (!stored_pos) return false;
      const double* rec = recorded.find(name);
      // The position the unit gave when the key was stored is the better yardstick; the key's own
      // value serves when there is no such record.
      const double wanted = rec ? *rec : *value;
      double pos = *stored_pos;
      // Turning axes may read a whole number of turns away from the key. With 10 stored and 725
      // wanted, 715 / 360 rounds to 2, so 730 is compared and the difference is 5. A slide has no
      // turns and is compared as it is.
      if (a.sdk != "slide") pos += 360.0 * std::nearbyint((wanted - pos) / 360.0);
      const double base = pose_reached(a.sdk);
      // The limit is four times tighter against the unit's own earlier reading than against the
      // key value. With a pose_reached of 1.0, a recorded position must agree within 0.5, a bare
      // key value within 2.0.
      const double limit = rec ? base / 2.0 : base * 2.0;
      if (std::fabs(pos - wanted) > limit) return false;
      kept[i].set(name, r3(pos));
    }
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    SlotStamp rt{.slot = slot_of(i), .sess = {}, .at = kept[i]};
    // Stamping the present sessions lets key_current accept these keys the next time, without
    // reading the poses again.
    for (const auto& [name, a] : axes) rt.sess.set(name, a.link->session());
    keys[i].rt = rt;
    say(rt_key_record(i, rt));
  }
  say(Json{{"text", adopted_text(n)}, {"info", true}});
  return true;
}

// Clears the sessions and positions but keeps the slot number. Without sessions key_current fails
// for any key with a value on an axis of the run, while the kept slot still lets rt_prepare find
// legacy slots to clear.
void MotionRunState::forget_stored() {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    MotionKey& k = keys[i];
    if (!k.rt || (!k.rt->slot && k.rt->sess.empty() && !k.rt->at)) continue;
    const SlotStamp rt{.slot = k.rt->slot, .sess = {}, .at = std::nullopt};
    k.rt = rt;
    say(rt_key_record(i, rt));
  }
}

// ---------------------------------------------------------------- one photo while the units move

void MotionRunState::rt_shot(std::int64_t frame, std::int64_t total, double t, const Curves& curves, MotionLog& log) {
  // `frame` counts from 0 while the text and the log count from 1, so frame 0 of 10 reads "Frame 1
  // of 10".
  say(Json{{"frame", frame}, {"total", total}, {"text", fmt::format("Frame {} of {}", frame + 1, total)}});
  const std::optional<fs::path> photo = shoot(frame);
  Json measured = Json::object();
  Json how = Json::object();
  std::vector<std::pair<std::string, std::optional<double>>> positions;
  // Positions are read after shoot() has returned, whereas `t` comes from the caller and was taken
  // before the photo.
  for (const auto& [name, a] : axes) {
    const std::optional<double> p = r3(a.link->last_pos(a.sdk));
    measured[name] = opt_json(p);
    how[name] = "moving";
    positions.emplace_back(name, p);
  }
  const double length = motion_length(keys);
  Json targets = Json::object();
  // A photo taken after the last key is compared with the last key. With a length of 60 and `t` at
  // 61.2, the target is the curve at 60, while the row keeps 61.2.
  for (const auto& [name, c] : curves) targets[name] = opt_json(r3(c.value(std::min(t, length))));
  // The photo's sidecar before the row that says it exists (see the stepped run).
  took(photo);
  // Without a photo the sidecar and the preview are skipped, but the log still gets its row, so
  // the frame numbers stay unbroken.
  if (photo) {
    check_folder();
    sync_photo(*photo);
    write_xmp_sidecar(*photo, motion_sidecar_fields("continuous", frame + 1, t, positions));
    // A photo that is_card() recognises sends no preview. For the others an empty Bytes tells the
    // hub that no embedded JPEG was found.
    if (!is_card(photo)) {
      const std::vector<std::string> previews = capture::preview_jpegs(*photo);
      bridge->motion_photo(path_to_utf8(*photo),
                           previews.empty() ? Bytes() : std::make_shared<const std::string>(previews.front()));
    }
  }
  // The folder is checked again because the sidecar and preview work lies between the first check
  // and this write.
  check_folder();
  log.write(frame + 1, t, photo, targets, measured, now_iso(), how);
}

// ---------------------------------------------------------------- the real-time routine

void MotionRunState::rt_units(bool shoot_on, bool preview) {
  // 1-3. curves, plan, problems
  std::vector<std::string> names;
  // Everything that can be refused from the plan alone comes first, so a blocked move creates no
  // folder and sends no command. Only the first blocking problem is reported.
  for (const auto& [name, a] : axes) names.push_back(name);
  const Curves curves = motion_curves(keys, names);
  const double length = motion_length(keys);
  const std::set<std::string, std::less<>> rig = rig_axes();
  const std::vector<RtUnit> unit_list = units();
  RtPlan segments = rt_plan(keys, unit_list, rig);
  const RtProblems problems = rt_problems(segments);
  if (!problems.blocks.empty()) throw Abort(problems.blocks.front());

  // 4-5. the session folder, only with an output folder
  set_folder(std::nullopt);
  // The folder and session are cleared before a new one is chosen, so a run without an output
  // folder does not keep an earlier one. Such a run is allowed when no photos are taken, and it
  // leaves no files.
  note_session(std::nullopt);
  const std::string out = json_text(plan, "out_folder");
  if (shoot_on && out.empty()) throw Abort("Choose an output folder.");
  std::optional<fs::path> dir;
  if (!out.empty()) {
    // `preview` wins over `shoot_on` in choosing the kind of folder name.
    const std::string_view kind = preview ? "preview" : shoot_on ? "ctl" : "move";
    dir = create_new_folder(path_from_utf8(out), motion_folder_name(plan, kind, clock->wall()));
    set_folder(dir);
    note_session(dir);
  }

  // 6-7.
  watch.reset();
  if (shoot_on && engine) watch = run_watch_folder(engine->kind(), json_text(plan, "watch"));
  check_folder();
  if (shoot_on && engine) engine->prepare(*dir);
  // This may drive the rig through the keys to store them, so it has to come before the move to
  // the first key.
  rt_prepare();

  // 8. the first key, approached the way the move sets off
  AxisValues start;
  for (const auto& [name, c] : curves) {
    // An axis whose curve has no value at time 0 is left out and stays where it is.
    if (const std::optional<double> v = c.value(0.0)) start.set(name, *v);
  }
  AxisValues first_dirs;
  for (const auto& [name, d] : start_directions(curves, length)) first_dirs.set(name, d);
  say(Json{{"text", "Going to the first key"}});
  pose_goto(start, first_dirs);

  // 9. axes by unit
  std::vector<std::pair<std::string, std::vector<std::string>>> by_link;
  // Axes that share a unit are grouped by its address, since a unit gets at most one stored-pose
  // command per segment. Groups and their members keep the order of `axes`.
  for (const auto& [name, a] : axes) {
    const std::string mac = a.link->mac();
    auto it = std::find_if(by_link.begin(), by_link.end(), [&](const auto& g) { return g.first == mac; });
    if (it == by_link.end()) {
      by_link.emplace_back(mac, std::vector<std::string>{});
      it = std::prev(by_link.end());
    }
    it->second.push_back(name);
  }

  // 10-12.
  std::vector<RtLogRow> rows;
  Json summary = Json::array();
  Json learned = Json::object();
  std::map<std::string, double> gaps_seen;
  std::optional<MotionLog> shots;
  if (shoot_on) {
    check_folder();
    shots.emplace(*dir);
  }
  std::optional<double> t_move0;
  std::int64_t frame = 0;

  // Clamping to the length of the move keeps readings taken before the start or after the end
  // comparable with the first or last key.
  const auto curve_at = [&](const std::string& name, double t) -> std::optional<double> {
    const AxisCurve* c = find_curve(curves, name);
    if (!c) return std::nullopt;
    return r3(c->value(std::clamp(t, 0.0, length)));
  };
  // Null means that the axis has no part in this segment.
  const auto plan_entry = [](RtSegment& seg, const std::string& name) -> RtAxisPlan* {
    for (auto& [n, e] : seg.axes) {
      if (n == name) return &e;
    }
    return nullptr;
  };

  // The position log and the move record, whole at the end; nothing under
  // the folder's old name once it has moved, which ends a run that has no
  // other fault. Only the session folder is asked: a run whose watch folder
  // moved still leaves them.
  const auto closing = [&](bool ending_on_fault) {
    // The photo log is let go before the other end files are written.
    shots.reset();
    if (!dir) return;
    // When another error is already ending the run, a missing folder returns quietly here; an
    // exception from check() would replace the error the user needs to see.
    if (ending_on_fault && !session->here()) return;
    session->check();
    if (!rows.empty()) write_realtime_log(*dir, rows);
    session->check();
    write_move_json(*dir, move_record(mode, plan, keys, summary));
  };

  try {
    // 13.
    const double interval = ct_interval(plan);
    // Zero frames for a run without photos also keeps the loop for owed photos at the end from
    // running.
    const std::int64_t n_frames = shoot_on ? ct_frames(length, interval) : 0;

    for (RtSegment& seg : segments) {
      // 14.
      const std::size_t i = static_cast<std::size_t>(seg.i);
      const MotionKey& end_key = keys.at(i + 1);
      const std::int64_t slot = end_key.rt && end_key.rt->slot ? *end_key.rt->slot : slot_of(i + 1);
      const std::optional<std::int64_t> start_slot = keys.at(i).rt ? keys.at(i).rt->slot : std::nullopt;

      // 15-16.
      double lead = 0.5;
      for (const auto& [name, e] : seg.axes) {
        if (e.how == RtHow::POSE) lead = std::max(lead, e.lat);
      }
      for (const RtUnit& u : unit_list) lead = std::max(lead, u.model.latency);
      const double t0 = clock->now() + 0.4 + lead;

      // 17.
      if (!t_move0) {
        // Set by the first segment only. Photo due times and logged times of all later segments
        // are measured from this instant.
        t_move0 = t0;
        say(Json{{"text", "Playing the move"}, {"play_start", t0}, {"length", length}});
      }

      // 18. every job of the segment at once
      RunFutures futs;
      for (const auto& [mac, group] : by_link) {
        const std::shared_ptr<ILink>& link = axis(group.front())->link;
        std::string a0;
        // Starting below zero lets an axis with a planned speed of 0 be chosen too. The fastest
        // POSE axis of the unit gives its name, speed and timing to the one play command; on a tie
        // the first one stays.
        double best = -1.0;
        for (const std::string& name : group) {
          const RtAxisPlan* e = plan_entry(seg, name);
          if (e && e->how == RtHow::POSE && e->speed > best) {
            best = e->speed;
            a0 = name;
          }
        }
        if (!a0.empty()) {
          RtAxisPlan& info = *plan_entry(seg, a0);
          const std::string sdk = axis(a0)->sdk;
          const double sp = std::max(RT_MIN_SPEED, std::min(RT_MAX_SPEED, info.speed));
          double target = end_key.value(a0).value_or(0.0);
          if (end_key.rt && end_key.rt->at) {
            // The stored position replaces the key value only when the two are close. With a
            // pose_reached of 0.5 the limit is 1.0: for a key at 30, a stored 30.8 becomes the
            // target, while 31.2 leaves it at 30.
            if (const double* p = end_key.rt->at->find(a0); p && std::fabs(*p - target) <= 2.0 * pose_reached(sdk)) {
              target = *p;
            }
          }
          // Sending the command `lat` seconds before t0 is what makes the movement itself begin at
          // t0.
          const PoseMoveArgs args{.slot = slot,
                                  .speed = sp,
                                  .accel = info.accel,
                                  .t_send = t0 - info.lat,
                                  .expect_s = seg.T,
                                  .target = target,
                                  .start = start_slot};
          futs.emplace_back(a0, link->submit("play " + a0, [sdk, args](ILink& l, UnitDevice& dev) {
            return job_pose_move(l, dev, sdk, args);
          }));
          // The clamped speed is kept because learning has to compare the move with what was
          // really sent, not with the planned speed.
          info.sent = sp;
        }
        for (const std::string& name : group) {
          const RtAxisPlan* e = plan_entry(seg, name);
          // Glides are commanded axis by axis, besides any pose move of the same unit, and each is
          // sent ahead by its own model's latency, or by LATENCY if the link has no model.
          if (!e || e->how != RtHow::GLIDE) continue;
          const MotionAxis& ax = *axis(name);
          const std::string sd = ax.sdk;
          const double dist = e->dist;
          const std::shared_ptr<Model> model = ax.link->model_for(sd);
          const double t_go = t0 - (model ? model->latency : LATENCY);
          const double seconds = seg.T;
          futs.emplace_back(name, ax.link->submit("glide " + name, [sd, dist, t_go, seconds](ILink& l, UnitDevice& dev) {
            return job_glide(l, dev, sd, dist, t_go, seconds);
          }));
        }
      }

      // 19. photos while the units move, then the results
      if (shoot_on) {
        // The jobs run on the links while this thread takes the photos, so it polls instead of
        // blocking in wait(). At most one photo is taken per pass.
        for (;;) {
          bool all_done = true;
          for (const auto& [k, f] : futs) {
            if (!f.done()) all_done = false;
          }
          if (all_done) break;
          if (cancelled()) throw capture::CaptureCancelled("stopped");
          const double now = clock->now();
          // Due times come from the start of the move, not from the previous photo, so a slow shot
          // does not shift the later ones. With an interval of 2 and a first photo lasting 5 s,
          // frames 1 and 2 are both due at once and follow back to back.
          if (frame < n_frames && now >= *t_move0 + static_cast<double>(frame) * interval) {
            rt_shot(frame, n_frames, now - *t_move0, curves, *shots);
            ++frame;
          }
          clock->sleep(MOTION_PHOTO_PASS_S);
        }
      }
      const RunResults res = wait(futs);

      // 20. the other axes' readings of a unit's move
      const auto add_samples = [&](const std::string& b, const Json& r, const Json& samples) {
        const double t_cmd = num(r, "t_cmd").value_or(t0);
        if (!samples.is_array()) return;
        for (const Json& s : samples) {
          if (!s.is_array() || s.size() < 2 || !s[0].is_number()) continue;
          const double tt = s[0].get<double>();
          // A reading without a position still makes a row, so its time stays visible in the log.
          const std::optional<double> pos = s[1].is_number() ? std::optional<double>(s[1].get<double>()) : std::nullopt;
          rows.push_back({seg.i + 1, b, pyfmt::fixed(t_cmd + tt - *t_move0, 3), pos,
                          curve_at(b, keys[i].t + (t_cmd + tt - t0))});
        }
      };
      for (const auto& [a, r] : res) {
        if (!r.is_object() || !r.contains("other_samples") || !r["other_samples"].is_object()) continue;
        const std::shared_ptr<ILink>& link = axis(a)->link;
        for (const auto& [o, samples] : r["other_samples"].items()) {
          std::string b;
          for (const auto& [name, ax] : axes) {
            // Two units can both have an axis with the same sdk name, so the link has to match as
            // well before a reading is given to a named axis.
            if (ax.link == link && ax.sdk == o) {
              b = name;
              break;
            }
          }
          if (b.empty() || !samples.is_array() || samples.empty()) continue;
          add_samples(b, r, samples);
        }
      }

      // 21. a refused move ends the run
      std::string refused;
      // This comes after the readings above, so the position log keeps them even when the segment
      // was refused. All refusals are joined before the run ends.
      for (const auto& [a, r] : res) {
        if (!r.is_object()) continue;
        const auto e = r.find("error");
        if (e != r.end() && e->is_string() && !e->get<std::string>().empty()) {
          refused += (refused.empty() ? "" : "; ") + e->get<std::string>();
        }
      }
      if (!refused.empty()) {
        // The records must be dropped before the throw, or the next run would take the keys as
        // current and play the same slots again.
        forget_stored();
        throw Abort(fmt::format("the move to K{} was refused ({}) -- start again: the keys are stored on the units "
                                "again first",
                                i + 2, refused));
      }

      // 22. own readings, then what this move teaches
      for (const auto& [a, r] : res) {
        if (r.is_object() && r.contains("samples")) add_samples(a, r, r["samples"]);
        const RtAxisPlan* info = plan_entry(seg, a);
        // Glides add their readings to the log but teach nothing and do not enter the summary.
        if (!info || info->how != RtHow::POSE) continue;
        const std::optional<double> t_move = num(r, "t_move");
        // Without a seen start of movement neither the delay nor the duration can be worked out.
        if (!t_move) continue;
        const std::optional<double> t_end = num(r, "t_end");
        const std::optional<double> took = t_end ? std::optional<double>(*t_end - *t_move) : std::nullopt;
        // Seconds from the planned instant to the real start. A command at 99.5 that moved 0.7
        // later against t0 = 100 gives 0.2, a late start; a negative value is an early one.
        const double started = num(r, "t_cmd").value_or(t0) + *t_move - t0;
        const double gap = num(r, "max_gap").value_or(0.0);

        std::string joined = a;
        const std::shared_ptr<ILink>& link = axis(a)->link;
        // Axes carried along by the same unit's pose move got no command of their own, so their
        // names are joined to the one that did, as in "pan+tilt".
        for (const auto& [other, e] : seg.axes) {
          if (other != a && e.how == RtHow::WITH_RIG && axis(other) && axis(other)->link == link) {
            joined += "+" + other;
          }
        }
        Json record = Json::object();
        record["segment"] = seg.i + 1;
        record["axis"] = joined;
        record["planned_s"] = seg.T;
        record["took_s"] = opt_json(r3(took));
        record["started_s"] = r3(started);
        record["speed"] = opt_json(r3(info->sent));
        record["accel"] = r3(info->accel);
        record["final"] = r.contains("final") ? r["final"] : Json(nullptr);
        record["unit_s"] = r.contains("est") ? r["est"] : Json(nullptr);
        record["linked"] = info->rig;
        record["max_gap"] = r3(gap);
        summary.push_back(record);

        // Only gaps above 1.0 are reported, and the longest for each axis is kept; a new map entry
        // starts at 0.0, so max() works the first time too.
        if (gap > 1.0) gaps_seen[a] = std::max(gaps_seen[a], gap);

        const LearnedTiming got = learn_pose_move({.dist = info->dist,
                                                   .sent = info->sent.value_or(info->speed),
                                                   .accel = info->accel,
                                                   .sdk = info->sdk,
                                                   .rig = info->rig,
                                                   .k = info->k,
                                                   .lat = info->lat,
                                                   .t_move = t_move,
                                                   .t_end = t_end,
                                                   .est = num(r, "est"),
                                                   .reached = json_true(r, "reached"),
                                                   .max_gap = gap});
        // The move is already in the summary, so one that teaches nothing still appears in the
        // report.
        if (!got.factor) continue;
        const std::string k_key = info->rig ? "rig_k" : "pose_k3";
        const std::string lat_key = info->rig ? "rig_lat" : "pose_lat";
        const std::string mac = link->mac();
        // Factors are kept apart by unit, axis, kind of move and direction. A distance of -20 goes
        // under "-", a distance of 0 under "+". A later segment with the same four overwrites the
        // earlier value.
        learned[mac][info->sdk][k_key][info->dist >= 0.0 ? "+" : "-"] = *got.factor;
        if (got.delay) {
          std::string delay_axis = info->sdk;
          // A rig's delay is filed under one axis of the unit, whichever axis led the move: pan if
          // the unit has it, otherwise its first axis that is not a slide, otherwise the leading
          // axis itself.
          if (info->rig) {
            std::string pick;
            for (const auto& [name, ax] : axes) {
              if (ax.link == link && ax.sdk == "pan") pick = "pan";
            }
            if (pick.empty()) {
              for (const auto& [name, ax] : axes) {
                if (ax.link == link && ax.sdk != "slide") {
                  pick = ax.sdk;
                  break;
                }
              }
            }
            if (!pick.empty()) delay_axis = pick;
          }
          learned[mac][delay_axis][lat_key] = *got.delay;
        }
      }
    }

    // photos still owed at the end of the move
    while (frame < n_frames) {
      rt_shot(frame, n_frames, length, curves, *shots);
      ++frame;
    }
  } catch (...) {
    closing(true);
    throw;
  }
  // This call stands outside the try block, so an error from it ends the run without closing()
  // being entered a second time.
  closing(false);
  // The end line says the frames are in the watch folder: every one logged.
  if (watch) watch->check_all();

  // the hand-over and the report
  if (!learned.empty()) say(Json{{"learned", learned}});
  std::vector<std::string> parts;
  for (const Json& record : summary) parts.push_back(report_part(record));
  say(Json{{"text", finished_text(preview, length, parts, !learned.empty())}, {"info", true}});
  if (!gaps_seen.empty()) say(Json{{"text", gaps_text(gaps_seen)}, {"info", true}});
}

}  // namespace pivotta
