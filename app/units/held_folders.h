// The folders an activity writes into or takes its photos from, as a press
// holds them. A folder is a resource like a unit: a run writes its session
// folder and takes its photos from the watch folder, a RESUME writes the
// session it carries on, a card import rewrites its session's logs and record
// and copies photos in, an export writes projects into its session and
// sidecars and masks beside the photos. Two of them on one folder lose rows,
// take another's file as a photo or replace what the other just wrote, so
// whatever is about to begin asks first whether a folder it holds is in use
// (AskGuard's Questions, which the window answers from its list of activities).
//
// Pure; GUI thread in use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta {

// A folder in use and the activity that uses it ("the FOCUS STACK run").
struct FolderUse {
  std::filesystem::path folder;
  std::string by;
};

// "<action>: <folder> is in use by <activity> -- nothing was done."
std::string in_use_line(std::string_view action, const std::filesystem::path& folder, std::string_view by);

// Whether `a` and `b` are one folder however they are written (a trailing
// separator, "..", a link); an empty path is no folder.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder a run takes its photos from: the watch folder with the watch
// folder's camera ("watch"), else none (the empty path, which holds nothing).
std::filesystem::path watch_hold(std::string_view engine, const std::string& watch);

// The first use among `uses` of `folder`; none when nothing uses it.
std::optional<FolderUse> use_of(const std::vector<FolderUse>& uses, const std::filesystem::path& folder);

// What a run uses while it goes, as `by`: the folders it was started on (the
// session a RESUME carries on, the watch folder its photos arrive in; empty
// ones left out) and the session folder it made, once it has made it.
std::vector<FolderUse> run_uses(std::string_view by, const std::vector<std::filesystem::path>& held,
                                const std::optional<std::filesystem::path>& made);

}  // namespace pivotta
