#pragma once
// The MOVE row of the CONTROL tab (a precise move of one axis BY an amount or TO
// a reading) and UNWIND: what the amount field is set to for an axis, what GO
// asks of the unit after its checks, the lines logged as a move starts and ends,
// and UNWIND's question.
//
// Pure; the window hands in the readings, zero points and tilt references. At
// most one move by or to is in flight in the whole window (`MovePending`).

#include <optional>
#include <string>
#include <vector>

#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

// The amount field's settings for the chosen axis (none: no axis connected).
struct MoveField {
  int decimals = 2;
  double low = -720.0;
  double high = 720.0;
  double step = 1.0;
  std::string unit;

  friend bool operator==(const MoveField&, const MoveField&) = default;
};
MoveField move_field(const std::optional<std::string>& logical);

// The axes the choice lists: those in use, in the order TURN, PAN, TILT, SLIDE.
std::vector<std::string> move_axes(const ByKey<AxisPlace>& axis_map);

// What GO has read: the axis, the typed value, BY or TO, the continuous
// position now, the axis's live zero point and (TILT) the link's tilt reference.
struct MoveAsk {
  std::string logical;
  double value = 0.0;
  bool to = false;
  double raw = 0.0;
  std::optional<double> zero;
  Json tilt_ref = Json::object();
};

// GO's answer: a warning to log (TILT without usable limits), nothing (a change
// too small), or the move: the change in reading units, the unit's own delta and
// the line to log as it starts.
struct MovePlan {
  std::string warning;  // non-empty: log it in amber; nothing moves
  bool go = false;
  double change = 0.0;
  double delta = 0.0;
  std::string line;
};
MovePlan plan_move(const MoveAsk& ask);

// The one move in flight.
struct MovePending {
  std::string mac;
  std::string logical;
  double amount = 0.0;            // the change asked, in reading units
  std::optional<double> to_value;  // the TO target as typed; none for BY

  friend bool operator==(const MovePending&, const MovePending&) = default;
};

// The end of the pending move, from its job's result: the line and its colour,
// and whether it measured a landing (then the re-tune advice is checked).
// `tilt_ref` is the axis's taught reference now (TILT only).
struct MoveEnd {
  std::string line;
  std::string colour;
  bool measured = false;
};
MoveEnd move_end(const MovePending& pending, const Json& result, const Json& tilt_ref);

// The error text of a failed move: empty when the result is no failure (a
// numeric "error" is a landing error and counts as success).
std::string move_error(const Json& result);

// UNWIND: a head is unwound only past half a turn; the question and the line.
bool unwind_due(double turned);
std::string unwind_question(const std::string& logical, double turned);
std::string unwind_line(const std::string& logical, double turned);
// The red line of an unwind that failed (nothing for success or "stopped").
std::optional<std::string> unwind_failure(const std::string& display, const Json& result);

}  // namespace pivotta
