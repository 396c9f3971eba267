#include "daderuvid/api/errors.h"

#include "daderuvid/pyfmt.h"

namespace daderuvid {

Error::Error(std::string reason_, std::string message_, std::exception_ptr cause_)
    : reason(std::move(reason_)), message(std::move(message_)), cause(std::move(cause_)) {
  text_ = reason + ": " + message;
}

std::string Error::debug_text() const {
  return std::string(kind_name()) + "(" + pyfmt::repr(reason) + ", " + pyfmt::repr(message) + ")";
}

}  // namespace daderuvid
