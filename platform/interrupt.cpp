#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

// Lock-free, so setting it from a signal handler is safe.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted.store(true);
  return TRUE;
}
#else
extern "C" void on_sigint(int) { interrupted.store(true); }
#endif

}  // namespace

void catch_interrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns early and the loop looks at the flag
  sigaction(SIGINT, &action, nullptr);
#endif
}

bool interrupt_requested() noexcept { return interrupted.load(); }
void request_interrupt() noexcept { interrupted.store(true); }
void clear_interrupt() noexcept { interrupted.store(false); }

}  // namespace platform
