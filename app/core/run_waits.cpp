#include "app/core/run_waits.h"

#include "app/core/abort.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "capture/errors.h"

namespace pivotta {

Json wait_run_job(const JobFuture& future, const std::function<bool()>& cancelled,
                  const std::vector<std::shared_ptr<ILink>>& halt) {
  for (;;) {
    if (cancelled()) {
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

}  // namespace pivotta
