#pragma once
// Our own JSON writer over ordered values. It renders exactly as the product's
// files and texts were defined: compact form with ", " and ": ", or indented
// form with "," at line ends and [] / {} inline when empty; floats through
// pyfmt::repr; non-finite numbers are written as null, never NaN/Infinity.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace daderuvid::json {

using Value = nlohmann::ordered_json;

struct DumpOptions {
  // Absent: one line with ", " and ": ". Present (0 included): one value per line.
  std::optional<int> indent;
  // Escape every non-ASCII character as \uXXXX (surrogate pairs above U+FFFF).
  bool ensure_ascii = true;
};

std::string dumps(const Value& value, const DumpOptions& options = {});

}  // namespace daderuvid::json
