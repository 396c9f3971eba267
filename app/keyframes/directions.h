// Questions about a keyed move's curves and what one axis can do: which way an
// axis runs between two times (so approaches take up gear slack the way the move
// will start), which way each axis first travels, the joystick speed that gives
// a wanted rate, and which axes could not follow their curves at the joystick
// playback cap.
//
// Pure functions over curves and axis models, safe on any thread (the MOTION
// tab calls them on the GUI thread, a run on its own); they only read the
// curves and the models. Nothing here reads time: times are seconds from the
// start of the move.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/keyframes/curves.h"
#include "app/motion/axis_model.h"

namespace pivotta {

// The highest joystick speed joystick playback uses, and the speed at which the
// real-time check measures what an axis can do.
inline constexpr double PLAY_MAX_SPEED = 0.6;

// +1.0 when the curve rises from `t0` to `t1`, -1.0 when it falls; where it
// moves by 1e-9 or less there, the same question from `t0` to 5 % of the move's
// length beyond `t1` (never beyond `length`); 0.0 when it does not move there
// either.
double travel_direction(const AxisCurve& curve, double t0, double t1, double length);

// Per axis, in the order of `curves`, the way the move first travels away from
// its value at time 0 (the first non-zero answer of travel_direction from 0 to
// length x i / 40, i = 1 .. 40), 0.0 for an axis that never moves.
std::vector<std::pair<std::string, double>> start_directions(const Curves& curves, double length);

// The joystick speed magnitude (0 to 1) at which the axis makes the magnitude of
// `rate` (units per second): the inverse of the model's rate, 1.0 when even full
// speed is slower, 0.0 for a zero rate.
double speed_for(const Model& model, double rate);

// The models of the logical axes the check can measure; an axis without one is
// not checked.
using AxisModels = std::map<std::string, std::reference_wrapper<const Model>, std::less<>>;

// One text per axis, in the order of `curves`, whose curve needs more speed
// (sampled at 401 times over the move) than its model makes at PLAY_MAX_SPEED;
// empty when the move can be played on the joystick.
std::vector<std::string> check_realtime(const Curves& curves, const AxisModels& models, double length);

}  // namespace pivotta
