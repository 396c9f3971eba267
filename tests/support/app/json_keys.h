#pragma once
// The member names of a JSON record in the order it holds them, for tests of
// records and files whose key order a reader sees; and one member of each
// record of a list. No state; any thread.

#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta::testing {

// The keys of `record` in order (none for anything but an object).
std::vector<std::string> json_keys(const Json& record);

// The `member` of each record of `list`, in order (null for a record without
// it); an empty list for anything but a list.
Json members(const Json& list, const std::string& member);

}  // namespace pivotta::testing
