/*
 * Gives a run its thread and its interruptible waits. The waits poll STOP between short slices and
 * leave by exception, so the body unwinds from wherever it stands, and run_done_text turns that
 * exception into the closing text. RunThread never sets `ended` itself, yet joining and
 * destruction both go by that signal.
 */
#include "app/core/run_waits.h"

#include "app/core/abort.h"
#include "app/core/clock_member.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "capture/errors.h"
#include "platform/thread_name.h"

namespace pivotta {

std::vector<std::shared_ptr<ILink>> run_links(const RunAxes& axes) {
  std::vector<std::shared_ptr<ILink>> links;
  for (const auto& [name, axis] : axes) links.push_back(axis.link);
  return links;
}

Json wait_run_job(const JobFuture& future, const std::function<bool()>& cancelled,
                  const std::vector<std::shared_ptr<ILink>>& halt) {
  for (;;) {
    if (cancelled()) {
      // Leaving the wait does not end the unit's job, so the links are halted first.
      halt_links(halt);
      throw capture::CaptureCancelled("stopped");
    }
    if (future.wait_for(JOB_SLICE_S)) return future.get();
  }
}

void pause_run(const Clock& clock, double seconds, const std::function<bool()>& cancelled) {
  const double end = clock.now() + seconds;
  while (clock.now() < end) {
    if (cancelled()) throw capture::CaptureCancelled("stopped");
    clock.sleep(PAUSE_SLICE_S);
  }
}

void await_continue(const Clock& clock, const daderuvid::Signal& resume, const std::function<bool()>& cancelled) {
  while (!cancelled() && !clock.wait(resume, JOB_SLICE_S)) {
  }
  if (cancelled()) throw capture::CaptureCancelled("stopped");
}

std::string run_done_text(const std::exception_ptr& error, bool cancelled) {
  try {
    std::rethrow_exception(error);
  } catch (const capture::CaptureTimeout& e) {
    return "no photo arrived in time (" + std::string(e.what()) + ")";
  } catch (const capture::CaptureCancelled& e) {
    return cancelled ? "stopped" : std::string(e.what());
  } catch (const Abort& e) {
    return cancelled ? "stopped" : describe_error(e);
  } catch (const std::exception& e) {
    return describe_error(e);
  } catch (...) {
    return describe_error(std::current_exception());
  }
}

RunThread::RunThread(const daderuvid::Signal& ended, std::function<void()> abandon)
    : ended_(ended), abandon_(std::move(abandon)) {}

RunThread::~RunThread() {
  if (!thread_.joinable()) return;
  if (ended_.is_set()) {
    thread_.join();
  } else {
    // The body holds the state it needs; asked to stop, it ends on its own.
    abandon_();
    thread_.detach();
  }
}

void RunThread::start(const char* name, std::function<void()> body) {
  // After a join the thread is no longer joinable, so `ended` is what keeps a finished run from
  // starting again.
  if (thread_.joinable() || ended_.is_set()) return;
  // Enlisted on the caller's thread, before the new one exists. `name` is held as a bare pointer,
  // so its text must outlive the thread's use of it.
  thread_ = std::thread([name, member = enlist_thread(name), body = std::move(body)] {
    adopt_thread(member);
    platform::set_current_thread_name(name);
    body();
  });
}

bool RunThread::join_for(const Clock& clock, double seconds) {
  if (!thread_.joinable()) return true;
  // A plain join has no time limit, so the signal is waited for first; on false the thread stays
  // joinable for another try.
  if (!clock.wait(ended_, seconds)) return false;
  thread_.join();
  return true;
}

}  // namespace pivotta
