/*
 * Turns an exception from a slot's body into one red log line.
 */
#include "app/core/hub_guard.h"

#include <exception>

#include "app/core/helpers.h"
#include "app/core/palette.h"

namespace pivotta {

void run_guarded(const HubLog& log, std::string_view what, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    // Wording or logging may throw too, and an exception leaving a noexcept function ends the
    // program.
    try {
      const std::string error = describe_error(std::current_exception());
      if (log) log(std::string(what) + " failed: " + error, std::string(C_RED));
    } catch (...) {
      // Nothing is left to tell it with.
    }
  }
}

}  // namespace pivotta
