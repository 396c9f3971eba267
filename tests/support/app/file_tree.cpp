/*
 * Reads a folder into a map from relative name to bytes, which lets two trees be compared, and
 * turns Unix seconds into a file time.
 */
#include "tests/support/app/file_tree.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/core/paths.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

std::map<std::string, std::string> file_contents(const fs::path& root, ContentsOptions options) {
  std::map<std::string, std::string> out;
  const std::string here = path_to_utf8(root);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::error_code ec;
    // With an error code a file that cannot be queried is skipped instead of throwing, as folders
    // are.
    if (!e.is_regular_file(ec)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (options.mask_root) {
      for (std::size_t at = bytes.find(here); at != std::string::npos; at = bytes.find(here, at)) {
        // Masking the root lets files that mention their own folder compare equal between two
        // different roots.
        bytes.replace(at, here.size(), "<root>");
      }
    }
    // The generic form uses forward slashes, so the keys do not depend on the platform.
    const std::u8string name = e.path().lexically_relative(root).generic_u8string();
    out[std::string(name.begin(), name.end())] = std::move(bytes);
  }
  return out;
}

fs::file_time_type file_time(double unix_s) {
  const auto since =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unix_s));
  return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since));
}

}  // namespace pivotta::testing
