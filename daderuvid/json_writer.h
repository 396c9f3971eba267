#pragma once
// Our own JSON writer over ordered values. It renders exactly as the product's
// files and texts were defined: compact form with ", " and ": ", or indented
// form with "," at line ends and [] / {} inline when empty; floats through
// pyfmt::repr; non-finite numbers are written as null (files never hold
// NaN/Infinity) unless allow_nan asks for the bare words.
// Text that is not valid UTF-8 is written with U+FFFD in place of each maximal
// ill-formed sequence, so the output is always valid JSON. Binary values have
// no JSON text and are an ArgumentError.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace daderuvid::json {

using Value = nlohmann::ordered_json;

struct DumpOptions {
  // Absent: one line with ", " and ": ". Present (0 and negative included): one
  // value per line, indented by this many spaces per level, "," at line ends.
  std::optional<int> indent = std::nullopt;
  // Escape every non-ASCII character as \uXXXX (surrogate pairs above U+FFFF).
  bool ensure_ascii = true;
  // Write non-finite numbers as NaN, Infinity and -Infinity instead of null:
  // for texts shown to people (a record's to_json), never for files.
  bool allow_nan = false;
};

std::string dumps(const Value& value, const DumpOptions& options = {});

}  // namespace daderuvid::json
