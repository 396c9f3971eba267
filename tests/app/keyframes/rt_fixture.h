#pragma once
// The real-time jobs' tests: the jobs' fixture (a real unit link without its
// thread, the stepped simulator's virtual clock, a scripted unit on the same
// clock, a temporary trace folder) and readings that come at a steady cadence
// along a path of positions, as a unit's position polling brings them.

#include "tests/app/jobs/jobs_fixture.h"
// (keep this order)

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "app/keyframes/rt_jobs.h"

namespace pivotta::testing {

// A position as a function of the seconds since the path began.
using Path = std::function<std::optional<double>(double since)>;

class RtJobsTest : public JobsTest {
 protected:
  // From now on the scripted unit answers a reading every `every` seconds,
  // `offset` after each multiple of `every` since `t0` (so the watch's passes,
  // 0.05 s apart from t0, never fall on a reading's time), stamped with the wall
  // time it came at and holding `path` at that time in `field`.
  void cadence(double t0, const std::string& field, Path path, double every = 0.05, double offset = 0.025) {
    const double wall_offset = sim.clock()->wall() - sim.clock()->now();
    dev.readings_from([=](double now) {
      const double k = std::floor((now - t0 - offset) / every);
      const double came = t0 + offset + k * every;
      daderuvid::DeviceStatus s;
      s.at = came + wall_offset;
      if (const std::optional<double> p = path(came - t0)) set_field(s.pose, field, *p);
      return s;
    });
  }

  static void set_field(daderuvid::RigPose& pose, const std::string& field, double value) {
    if (field == "pan_deg") pose.pan_deg = value;
    if (field == "tilt_deg") pose.tilt_deg = value;
    if (field == "slide_cm") pose.slide_cm = value;
  }

  // A reading stamped now with these positions.
  daderuvid::DeviceStatus reading_now(const std::string& field, double value) const {
    daderuvid::DeviceStatus s;
    s.at = sim.clock()->wall();
    set_field(s.pose, field, value);
    return s;
  }

  Mover mover(UnitLink& link, const std::string& sdk) {
    return Mover(link, dev, sdk, link.label_for(sdk), link.model_for(sdk), sim.clock(),
                 link.limits_for(sdk, std::nullopt));
  }

  // The names of the unit's calls of these methods, in order.
  std::vector<std::string> calls_of(std::initializer_list<std::string_view> methods) const {
    std::vector<std::string> out;
    for (const std::string& name : dev.names()) {
      for (const std::string_view m : methods) {
        if (name == m) out.push_back(name);
      }
    }
    return out;
  }
};

// A path that ramps from `from` to `to` between `t0` and `t1` seconds and
// stands still outside that span.
inline Path ramp(double from, double to, double t0, double t1) {
  return [=](double s) -> std::optional<double> {
    if (s <= t0) return from;
    if (s >= t1) return to;
    return from + (to - from) * (s - t0) / (t1 - t0);
  };
}

}  // namespace pivotta::testing
