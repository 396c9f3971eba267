/*
 * Keeps commands in arrival order under one lock, so that each operation is a single step to every
 * other thread.
 */
#include "app/link/command_queue.h"

#include <iterator>
#include <utility>

namespace pivotta {

void CommandQueue::push(Command command) {
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(command));
}

std::optional<Command> CommandQueue::take_next(bool defer) {
  std::lock_guard lock(mutex_);
  if (records_.empty()) return std::nullopt;
  Command front = std::move(records_.front());
  records_.pop_front();
  if (defer) {
    // A queue of A, B becomes B, A, so deferring changes the order of the commands.
    records_.push_back(std::move(front));
    return std::nullopt;
  }
  return front;
}

std::vector<Command> CommandQueue::drain() {
  std::lock_guard lock(mutex_);
  std::vector<Command> out(std::make_move_iterator(records_.begin()),
                           std::make_move_iterator(records_.end()));
  // Clearing under the same lock means no push can land between the copy and the clear and be
  // lost.
  records_.clear();
  return out;
}

std::size_t CommandQueue::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

}  // namespace pivotta
