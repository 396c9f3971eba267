// The panorama run's own steps: the start (folder, camera, start positions,
// bracket, session record, log), the positions in order, and the end that runs
// however the positions end.
#include <cmath>
#include <map>
#include <set>
#include <system_error>

#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/tilt_ref.h"
#include "app/core/time_text.h"
#include "app/panorama/pano_run_state.h"
#include "app/panorama/run_records.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

bool has_axis(const RunAxes& axes, const std::string& name) {
  for (const auto& [key, axis] : axes) {
    if (key == name && axis.link) return true;
  }
  return false;
}

// A number the session record holds under `key`; ValueError naming it otherwise.
double record_number(const Json& meta, const char* key) {
  const auto it = meta.find(key);
  if (it == meta.end() || !it->is_number()) {
    throw ValueError(std::string("the session record's \"") + key + "\" is missing or not a number");
  }
  return it->get<double>();
}

std::optional<double> final_of(const Json& result) {
  const auto it = result.find("final");
  if (it == result.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The start and the positions share these; none of it outlives the run.
struct Start {
  double ysign = 1.0;
  double tsign = 1.0;
  bool has_tilt = false;
  double yaw0 = 0.0;
  std::optional<double> tilt0;
  std::vector<double> offsets;
  std::optional<std::vector<BracketShutter>> shutters;
  std::optional<std::string> base_shutter;
  Json meta;
};

}  // namespace

capture::DccClient& PanoRun::State::dcc_client() {
  auto* dcc = dynamic_cast<capture::DccEngine*>(engine.get());
  if (dcc == nullptr) throw ValueError("A shutter bracket needs the digiCamControl camera");
  return dcc->client();
}

void PanoRun::State::shoot_panorama() {
  const auto local_now = [this] { return local_time_text(clock->wall(), ISO_FORMAT); };
  if (plan_from_record && resume) {
    const auto plan_it = resume->meta.find("plan");
    if (plan_it == resume->meta.end()) throw ValueError("the session record has no \"plan\"");
    plan = PanoPlan::from_json(*plan_it);
    const auto shots_it = resume->meta.find("shots");
    if (shots_it == resume->meta.end()) throw ValueError("the session record has no \"shots\"");
    shots = shots_from_json(*shots_it);
  }

  // 1. the session folder
  std::filesystem::path dir;
  if (resume) {
    dir = resume->folder;
  } else {
    dir = create_new_folder(path_from_utf8(plan.out_folder),
                            safe_name(plan.session, "pano") + "_" + local_time_text(clock->wall(), STAMP_FORMAT));
  }
  set_folder(dir);
  // A stopped panorama as its folder is now, not as the search found it before
  // the question: a log that does not read, or photos of positions beyond the
  // one a kill can leave half shot, and nothing is touched.
  std::optional<PanoCheck> check;
  if (resume) {
    check = check_stopped_pano(dir, resume->meta, plan, shots);
    if (!check->problem.empty()) throw Abort(not_resumed_text(check->problem));
  }
  note_session(dir);

  // 2. the camera
  if (engine) watch = run_watch_folder(engine->kind(), plan.watch);
  // The end line speaks for every frame, those of the positions kept from
  // before the stop too: their photos are looked for in the watch folder
  // before anything moves, and checked with the run's own from then on.
  if (resume && watch) {
    std::vector<std::string> kept;
    for (const FrameRow& f : check->log.frames) {
      if (!f.photo.empty() && check->done.count({f.row, f.pos})) kept.push_back(f.photo);
    }
    watch->kept(kept);
  }
  check_folder();
  if (engine) engine->prepare(dir);

  // 3. signs
  Start st;
  st.ysign = plan.pan_right ? 1.0 : -1.0;
  st.tsign = plan.tilt_up ? 1.0 : -1.0;
  st.has_tilt = has_axis(axes, "PITCH");

  // 4. start positions
  if (!resume) {
    const std::optional<double> yaw = where("YAW");
    if (!yaw) throw Abort(std::string(PAN_NO_POSITION));
    st.yaw0 = *yaw;
    if (st.has_tilt) {
      st.tilt0 = where("PITCH");
      if (!st.tilt0) throw Abort(std::string(TILT_NO_POSITION));
    }
    if (st.tilt0 && plan.tilt_ref && tilt_ref_ok(*plan.tilt_ref)) plan.pitch0 = pitch_of(*plan.tilt_ref, *st.tilt0);
  } else {
    const Json& meta = resume->meta;
    st.yaw0 = meta.contains("yaw_start_now") ? record_number(meta, "yaw_start_now") : record_number(meta, "yaw_start");
    const auto last = meta.find("yaw_last");
    if (last != meta.end() && last->is_number()) {
      const auto epoch = meta.find("yaw_epoch");
      const Json stored = epoch == meta.end() ? Json(nullptr) : *epoch;
      if (stored != yaw_epoch()) {
        // A link that connected again counts its turns afresh; the head has not moved.
        if (const std::optional<double> cur = where("YAW")) {
          st.yaw0 += 360.0 * static_cast<double>(pyfmt::round_int((*cur - last->get<double>()) / 360.0));
        }
      }
    }
    if (st.has_tilt) {
      const auto tilt = meta.find("tilt_start");
      if (tilt != meta.end() && tilt->is_number()) {
        st.tilt0 = tilt->get<double>();
      } else {
        st.tilt0 = where("PITCH");
        if (!st.tilt0) throw Abort(std::string(TILT_NO_POSITION));
      }
    }
  }

  // 5. the bracket
  st.offsets = plan.bracket != "none" ? bracket_offsets(plan.frames, plan.ev, plan.order) : std::vector<double>{0.0};
  if (plan.bracket == "shutter") {
    capture::DccClient& client = dcc_client();
    st.base_shutter = client.get_property("shutterspeed");
    st.shutters = bracket_shutters(*st.base_shutter, client.list_property_values("shutterspeed"), st.offsets);
    say(Json{{"phase", "info"}, {"text", bracket_note(*st.base_shutter, *st.shutters)}});
    if (std::optional<std::string> warn = bracket_warning(*st.base_shutter, *st.shutters)) {
      say(Json{{"phase", "warn"}, {"text", *warn}});
    }
  }

  // 6-9. the session record and the log. A new panorama writes its log (the
  // header) before its record, so that a folder with a record always has its
  // log; a resumed one adds its time to the record, then rewrites the log with
  // the rows of the complete positions (the photos of the others stay, and are
  // replaced as they are shot again).
  const std::filesystem::path record = dir / path_from_utf8(PANO_SESSION_JSON);
  const std::filesystem::path log_path = dir / path_from_utf8(PANO_LOG);
  const std::size_t total = shots.size();
  std::set<std::pair<std::int64_t, std::int64_t>> done;
  check_folder();
  if (!resume) {
    write_file_atomic(log_path, log_text(frames));
    st.meta = session_record({.started = local_now(),
                              .plan = plan,
                              .yaw_start = r3(st.yaw0),
                              .tilt_start = r3(st.tilt0),
                              .base_shutter = st.base_shutter,
                              .photo_folder = plan.engine == "watch" ? plan.watch : path_to_utf8(dir),
                              .shots = shots});
    check_folder();
    write_session_json(record, st.meta);
  } else {
    st.meta = resume->meta;
    if (!st.meta.contains("resumed") || !st.meta["resumed"].is_array()) st.meta["resumed"] = Json::array();
    st.meta["resumed"].push_back(local_now());
    st.meta.erase("finished");
    const auto base = st.meta.find("base_shutter");
    if (base != st.meta.end() && base->is_string() && !base->get<std::string>().empty()) {
      st.base_shutter = base->get<std::string>();
    }
    write_session_json(record, st.meta);
    done = check->done;
    for (const FrameRow& f : check->log.frames) {
      if (done.count({f.row, f.pos})) frames.push_back(f);
    }
    check_folder();
    write_file_atomic(log_path, log_text(frames));
  }
  const double t_start = clock->now();
  std::size_t n_new = 0;
  std::optional<double> last_pitch;
  CsvWriter log(log_path, CsvWriter::Mode::append);

  bool completed = false;
  std::exception_ptr fault;
  try {
    for (std::size_t i = 0; i < total; ++i) {
      const Shot& s = shots[i];
      if (done.count({s.row, s.pos})) continue;
      double pitch_now = plan.pitch0;
      if (st.has_tilt && (!last_pitch || s.pitch != *last_pitch)) {
        say(Json{{"phase", "move"},
                 {"text", "Row " + std::to_string(s.row) + ": tilting to " + pyfmt::fixed_signed(s.pitch, 1) + "°"},
                 {"index", i},
                 {"row", s.row}});
        const Json moved = go_to("PITCH", *st.tilt0 + st.tsign * (s.pitch - plan.pitch0), true, 0.0);
        last_pitch = s.pitch;
        pitch_final = final_of(moved);
      }
      if (st.has_tilt && pitch_final) pitch_now = plan.pitch0 + st.tsign * (*pitch_final - *st.tilt0);

      say(Json{{"phase", "move"},
               {"text", "Turning to " + pyfmt::fixed(s.yaw, 1) + "°"},
               {"index", i},
               {"row", s.row}});
      const double target = st.yaw0 + st.ysign * s.yaw;
      const std::optional<double> final = final_of(go_to("YAW", target, plan.precise, 0.0));
      std::optional<double> yaw_now;
      if (final) yaw_now = pyfmt::mod(st.ysign * (*final - st.yaw0), 360.0);

      st.meta["yaw_last"] = r3(final.value_or(target));
      st.meta["yaw_epoch"] = yaw_epoch();
      st.meta["yaw_start_now"] = r3(st.yaw0);
      check_folder();
      write_session_json(record, st.meta);

      if (plan.settle > 0.0) sleep(plan.settle);
      const std::vector<FrameResult> photos = shoot(s, st.offsets, st.shutters);

      for (std::size_t b = 0; b < photos.size(); ++b) {
        const FrameResult& fr = photos[b];
        const FrameRow row =
            frame_row(s, static_cast<std::int64_t>(b) + 1, fr.photo, fr.offset, fr.shutter, yaw_now, pitch_now, local_now());
        // The photo and its sidecar are whole on disk before the row that
        // says the frame is done: a kill between them leaves a position
        // without its whole bracket logged, which a resume shoots again.
        if (fr.photo) {
          if (watch) watch->took(*fr.photo);
          publish_photo(*fr.photo, row);
        }
        check_folder();
        log.write_row(row.log_fields());
        frames.push_back(row);
      }

      ++n_new;
      const double elapsed = clock->now() - t_start;
      const double eta = elapsed * static_cast<double>(total - i - 1) / static_cast<double>(n_new);
      say(Json{{"phase", "shot"},
               {"text", "Position " + std::to_string(i + 1) + " of " + std::to_string(total) + " done"},
               {"index", i + 1},
               {"row", s.row},
               {"eta", eta}});
    }
    completed = true;
  } catch (...) {
    fault = std::current_exception();
  }

  // the end, however the positions ended
  if (st.base_shutter && !st.base_shutter->empty()) {
    try {
      dcc_client().set_shutter(*st.base_shutter);
    } catch (...) {
      // the run's own outcome is what the user needs to see
    }
  }
  // Nothing goes under the folder's old name once it has moved: the run ends
  // saying so, and its projects are not written.
  if (!session->here()) {
    if (!fault) fault = std::make_exception_ptr(session->lost());
  } else if (engine && !frames.empty()) {
    write_projects(dir);
  }
  // The end line says the frames are in the watch folder: every one logged.
  if (!fault && watch && !watch->all_here()) fault = std::make_exception_ptr(watch->lost());
  if (fault) std::rethrow_exception(fault);
  if (completed) {
    st.meta["finished"] = local_now();
    check_folder();
    write_session_json(record, st.meta);
  }
}

}  // namespace pivotta
