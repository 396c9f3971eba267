#include "daderuvid/version.h"

namespace daderuvid {

// Compiled into the library: what the headers said when the library was built.
std::string_view version() noexcept { return VERSION; }

}  // namespace daderuvid
