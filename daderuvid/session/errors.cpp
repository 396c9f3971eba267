#include "daderuvid/session/errors.h"

#include <utility>

namespace daderuvid {

SessionError bad_argument(std::string_view command, std::string message) {
  return SessionError(SessionFailure::INVALID_ARGUMENT, std::move(message), std::string(command));
}

}  // namespace daderuvid
