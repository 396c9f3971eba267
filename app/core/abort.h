// Abort: the one exception with which a move, a unit job or a run's step ends,
// carrying the text to show the user. The user sees the text alone, without a
// kind name (describe_error). A plain value, safe to copy across threads; it
// reads no time.
#pragma once

#include <optional>
#include <string>

#include "app/core/errors.h"

namespace pivotta {

struct AbortOptions {
  // The axis guard ended a drive: the axis did not start or stopped moving.
  bool stall = false;
  // The axis's last known position (its unwrapped unit), when the raiser knows it.
  std::optional<double> pos = std::nullopt;
};

class Abort : public AppError {
 public:
  //   throw Abort("PAN: the axis did not start moving", {.stall = true, .pos = 12.5});
  explicit Abort(const std::string& message, AbortOptions options = {})
      : AppError(message), stall_(options.stall), pos_(options.pos) {}

  std::string kind_name() const override;
  bool stall() const noexcept { return stall_; }
  std::optional<double> pos() const noexcept { return pos_; }

 private:
  bool stall_;
  std::optional<double> pos_;
};

}  // namespace pivotta
