#pragma once
// "02 01 00 03" -> {2, 1, 0, 3}, so frame tests read like the byte maps.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

std::vector<std::int64_t> hex_cells(std::string_view text);
std::vector<std::uint8_t> hex_bytes(std::string_view text);
// {2, 1, 0, 3} -> "02 01 00 03" (cells are cut to their low 8 bits).
std::string to_hex(const std::vector<std::int64_t>& cells);
std::string to_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
