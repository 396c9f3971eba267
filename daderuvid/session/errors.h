#pragma once
// The device layer's errors as the command catalogue uses them: SessionError and
// its failure kinds, and the refusal of an argument that cannot travel in its
// wire field.

#include <exception>
#include <string>
#include <string_view>

#include "daderuvid/session/session_error.h"

namespace daderuvid {

// Kind INVALID_ARGUMENT, with the command's wire word as its command.
SessionError bad_argument(std::string_view command, std::string message);

}  // namespace daderuvid
