/*
 * Swaps the process's TZ variable for the object's life and has the platform reload the zone after
 * each change.
 */
#include "tests/support/app/time_zone.h"

#include <cstdlib>

#include <QByteArray>
#include <QtGlobal>

#include "platform/local_time.h"

namespace pivotta::testing {

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  if (const char* old = std::getenv("TZ")) before_ = old;
  qputenv("TZ", QByteArray::fromStdString(tz));
  platform::reload_time_zone();
}

ScopedTimeZone::~ScopedTimeZone() {
  // An unset TZ is removed again, not left empty.
  if (before_) {
    qputenv("TZ", QByteArray::fromStdString(*before_));
  } else {
    qunsetenv("TZ");
  }
  platform::reload_time_zone();
}

}  // namespace pivotta::testing
