// The two value types that workers hand to the window and to each other: ordered
// JSON values (settings, unit records, reports, job results) and shared picture
// bytes (a preview JPEG, passed on without a copy). Plain values; a Bytes is never
// changed once made, so any thread may read it. Nothing here reads time.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace pivotta {

// Keys keep the order they were inserted in, as the files and reports show them.
using Json = nlohmann::ordered_json;

// Immutable bytes shared between threads; null stands for "no picture".
using Bytes = std::shared_ptr<const std::string>;

}  // namespace pivotta
