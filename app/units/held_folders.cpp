#include "app/units/held_folders.h"

#include <system_error>

#include "app/core/paths.h"

namespace pivotta {

namespace fs = std::filesystem;

namespace {

// The folder as the system resolves it, for comparing one not made yet.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(p, ec);
  if (ec) out = fs::absolute(p, ec).lexically_normal();
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

}  // namespace

std::string in_use_line(std::string_view action, const fs::path& folder, std::string_view by) {
  return std::string(action) + ": " + path_to_utf8(folder) + " is in use by " + std::string(by) +
         " -- nothing was done.";
}

bool same_folder(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return resolved(a) == resolved(b);
}

fs::path watch_hold(std::string_view engine, const std::string& watch) {
  return engine == "watch" ? path_from_utf8(watch) : fs::path();
}

std::optional<FolderUse> use_of(const std::vector<FolderUse>& uses, const fs::path& folder) {
  for (const FolderUse& use : uses) {
    if (same_folder(use.folder, folder)) return use;
  }
  return std::nullopt;
}

std::vector<FolderUse> run_uses(std::string_view by, const std::vector<fs::path>& held,
                                const std::optional<fs::path>& made) {
  std::vector<FolderUse> out;
  for (const fs::path& folder : held) {
    if (!folder.empty()) out.push_back({folder, std::string(by)});
  }
  if (made && !made->empty()) out.push_back({*made, std::string(by)});
  return out;
}

}  // namespace pivotta
