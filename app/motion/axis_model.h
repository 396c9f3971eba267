// The response model of one device axis ("pan", "tilt" or "slide"): how fast it
// moves at a joystick speed and which speed gives a wanted rate, how far and how
// long it carries on after a stop, how a precise landing misses from each side,
// its start delay and landing accuracy, and a tuned slider's safe travel. Built
// from the axis's row of SDK_AXIS and its Precision Tuning record; without a
// record every figure is the nominal one. `monotone` cleans carry-on lists and
// `fit_rate` turns one timed speed test into a rate.
//
// Threads: a link's models are shared (std::shared_ptr) between the link's
// thread, its jobs, run threads and the GUI thread. Every operation is a pure
// read. The only write during a connection replaces one side's learned run-on
// table whole (`extra`, a shared cell), under the link's lock; readers take
// the cell's own short lock and see the old table or the new one. Precision Tuning fills the
// plain fields of its own private model. Nothing here reads time.
//
// Units: positions and distances in the axis unit (degrees, centimetres), rates
// in units per second, times in seconds. A joystick speed is used by its
// magnitude; a side is +1 (towards higher positions) or -1, and any side of 0
// or more counts as +1.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/constants.h"
#include "app/core/ilink.h"
#include "app/core/values.h"
#include "daderuvid/shared_cell.h"

namespace pivotta {

// (joystick speed, value) pairs sorted by speed, equal speeds by value.
using SpeedPoints = std::vector<std::pair<double, double>>;
// (seconds, position) pairs of a timed test.
using Samples = std::vector<std::pair<double, double>>;
// Learned extra run-on of one side: (speed, seconds), in the order the speeds
// were first learned.
using ExtraTable = std::vector<std::pair<double, double>>;
using ExtraRef = std::shared_ptr<const ExtraTable>;

// A value per side: [side] gives `pos` for a side of 0 or more, else `neg`.
template <class T>
struct BySide {
  T pos{};
  T neg{};

  T& operator[](double side) { return side >= 0.0 ? pos : neg; }
  const T& operator[](double side) const { return side >= 0.0 ? pos : neg; }
};

// Carry-on pairs as a speed-point list, each carry-on raised to the largest of
// any slower speed (so a faster stop never carries on less than a slower one)
// and never below 0.0. Entries whose speed is zero or empty are left out; when
// any entry is not a pair of numbers the whole list is dropped (empty result).
// Texts that read whole as a number count as numbers; booleans and non-finite
// values do not.
SpeedPoints monotone(const Json& pairs);
SpeedPoints monotone(const SpeedPoints& pairs);

// The least-squares rate (units per second, signed) of the samples taken at or
// after `skip_s`; none with fewer than 3 of them or when they share one time.
std::optional<double> fit_rate(const Samples& samples, double skip_s = 0.5);

struct CoastOptions {
  // The tuning's own figure, without what this connection has learned.
  bool tuned = false;
};

// Why a tuning record of device axis `sdk` must not steer the axis at all, for
// the user; none for a record the model may use. A record that no tuning can
// have written is set aside whole: a rate below zero, between zero and the
// smallest a tuning writes (0.001), or above a hundred times the axis's top
// speed (the model extrapolates every rate to the whole speed range, so one
// such point sends a precise move astray or makes it creep for ever); a
// landing bias larger than the distance between a tuning's landing tests (10°
// for a pan, 5° for a tilt, 1 cm for a slide); slider ends out of order or too
// close for any travel END_MARGIN inside them (every move would be refused). What does not read as a number at all is left
// to the parts' own defaults (record_problem). KeyError for an unknown axis.
std::optional<std::string> tuning_set_aside(std::string_view sdk, const Json& record);

class Model {
 public:
  // A KeyError for an axis name SDK_AXIS lacks. A record that is not an object
  // counts as empty, and so does one tuning_set_aside() refuses (the axis runs
  // on its nominal figures and record_problem() says why). A malformed part
  // takes its default and is named by record_problem(): rates (untuned), bias,
  // latency or err_max.
  explicit Model(std::string_view sdk, const Json& profile = Json());

  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::string sdk;
  const AxisSpec& spec;
  SpeedPoints rates;  // (speed, rate), zero entries left out
  SpeedPoints coasts;  // (speed, carry-on), both directions pooled
  BySide<SpeedPoints> coasts_side;
  double bias = 0.0;
  BySide<double> bias_side;  // landed minus target, per arriving direction
  std::optional<std::vector<double>> ends;  // a tuned slider's low and high end
  bool tuned = false;  // rates holds a point
  double latency = LATENCY;
  double err_max = 0.0;
  std::string logical;
  // Extra run-on learned on this connection, replaced whole per side.
  BySide<daderuvid::SharedCell<ExtraTable>> extra;

  // Units per second at this joystick speed.
  double rate(double speed) const;
  // The joystick speed magnitude (0..1) that gives this rate.
  double speed_for(double rate) const;
  // Carry-on after a stop at this speed moving towards `side`; without a side
  // the larger of the two.
  double coast(double speed, std::optional<double> side = std::nullopt, CoastOptions options = {}) const;
  // Seconds the axis keeps moving after a stop at this speed, at most 3.0.
  double run_on(double speed, std::optional<double> side = std::nullopt) const;
  // Learned extra run-on at the learned speed nearest in ratio; 0.0 when the
  // side has learned nothing.
  double extra_for(double speed, double side) const;
  double bias_for(double side) const;
  // A tuned slider's ends each brought END_MARGIN inward; none without two ends.
  std::optional<Limits> soft_limits() const;

  // The side's learned table (never null).
  ExtraRef extra_table(double side) const;
  // Replaces the side's learned table whole.
  void set_extra(double side, ExtraTable table);

  // Why the tuning record was set aside, or which of its parts could not be
  // read and took their defaults; empty when the record was sound.
  const std::string& record_problem() const { return problem_; }

 private:
  double coast_on(const SpeedPoints& pts, double s) const;

  std::string problem_;
};

using ModelRef = std::shared_ptr<Model>;

}  // namespace pivotta
