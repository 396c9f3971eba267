#pragma once
// The member names of a JSON record in the order it holds them, for tests of
// records and files whose key order a reader sees. No state; any thread.

#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta::testing {

// The keys of `record` in order (none for anything but an object).
std::vector<std::string> json_keys(const Json& record);

}  // namespace pivotta::testing
