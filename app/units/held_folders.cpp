#include "app/units/held_folders.h"

#include <algorithm>
#include <system_error>
#include <utility>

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

// `folder` used by `by`, with the identity it has now.
FolderUse noted(const fs::path& folder, const std::string& by) {
  return {folder, by, platform::folder_id(folder)};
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

bool is_use_of(const FolderUse& use, const fs::path& folder, const std::optional<platform::FolderId>& id) {
  if (use.id && id && *use.id == *id) return true;
  return same_folder(use.folder, folder);
}

std::optional<FolderUse> use_of(const std::vector<FolderUse>& uses, const fs::path& folder) {
  const std::optional<platform::FolderId> id = platform::folder_id(folder);
  for (const FolderUse& use : uses) {
    if (is_use_of(use, folder, id)) return use;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- one activity's holds

void FolderHolds::begin(const std::vector<fs::path>& folders, std::vector<fs::path> inside,
                        const std::optional<fs::path>& resumed) {
  end();
  for (const fs::path& folder : folders) {
    if (!folder.empty()) began_.push_back(noted(folder, by_));
  }
  inside_ = std::move(inside);
  if (resumed && !resumed->empty()) session_ = session_uses(*resumed, platform::folder_id(*resumed));
}

void FolderHolds::session(const std::optional<RunFolder>& folder) {
  if (folder && session_.empty()) session_ = session_uses(folder->path(), folder->id());
}

void FolderHolds::end() {
  began_.clear();
  inside_.clear();
  session_.clear();
}

std::vector<FolderUse> FolderHolds::session_uses(const fs::path& folder,
                                                const std::optional<platform::FolderId>& id) const {
  std::vector<FolderUse> out{FolderUse{folder, by_, id}};
  for (const fs::path& name : inside_) out.push_back(noted(folder / name, by_));
  return out;
}

std::vector<FolderUse> FolderHolds::uses(const std::optional<RunFolder>& session) const {
  std::vector<FolderUse> out = began_;
  std::vector<FolderUse> made =
      session_.empty() && session ? session_uses(session->path(), session->id()) : session_;
  // The session by the identity the run noted as it made or opened it, also
  // for a RESUME's noted at its press (a folder the run made again).
  if (session && !made.empty()) made.front().id = session->id();
  for (const FolderUse& use : made) {
    // A RESUME's session is among the folders it began on already: held once,
    // by the identity the run noted when it has noted one.
    const auto again =
        std::find_if(out.begin(), out.end(), [&](const FolderUse& u) { return u.folder == use.folder; });
    if (again == out.end()) {
      out.push_back(use);
    } else if (use.id) {
      again->id = use.id;
    }
  }
  return out;
}

}  // namespace pivotta
