// JobFuture: the result of a unit job handed to a link (ILink::submit). It is
// settled once, with the job's Json result or with the exception it failed with;
// later settles are ignored. A future a dead link turned away is settled at once
// and says so (refused()).
//
// Copies share one state: the link settles its copy on the link's thread while
// the submitter waits on its own from any other thread. Timed waits go through
// the Clock the future was made with; get() and wait() block without limit.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "app/core/clock.h"
#include "app/core/values.h"

namespace pivotta {

class JobFuture {
 public:
  // A future not settled yet, whose timed waits read `clock` (ValueError when null).
  explicit JobFuture(ClockRef clock);

  // ---- settling (the link); each returns false when the future was settled before
  bool set_result(Json value) const;
  bool set_exception(std::exception_ptr error) const;
  // Fails the future for a job the link turned away without queueing it.
  bool refuse(std::exception_ptr error) const;

  // ---- reading (any thread)
  bool done() const;
  // The result; rethrows the job's exception. Blocks until settled.
  Json get() const;
  // Blocks until settled.
  void wait() const;
  // Waits at most `seconds` on the future's clock; whether it is settled.
  bool wait_for(double seconds) const;
  // Settled by refuse(): the link had ended before the job was submitted.
  bool refused() const;
  // Why a refused job was turned away: the text of the failure it was settled
  // with, "the unit disconnected" when that has none; empty when not refused.
  std::string refusal() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pivotta
