#pragma once
// Carrying files over at start: the settings file and the unit store that
// earlier versions kept in the old place (where the settings folder has moved,
// as on Linux to the XDG config folder), copied once into the settings folder;
// the settings file and the unit store that the product kept under its former
// name, copied once to the current names; the log
// files that earlier versions kept in the settings folder, moved into the log
// folder (merged with a same-day file that is already there). No stored flag: each
// step finds its own work done. Then the settings and the unit store are loaded.
//
// Every copy and merge goes through a ".tmp" file and a rename, so a copy cut short
// leaves no half file that would block every later attempt.
//
// Runs once, on the GUI thread, from the window's constructor, before anything
// else reads or writes these files. Nothing here reads the time.

#include <string>
#include <vector>

#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/unit_store.h"

namespace pivotta {

// For each file of the old place (Paths::moved_files) that exists as a regular
// file while the settings folder's file of that name does not exist at all:
// makes the settings folder and copies the bytes. Returns the file names copied,
// in order. The old files are never changed; a pair that fails is tried again
// at the next start.
std::vector<std::string> carry_over_old_place(const Paths& paths);

// For each former-name file that exists as a regular file while its current file
// does not exist at all: makes the settings folder and copies the bytes. Returns
// the former file names copied ("gyrelle_prefs.json" ...), in order. A pair that
// fails is skipped silently and tried again at the next start; the former files
// are never changed.
std::vector<std::string> migrate_legacy_files(const Paths& paths);

// Moves the ".txt" files of the old log folder into the log folder (a same-day
// file there gets the old lines first), removes the old folder once it is empty,
// and returns how many files were handled. Nothing when there is no old folder or
// it is the log folder itself. The first failure ends the work: what is left
// waits for the next start.
int move_old_logs(const Paths& paths);

// The notice texts of the two steps, shown in the window's log in this order.
std::string logs_moved_notice(int count);
std::string settings_moved_notice(const Paths& paths);
std::string welcome_notice();

struct UserFiles {
  Prefs prefs;
  UnitStore units;
  // What the window shows once its event loop runs: the settings notice, the
  // log notice, then the welcome.
  std::vector<std::string> notices;
};

// The start-up sequence: carry_over_old_place, migrate_legacy_files,
// move_old_logs, then the settings
// and the unit store loaded (and bound to their files).
UserFiles open_user_files(const Paths& paths);

}  // namespace pivotta
