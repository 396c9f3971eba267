#include "capture/errors.h"

namespace capture {

std::string CaptureCancelled::kind_name() const {
  return "CaptureCancelled";
}
std::string CaptureTimeout::kind_name() const {
  return "CaptureTimeout";
}
std::string DccError::kind_name() const {
  return "DccError";
}
std::string DccUnavailable::kind_name() const {
  return "DccUnavailable";
}
std::string DccNoCamera::kind_name() const {
  return "DccNoCamera";
}

}  // namespace capture
