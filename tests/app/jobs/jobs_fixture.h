#pragma once
// The jobs' tests: a real unit link (its thread is not started; a test runs a
// job where the link's thread would) on the stepped simulator's virtual clock,
// a scripted unit device on the same clock, and a temporary trace folder.
// The scripted device comes before anything that brings in Qt, whose keyword
// macros ("slots", "emit") would rename its members.

#include "tests/support/app/scripted_unit_device.h"
// (keep this order)
#include "tests/app/link/link_fixture.h"
#include "tests/support/app/temp_dir.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/csv.h"
#include "app/core/time_text.h"
#include "app/motion/mover.h"

namespace pivotta::testing {

// A tilt reference taught by hand, in raw head angles.
inline Json tilt_ref(double level, double lowest, std::optional<double> highest = std::nullopt) {
  Json ref = {{"level", level}, {"lowest", lowest}};
  if (highest) ref["highest"] = *highest;
  return ref;
}

// A tuning record whose taught margin is `margin`: it carries on 0.2 after a
// stop at MID_SPEED and misses by up to margin - 0.2.
inline Json margin_profile(double margin) {
  return {{"coasts", Json::array({Json::array({0.06, 0.2})})}, {"err_max", margin - 0.2}};
}

// A slider tuned with these ends; its safe travel lies END_MARGIN inside them.
inline Json slider_profile(double low_end, double high_end) {
  return {{"ends", Json::array({low_end, high_end})}};
}

// The text of the Abort `fn` ends with; "(no abort)" when it returns.
inline std::string abort_text(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Abort& e) {
    return e.what();
  }
  return "(no abort)";
}

// The joystick speeds of one axis sent so far, in order (stops left out).
inline std::vector<double> speeds(const ScriptedUnitDevice& unit, const char* sdk) {
  std::vector<double> out;
  for (const RecordedCall& call : unit.calls("joystick")) {
    if (call.args[0].contains(sdk)) out.push_back(call.args[0].at(sdk).get<double>());
  }
  return out;
}

inline const std::map<std::string, std::string> TILT_HEAD_AXES{{"tilt", "HEAD"}};
inline const std::map<std::string, std::string> SLIDER_AXES{{"slide", "SLIDER"}};

class JobsTest : public LinkFixture {
 protected:
  // A link connected with `axes`, its roles set from tuning records and taught
  // tilt references (device axis name to record).
  std::shared_ptr<UnitLink> link_of(const std::map<std::string, std::string>& axes,
                                    const Json& profiles = Json::object(),
                                    const std::optional<Json>& taught = std::nullopt,
                                    const std::map<std::string, std::string>& labels = {}) {
    auto link = connected(axes);
    link->set_roles(labels, profiles, "Pan ZudaREZ", taught);
    return link;
  }

  // The unit's latest reading of every axis of the link, unwrapped by it and
  // noted as each axis's origin, as the link's status report does.
  void report(UnitLink& link) { report(link, dev); }
  static void report(UnitLink& link, UnitDevice& unit) {
    for (const auto& [sdk, natural] : link.axes()) {
      link.unwrapped(sdk, pose_value(unit.status(), sdk_axis(sdk).field));
      link.note_origin(sdk);
    }
  }

  // Submits a job to the link and runs it as the link's thread runs a queued
  // job: the job's result or failure settles the future.
  JobFuture run(UnitLink& link, const std::string& name, Job job) {
    const JobFuture submitted = link.submit(name, std::move(job));
    std::optional<Command> next = link.commands().take_next(false);
    if (!next) return submitted;
    if (auto* queued = std::get_if<JobCommand>(&*next)) {
      try {
        queued->future.set_result(queued->job(link, dev));
      } catch (...) {
        queued->future.set_exception(std::current_exception());
      }
    }
    return submitted;
  }

  double now() const { return sim.now(); }

  // Today's move trace in the temporary folder, and its rows.
  std::filesystem::path day_file() const {
    return tmp / ("move_trace_" + local_time_text(sim.clock()->wall(), "%Y%m%d") + ".csv");
  }
  std::vector<CsvRow> day_rows() const { return read_csv(day_file()); }
  // The rows of today's move trace in another folder.
  std::vector<CsvRow> day_rows(const std::filesystem::path& folder) const {
    return read_csv(folder / day_file().filename());
  }

  ScriptedUnitDevice dev{sim.clock()};
  TempDir tmp;
};

}  // namespace pivotta::testing
