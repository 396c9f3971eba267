#pragma once
// A child process that runs a function of the test program itself (a fork, no new
// program) and reports progress to the parent through a pipe, one byte per tick;
// the parent waits for ticks (a blocking read, no sleeping) and may kill the child
// at once with SIGKILL, as a crash or a power cut would end it. For tests of what
// survives a killed writer. POSIX only (has_forked_child() is false elsewhere).
// The parent side is used from one thread; no time is read.

#include <functional>

namespace pivotta::testing {

// Whether this platform can fork a child.
bool has_forked_child();

class ForkedChild {
 public:
  using Tick = std::function<void()>;
  // Forks; the child runs `body(tick)` and then ends with status 0 (status 3
  // when the body throws). The child never returns into the test.
  explicit ForkedChild(const std::function<void(const Tick& tick)>& body);
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // Blocks until the child has ticked `n` more times; false when it ended first.
  bool wait_ticks(int n);
  // Kills the child with SIGKILL and waits for it to end; true when the kill
  // ended it (it had not ended on its own before).
  bool kill_now();

 private:
  int pid_ = -1;
  int read_fd_ = -1;
  bool reaped_ = false;
};

}  // namespace pivotta::testing
