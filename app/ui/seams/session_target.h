// SessionTarget: where a finished capture's session folder goes to be
// exported. The PHOTOGRAMMETRY tab answers; the TURNTABLE tab hands it over.
//
// GUI thread only. No time is read here.
#pragma once

#include <string>

namespace pivotta {

class SessionTarget {
 public:
  virtual ~SessionTarget() = default;
  // Loads the session folder (a failure is told in the log).
  virtual void set_session(const std::string& folder) = 0;
};

}  // namespace pivotta
