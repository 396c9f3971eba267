#pragma once
// Local time is UTC while one of these lives: the time-zone setting of the
// process is replaced and restored when it goes, so texts of local times are the
// same on every machine. One thread (the test's); no time is read.

#include <optional>
#include <string>

namespace pivotta::testing {

class UtcZone {
 public:
  UtcZone();
  ~UtcZone();
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace pivotta::testing
