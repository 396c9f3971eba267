#pragma once
// COLMAP's feature database as far as the id fix-up reads it, made with SQLite's
// C API for the tests and the benchmark, and read back. One thread; no time is read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pivotta::testing {

using ImageIds = std::vector<std::pair<std::int64_t, std::string>>;

// A database at `path` with COLMAP's images table holding these rows.
void write_colmap_db(const std::filesystem::path& path, const ImageIds& rows);
// The images table's (image_id, name) rows of a database, in id order.
ImageIds read_colmap_db(const std::filesystem::path& path);

}  // namespace pivotta::testing
