/*
 * Forks the test program and links the two processes by a pipe: the child writes one byte per
 * tick, the parent counts the bytes, and end of file tells it that the child is gone. The child is
 * reaped in kill_now(), which the destructor calls when that has not happened yet. On Windows the
 * constructor throws, so has_forked_child() is to be asked first.
 */
#include "tests/support/app/forked_child.h"

#include <stdexcept>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pivotta::testing {

#if defined(_WIN32)

bool has_forked_child() { return false; }
ForkedChild::ForkedChild(const std::function<void(const Tick&)>&) {
  throw std::runtime_error("no fork on this platform");
}
ForkedChild::~ForkedChild() = default;
bool ForkedChild::wait_ticks(int) { return false; }
bool ForkedChild::kill_now() { return false; }

#else

bool has_forked_child() { return true; }

ForkedChild::ForkedChild(const std::function<void(const Tick&)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    const int out = fds[1];
    const Tick tick = [out] {
      const char byte = 't';
      while (::write(out, &byte, 1) < 0 && errno == EINTR) {
      }
    };
    int status = 0;
    try {
      body(tick);
    } catch (...) {
      status = 3;
    }
    ::_exit(status);  // no destructors, no test teardown in the child
  }
  ::close(fds[1]);
  pid_ = pid;
  read_fd_ = fds[0];
}

ForkedChild::~ForkedChild() {
  if (!reaped_) kill_now();
  if (read_fd_ >= 0) ::close(read_fd_);
}

bool ForkedChild::wait_ticks(int n) {
  while (n > 0) {
    char buffer[64];
    // Asks for no more than the n bytes still owed, so further ticks stay in the pipe for the next
    // call. A read of 0 means no write end is open, which the parent would never see had it kept
    // its own.
    const ssize_t got = ::read(read_fd_, buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    n -= static_cast<int>(got);
  }
  return true;
}

bool ForkedChild::kill_now() {
  if (reaped_) return false;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

#endif

}  // namespace pivotta::testing
