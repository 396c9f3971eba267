#pragma once
// Local time is UTC while one of these lives: the time-zone setting of the
// process is replaced and restored when it goes, so texts of local times are the
// same on every machine. One thread (the test's); no time is read.

#include "tests/support/app/time_zone.h"

namespace pivotta::testing {

class UtcZone : public ScopedTimeZone {
 public:
  UtcZone() : ScopedTimeZone("UTC") {}
};

}  // namespace pivotta::testing
