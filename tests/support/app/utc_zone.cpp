/*
 * Sets the process's TZ to UTC, and puts back the earlier value or its absence on destruction.
 */
#include "tests/support/app/utc_zone.h"

#include <cstdlib>
#include <ctime>

namespace pivotta::testing {

UtcZone::UtcZone() {
  if (const char* tz = std::getenv("TZ")) old_ = tz;
  setenv("TZ", "UTC", 1);
  tzset();
}

UtcZone::~UtcZone() {
  if (old_) {
    setenv("TZ", old_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace pivotta::testing
