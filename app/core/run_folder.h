// RunFolder: the session folder a run writes into, known by what it is (the
// device it lives on and its number there) and not by its name alone. A run
// notes it once it has made or opened the folder and checks it before every
// photo it fires or collects and before every sidecar, row and record it
// writes. A folder the user renamed, moved or removed meanwhile (its path now
// names nothing, or another folder: a copy, or one a camera's server made
// again) ends the run with an Abort that says so, and nothing is written under
// the old name: no record or log made anew there, no row into a log file that was
// removed while the run kept it open, no photo saved there by the camera's
// server.
//
// A value the run's own thread keeps; each check asks the file system once and
// reads no time.
#pragma once

#include <filesystem>
#include <string>

#include "app/core/abort.h"
#include "platform/folder_id.h"

namespace pivotta {

// "<folder> was moved, renamed or removed while the run wrote into it --
// stopped; what was written before went with it": a tab's end line puts it
// after "<run> ended: " and closes the sentence.
std::string folder_lost_text(const std::filesystem::path& folder);

class RunFolder {
 public:
  // Notes the folder `path` names now; OsError when it names none.
  explicit RunFolder(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  // The folder's identity as it was noted.
  const platform::FolderId& id() const { return id_; }
  // Whether the path still names the folder noted.
  bool here() const;
  // An Abort with folder_lost_text when it does not.
  void check() const;
  // The Abort check() raises, for a run that ends with it another way.
  Abort lost() const;

 private:
  std::filesystem::path path_;
  platform::FolderId id_;
};

}  // namespace pivotta
