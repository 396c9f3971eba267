/*
 * Supplies the fixed words that stand before an application error's text when it is described.
 */
#include "app/core/errors.h"

namespace pivotta {

std::string OsError::kind_name() const { return "OSError"; }
std::string ValueError::kind_name() const { return "ValueError"; }
std::string KeyError::kind_name() const { return "KeyError"; }
std::string RuntimeError::kind_name() const { return "RuntimeError"; }

}  // namespace pivotta
