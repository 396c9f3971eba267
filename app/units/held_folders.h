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
// A hold is of a folder, not of its name: each use notes the identity of its
// folder as the hold is made (a run's session as the run noted it on making or
// opening it, RunFolder), so a held folder renamed or moved inside its disk is
// still held under its new name. A folder not made yet when the hold was made, and one asked
// about that is not there, are compared by their paths. A hold covers the
// folders the activity writes, each named: a folder inside a held one is held
// only where the activity writes there too.
//
// GUI thread. The identities are read when a hold is made and when a folder is
// asked about (a run's session's comes from the run); past that, the matching
// reads the disk only for same_folder's path rules. No time is read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/run_folder.h"
#include "platform/folder_id.h"

namespace pivotta {

// A folder in use, the activity that uses it ("the FOCUS STACK run") and the
// folder's identity as the hold was made (none: it was not made then).
struct FolderUse {
  std::filesystem::path folder;
  std::string by;
  std::optional<platform::FolderId> id = std::nullopt;
};

// "<action>: <folder> is in use by <activity> -- nothing was done."
std::string in_use_line(std::string_view action, const std::filesystem::path& folder, std::string_view by);

// Whether `a` and `b` are one folder however they are written (a trailing
// separator, "..", a link); an empty path is no folder.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder a run takes its photos from: the watch folder with the watch
// folder's camera ("watch"), else none (the empty path, which holds nothing).
std::filesystem::path watch_hold(std::string_view engine, const std::string& watch);

// Whether `use` is of `folder`, whose identity is `id` now: one identity when
// both are known (the held folder renamed), or one folder by same_folder (the
// name the activity writes by, a folder not made yet).
bool is_use_of(const FolderUse& use, const std::filesystem::path& folder,
               const std::optional<platform::FolderId>& id);

// The first use among `uses` of `folder`; none when nothing uses it. The
// folder's identity is read now.
std::optional<FolderUse> use_of(const std::vector<FolderUse>& uses, const std::filesystem::path& folder);

// What one activity holds while it goes, in its own name ("the card import"):
// the folders it began on (those its press held, Questions::folders), each
// noted with its identity then, and for a run the session folder it makes or
// opens, by the identity the run noted, with the folders it writes inside it.
class FolderHolds {
 public:
  explicit FolderHolds(std::string by) : by_(std::move(by)) {}

  // The activity begins on `folders` (empty paths hold nothing) and will write
  // `inside` the session folder it makes or opens (names below that folder);
  // a RESUME that names the session it carries on (`resumed`, among `folders`)
  // holds what it writes inside it from now on. What was held before is let go.
  void begin(const std::vector<std::filesystem::path>& folders, std::vector<std::filesystem::path> inside = {},
             const std::optional<std::filesystem::path>& resumed = std::nullopt);
  // The session folder as the run noted it (none: not yet), noted here the
  // first time with the folders inside it, with the identities they have then.
  void session(const std::optional<RunFolder>& folder);
  // The activity has ended: nothing is held.
  void end();

  // What the activity uses now: the folders it began on, and a run's session
  // with the folders inside it as session() noted them, or as they are now for
  // a session not noted yet; the session is held by the identity the run noted
  // (`session`, the run's own; none: not made or opened yet).
  std::vector<FolderUse> uses(const std::optional<RunFolder>& session = std::nullopt) const;

 private:
  // The session `folder` of identity `id`, and the folders inside it with the
  // identities they have now.
  std::vector<FolderUse> session_uses(const std::filesystem::path& folder,
                                      const std::optional<platform::FolderId>& id) const;

  std::string by_;
  std::vector<FolderUse> began_;
  std::vector<std::filesystem::path> inside_;
  std::vector<FolderUse> session_;
};

}  // namespace pivotta
