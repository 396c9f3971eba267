#pragma once
// Letter case of the system's own texts (addresses, axis names, layouts, row
// kinds): ASCII letters only, whatever the locale; every other byte kept.
// No state; any thread.

#include <string>

namespace pivotta {

std::string ascii_upper(std::string text);
std::string ascii_lower(std::string text);

}  // namespace pivotta
