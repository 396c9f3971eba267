// The capture itself: the session, the start readings, the rings, passes and
// stops, the photos of a stop and the backlit folder.
#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/card/card_engine.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/tilt_ref.h"
#include "app/core/time_text.h"
#include "app/runs/capture_run_state.h"
#include "app/runs/xmp_sidecar.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace fs = std::filesystem;
namespace pyfmt = daderuvid::pyfmt;

namespace {

// The plan's entry, or none when it is missing or null.
const Json* entry(const Json& plan, const char* key) {
  const auto it = plan.find(key);
  if (it == plan.end() || it->is_null()) return nullptr;
  return &*it;
}

double number(const Json& plan, const char* key, double fallback) {
  const Json* v = entry(plan, key);
  if (v == nullptr) return fallback;
  if (v->is_number()) return v->get<double>();
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  return fallback;
}

std::optional<double> optional_number(const Json& plan, const char* key) {
  const Json* v = entry(plan, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::int64_t whole(const Json& plan, const char* key, std::int64_t fallback) {
  const Json* v = entry(plan, key);
  if (v == nullptr) return fallback;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float() && std::isfinite(v->get<double>())) return static_cast<std::int64_t>(v->get<double>());
  return fallback;
}

bool flag(const Json& plan, const char* key, bool fallback) {
  const Json* v = entry(plan, key);
  if (v == nullptr) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  return fallback;
}

std::string text(const Json& plan, const char* key) {
  const Json* v = entry(plan, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<double> result_number(const Json& result, const char* key) {
  if (!result.is_object()) return std::nullopt;
  const auto it = result.find(key);
  if (it == result.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> fixed3(const std::optional<double>& x) {
  if (!x) return std::nullopt;
  return pyfmt::fixed(*x, 3);
}

// The kept rows' photos that are meant to be in the watch folder: those the
// backlit pass moved into the session's backlit/ aside (one it could not move
// stayed where it came).
std::vector<std::string> kept_watch_photos(const std::vector<LoggedPhoto>& logged, const fs::path& session) {
  std::vector<std::string> out;
  const fs::path backlit = session / path_from_utf8(MASK_FOLDER);
  for (const LoggedPhoto& p : logged) {
    std::error_code ec;
    if (p.pass == "mask" && fs::exists(backlit / path_from_utf8(p.photo), ec)) continue;
    out.push_back(p.photo);
  }
  return out;
}

}  // namespace

std::optional<Json> CaptureRun::State::open_session(const std::optional<ResumeState>& res) {
  if (res) {
    const fs::path dir = path_from_utf8(res->folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw os_error(ec, dir);
    set_folder(dir);
    note_session(dir);
    return read_turntable_record(dir);
  }
  const fs::path dir = new_turntable_folder(path_from_utf8(text(plan, "out_folder")), text(plan, "session"),
                                            local_time_text(clock->wall(), STAMP_FORMAT));
  set_folder(dir);
  note_session(dir);
  return std::nullopt;
}

void CaptureRun::State::sequence() {
  std::optional<ResumeState> res;
  {
    std::lock_guard lock(mutex_);
    res = resume_from_;
  }

  // A log holding a row that does not read no longer says which photos it
  // took: carrying on could shoot over them, so nothing is touched. The log
  // is read this once; what is kept of it and appended to is decided on it.
  StoppedCaptureLog stopped;
  if (res && !only_return) {
    stopped = read_capture_log(path_from_utf8(res->folder));
    const std::string problem = capture_log_problem(stopped);
    if (!problem.empty()) throw Abort(not_resumed_text(problem));
  }

  // Start 1, 2: the session, the direction, the start angle in this connection
  const std::optional<Json> carried = only_return ? std::nullopt : open_session(res);
  const fs::path dir = folder();
  const double direction = number(plan, "direction", 1.0) >= 0.0 ? 1.0 : -1.0;
  const std::optional<double> stored_turn0 = res ? res->turn0 : std::nullopt;
  if (res) {
    res->turn0 = rebase_turn(*res);
    std::lock_guard lock(mutex_);
    resume_from_ = res;
  }

  // Start 3: only the way back
  if (only_return) {
    if (!res) return;
    {
      std::lock_guard lock(mutex_);
      folder_ = path_from_utf8(res->folder);
    }
    edit([&res](ResumeState& s) { s = *res; });
    try {
      return_to_start(res->turn0, res->tilt0, res->slide0);
    } catch (...) {
      note_turn();
      throw;
    }
    note_turn();
    return;
  }

  // Start 4, 5: the camera and the values of the whole capture
  if (engine) watch = run_watch_folder(engine->kind(), text(plan, "watch_folder"));
  check_folder();
  if (engine) engine->prepare(dir);
  const std::int64_t stops = std::max<std::int64_t>(1, whole(plan, "stops", 1));
  const std::int64_t rings = std::max<std::int64_t>(0, whole(plan, "rings", 1));
  const std::int64_t shots = std::max<std::int64_t>(1, whole(plan, "shots", 1));
  const double step = 360.0 / static_cast<double>(stops);
  const bool masks = flag(plan, "mask_pass", false) && engine != nullptr;
  std::vector<std::string> passes = {"photo"};
  if (masks) passes.emplace_back("mask");
  const std::int64_t npasses = static_cast<std::int64_t>(passes.size());
  const bool precise = flag(plan, "precise", true) || masks;
  const std::int64_t total = stops * rings * npasses;
  const double tilt_step =
      plan.contains("tilt_step_head") ? number(plan, "tilt_step_head", 0.0) : number(plan, "tilt_step", 0.0);
  const std::optional<double> ring1_head = optional_number(plan, "tilt_ring1_head");
  const double slide_step = number(plan, "slide_step", 0.0);
  const bool alternate = flag(plan, "alternate", true) && rings * npasses > 1;
  const double settle = number(plan, "settle", 0.0);
  const Json* tilt_ref = entry(plan, "tilt_ref");
  const bool pitch_ok = tilt_ref != nullptr && tilt_ref_ok(*tilt_ref);
  const std::string mode = precise ? "precise" : "fast";
  bool res_first = res.has_value();

  std::optional<double> turn0, tilt0, slide0;
  std::int64_t ring_start = 0, pass_start = 0, stop_start = 0, lap = 0, done = 0;
  if (res) {
    ring_start = std::max<std::int64_t>(0, res->ring);
    pass_start = std::max<std::int64_t>(0, res->pass);
    stop_start = std::max<std::int64_t>(0, res->stop);
    lap = std::max<std::int64_t>(0, res->lap);
    done = std::max<std::int64_t>(0, res->done);
  }
  // The stop a resumed capture starts at is taken again in full: rows a failed
  // write left of it go first, so that every photo keeps one row.
  std::optional<RetakenStop> retaken;
  if (res && ring_start < rings && pass_start < npasses && stop_start < stops) {
    const bool backwards = alternate && (ring_start * npasses + pass_start) % 2 == 1;
    retaken = RetakenStop{.ring = ring_start + 1,
                          .stop = (backwards ? stops - 1 - stop_start : stop_start) + 1,
                          .pass = passes[static_cast<std::size_t>(pass_start)]};
  }
  // The end line speaks for every row, those kept from before the stop too:
  // their photos are looked for in the watch folder before anything moves,
  // and checked with the run's own from then on.
  if (res && watch) watch->kept(kept_watch_photos(kept_capture_photos(stopped, retaken), dir));

  Json meta;
  if (res) {
    // Start 6: carry on where the stopped capture ended
    turn0 = res->turn0;
    tilt0 = res->tilt0;
    slide0 = res->slide0;
    if (!turn0) throw Abort(std::string(TURN_NO_POSITION));
    const std::optional<double> now = where("TURN");
    if (now && !alternate) {
      const double behind = -std::min(step / 2.0, 10.0);
      for (int i = 0; i < 50; ++i) {
        const double target =
            *turn0 + direction * (static_cast<double>(lap) * 360.0 + static_cast<double>(stop_start) * step);
        if ((target - *now) * direction >= behind) break;
        ++lap;
      }
    }
    const std::string now_stamp = now_text();
    if (carried) {
      meta = add_resume_time(*carried, now_stamp);
    } else {
      // The record was missing or unreadable (kept as session.json.bad): one
      // rebuilt from the plan and the stopped capture, so the folder still
      // says what it holds.
      meta = add_resume_time(turntable_session_record({.started = now_stamp,
                                                       .plan = plan,
                                                       .turn0 = stored_turn0,
                                                       .tilt0 = tilt0,
                                                       .slide0 = slide0,
                                                       .turn_sdk = axis("TURN").sdk,
                                                       .masks = masks,
                                                       .photo_folder = text(plan, "engine") == "watch"
                                                                           ? text(plan, "watch_folder")
                                                                           : path_to_utf8(dir)}),
                             now_stamp);
    }
    progress(Json{{"phase", "start"}, {"folder", path_to_utf8(dir)}, {"total", total}, {"resumed", true}});
  } else {
    // Start 7: a new session from the start readings
    turn0 = where("TURN");
    if (has_axis("TILT")) {
      tilt0 = where("TILT");
      if (tilt0 && ring1_head) tilt0 = ring1_head;
    }
    if (has_axis("SLIDE")) slide0 = where("SLIDE");
    if (!turn0) throw Abort(std::string(TURN_NO_POSITION));
    meta = turntable_session_record(
        {.started = now_text(),
         .plan = plan,
         .turn0 = turn0,
         .tilt0 = tilt0,
         .slide0 = slide0,
         .turn_sdk = axis("TURN").sdk,
         .masks = masks,
         .photo_folder = text(plan, "engine") == "watch" ? text(plan, "watch_folder") : path_to_utf8(dir)});
    progress(Json{{"phase", "start"}, {"folder", path_to_utf8(dir)}, {"total", total}});
  }

  // Start 8: the state, the record, the log, the time base
  edit([&](ResumeState& s) {
    s = ResumeState{};
    s.folder = path_to_utf8(dir);
    s.turn0 = turn0;
    s.tilt0 = tilt0;
    s.slide0 = slide0;
    s.ring = ring_start;
    s.pass = pass_start;
    s.stop = stop_start;
    s.lap = lap;
    s.done = done;
  });
  note_turn();
  check_folder();
  write_turntable_record(dir, meta);
  check_folder();
  std::optional<CaptureLog> log = open_capture_log(dir, res ? &stopped : nullptr, retaken);
  const double t_base = clock->now();
  std::int64_t count = 0;

  for (std::int64_t ring = ring_start; ring < rings; ++ring) {
    std::optional<double> tilt = tilt0;
    std::optional<double> slide = slide0;
    if (tilt0 && (tilt_step != 0.0 || (ring == 0 && ring1_head))) {
      progress(Json{{"phase", "ring"}, {"ring", ring + 1}, {"text", fmt::format("Ring {}: tilting", ring + 1)}});
      const std::optional<double> logged = done_at(log->ring_done, ring, "tilt_deg");
      const double aim = logged ? *logged : *tilt0 + static_cast<double>(ring) * tilt_step;
      tilt = result_number(go_to_if_needed("TILT", aim, true), "final");
    }
    if (slide0 && slide_step != 0.0) {
      progress(Json{{"phase", "ring"}, {"ring", ring + 1}, {"text", fmt::format("Ring {}: slider", ring + 1)}});
      const std::optional<double> logged = done_at(log->ring_done, ring, "slide_cm");
      const double aim = logged ? *logged : *slide0 + static_cast<double>(ring) * slide_step;
      slide = result_number(go_to_if_needed("SLIDE", aim, true), "final");
    }
    const std::optional<std::string> tilt_text = fixed3(tilt);
    const std::optional<std::string> slide_text = fixed3(slide);
    std::optional<std::string> pitch_text;
    if (tilt && pitch_ok) pitch_text = pyfmt::fixed(pitch_of(*tilt_ref, *tilt), 3);

    for (std::int64_t p = ring == ring_start ? pass_start : 0; p < npasses; ++p) {
      const std::string& pass_name = passes[static_cast<std::size_t>(p)];
      const bool mask = pass_name == "mask";
      const std::int64_t first = ring == ring_start && p == pass_start ? stop_start : 0;
      if (first == 0) {
        if (mask) {
          pause(fmt::format("Ring {}: photos done. Switch to the BACKLIGHT (the object dark against a bright "
                            "background) and set the camera's exposure for it (a test shot: the background just "
                            "white, the object a dark silhouette), then press CONTINUE.",
                            ring + 1));
        } else if (ring > 0 && masks) {
          pause(fmt::format(
              "Ring {}: switch back to the MAIN LIGHTING and the camera's exposure for it, then press CONTINUE.",
              ring + 1));
        }
      }
      const std::int64_t sweep = ring * npasses + p;
      const bool backwards = alternate && sweep % 2 == 1;
      const double approach = backwards ? -direction : direction;
      const std::string what = mask ? "backlit photo" : "position";
      const std::string What = mask ? "Backlit photo" : "Position";

      for (std::int64_t k = first; k < stops; ++k) {
        // A stop 1: the state names this stop as the next to take
        edit([&](ResumeState& s) {
          s.ring = ring;
          s.stop = k;
          s.lap = lap;
          s.done = done;
          s.pass = p;
        });
        note_turn();

        // 2: where to
        const std::int64_t j = backwards ? stops - 1 - k : k;
        const double jd = static_cast<double>(j);
        const double target = alternate ? *turn0 + direction * jd * step
                                        : *turn0 + direction * (static_cast<double>(lap) * 360.0 + jd * step);
        progress(Json{{"phase", "move"},
                      {"ring", ring + 1},
                      {"stop", k + 1},
                      {"done", done},
                      {"text", fmt::format("Turning to {} {} of {}", what, j + 1, stops)}});

        // 3: the move (the first stop of a reversed sweep may already be there)
        Json moved;
        if (k == first && sweep > 0 && alternate && !res_first) {
          const double tol = std::max(2.0 * axis_eps("TURN"), std::min(axis_err_max("TURN"), PRECISE_ACCEPT));
          moved = go_to_if_needed("TURN", target, precise, tol, approach);
        } else {
          moved = go_to("TURN", target, precise, approach);
        }
        res_first = false;
        if (!moved.is_object()) moved = Json::object();

        // 4: settle
        if (settle > 0.0) {
          progress(Json{{"phase", "settle"},
                        {"ring", ring + 1},
                        {"stop", k + 1},
                        {"done", done},
                        {"text", "Letting the rig settle"}});
          sleep(settle);
        }

        // 5: a fast landing is read again once the rig has settled
        const bool skipped = moved.value("skipped", false) == true;
        if (!precise && !skipped) {
          if (const std::optional<double> now = where("TURN")) {
            moved["final"] = r3(*now);
            moved["error"] = r3(*now - target);
          }
        }

        // 6: the photos
        const std::int64_t n = mask ? 1 : shots;
        const std::vector<std::optional<fs::path>> photos = shoot(ring, j, n, pass_name);

        // 7: the turn from the start
        std::optional<double> turned;
        if (const std::optional<double> f = result_number(moved, "final")) {
          turned = (*f - *turn0) * direction - (alternate ? 0.0 : static_cast<double>(lap) * 360.0);
        }
        const std::optional<double> error = result_number(moved, "error");

        // 8: per photo its sync (with its twins), its sidecar, its preview,
        // then its row: the row says the photo is there whole, so it comes
        // last, and a power cut keeps that order
        for (std::size_t i = 0; i < photos.size(); ++i) {
          std::optional<fs::path> photo = photos[i];
          if (mask && photo) photo = into_mask_folder(*photo);
          // A collected photo that stays where it came (not moved into backlit/).
          if (watch && photo && photo == photos[i]) watch->took(*photo);
          CaptureShot shot;
          shot.photo = photo ? path_to_utf8(photo->filename()) : std::string();
          shot.ring = ring + 1;
          shot.stop = j + 1;
          shot.shot = static_cast<std::int64_t>(i) + 1;
          shot.turn_target = pyfmt::fixed(jd * step, 3);
          if (turned) shot.turn = turn_deg_text(*turned);
          if (error) shot.turn_error = pyfmt::fixed(*error * direction, 3);
          shot.tilt = tilt_text;
          shot.slide = slide_text;
          shot.mode = mode;
          shot.move_s = result_number(moved, "seconds");
          shot.time = now_text();
          shot.pass = pass_name;
          shot.how = how_text(moved);
          shot.pitch = pitch_text;
          if (photo) {
            check_folder();
            sync_photo(*photo);
            write_xmp_sidecar(*photo, capture_sidecar_fields(shot));
          }
          if (photo && !is_card(photo)) {
            const std::vector<std::string> previews = capture::preview_jpegs(*photo);
            bridge->run_photo(path_to_utf8(*photo),
                              previews.empty() ? Bytes() : std::make_shared<const std::string>(previews.front()));
          }
          check_folder();
          log->writer.write_row(capture_log_fields(shot));
        }

        // 9, 10, 11: counted, the estimate, the report
        ++done;
        ++count;
        edit([&](ResumeState& s) {
          s.stop = k + 1;
          s.done = done;
        });
        const double elapsed = clock->now() - t_base;
        const double eta = static_cast<double>(total - done) * elapsed / static_cast<double>(std::max<std::int64_t>(1, count));
        const std::string said =
            error ? fmt::format("{} {} done (error {}{})", What, j + 1, pyfmt::repr(*error), axis_unit("TURN"))
                  : fmt::format("{} {} done (no reading)", What, j + 1);
        progress(Json{{"phase", "shot"},
                      {"ring", ring + 1},
                      {"stop", k + 1},
                      {"done", done},
                      {"error", error ? Json(*error) : Json(nullptr)},
                      {"eta", eta},
                      {"text", said}});
      }

      if (!alternate) ++lap;
      edit([&](ResumeState& s) {
        s.stop = 0;
        s.lap = lap;
        s.pass = p + 1;
      });
    }
    edit([&](ResumeState& s) {
      s.ring = ring + 1;
      s.pass = 0;
    });
  }

  // Finish: the log closed, the way back, the record completed
  log.reset();
  edit([](ResumeState& s) { s.finished = true; });
  if (flag(plan, "return_to_start", true)) return_to_start(turn0, tilt0, slide0);
  meta["finished"] = now_text();
  // The end line says the photos are in the watch folder: every one logged.
  if (watch) watch->check_all();
  check_folder();
  write_turntable_record(dir, meta);
}

std::vector<std::optional<fs::path>> CaptureRun::State::shoot(std::int64_t ring, std::int64_t stop,
                                                              std::int64_t shots, const std::string& pass_name) {
  std::vector<std::optional<fs::path>> out;
  if (!engine) {
    sleep(CAPTURE_NO_CAMERA_S);
    out.resize(static_cast<std::size_t>(shots));
    return out;
  }
  const capture::Cancelled stop_test = [this] { return cancelled(); };
  const std::string kind = engine->kind();
  if (kind == "dcc" || kind == "card") {
    const std::string name = safe_name(text(plan, "session"), TURNTABLE_DEFAULT_NAME);
    const bool autofocus = flag(plan, "autofocus", false);
    for (std::int64_t k = 1; k <= shots; ++k) {
      const std::string stem = capture_stem(name, ring, stop, pass_name == "mask", shots, k);
      progress(Json{{"phase", "shoot"}, {"text", fmt::format("Taking photo {} of {}", k, shots)}});
      check_folder();
      out.emplace_back(engine->shoot({.target = folder() / path_from_utf8(stem),
                                      .autofocus = autofocus,
                                      .timeout = CAPTURE_SHOOT_TIMEOUT_S,
                                      .cancelled = stop_test}));
    }
    return out;
  }
  progress(Json{{"phase", "wait"},
                {"ring", ring + 1},
                {"stop", stop + 1},
                {"text", fmt::format("Fire the camera now -- waiting for {} photo{}", shots, shots > 1 ? "s" : "")}});
  const double timeout = std::max(0.0, number(plan, "watch_timeout", 0.0));
  check_folder();
  const std::vector<fs::path> got =
      engine->collect({.count = static_cast<int>(shots), .timeout = timeout, .cancelled = stop_test});
  for (std::size_t i = 0; i < got.size() && static_cast<std::int64_t>(i) < shots; ++i) out.emplace_back(got[i]);
  return out;
}

fs::path CaptureRun::State::into_mask_folder(const fs::path& photo) {
  check_folder();
  const fs::path dest_dir = folder() / path_from_utf8(MASK_FOLDER);
  std::error_code ec;
  if (!fs::is_directory(dest_dir, ec)) {
    fs::create_directory(dest_dir, ec);
    if (ec) throw os_error(ec, dest_dir);
  }
  const fs::path dest = dest_dir / photo.filename();
  if (is_card(photo)) return dest;
  try {
    move_file(photo, dest);
  } catch (const OsError&) {
    return photo;
  }
  // The other image files of the same shot (a raw beside its JPEG) go with
  // it; sync_photo then finds them beside it.
  try {
    for (const fs::path& twin : photo_twins(photo)) move_file(twin, dest_dir / twin.filename());
  } catch (const std::exception&) {
    // the twins moved so far stay moved; the others stay where they are
  }
  return dest;
}

}  // namespace pivotta
