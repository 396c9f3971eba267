#pragma once
// One running copy of the program per settings folder. Each copy keeps the
// settings and the unit store in memory and writes them whole, so a second
// copy on the same folder would undo the first one's saves with its own (a
// finished tuning of many minutes among them), and both would drive the same
// units. The start takes a lock file in the settings folder holding its process
// id; a lock whose process has ended (killed, crashed, cut off by a power cut)
// is taken over. A folder that takes no lock file at all (one that cannot be
// written) is left to the saves, which say so: no copy can write there. A lock
// file that names no process and cannot be taken over (a folder by its name,
// a file that cannot be read) stops the start too, naming the file: only the
// user can tell whether a copy still runs.
//
// GUI thread, at the start; the lock is given back when the object goes.
// Time: none is read (a held lock never goes stale with age).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <QLockFile>

namespace pivotta {

// The lock file's name in the settings folder.
inline constexpr const char* LOCK_FILE_NAME = "pivotta.lock";

class SettingsLock {
 public:
  // Whose the folder is after the attempt.
  enum class Outcome {
    Held,      // this copy holds the lock until the object goes
    Unlocked,  // the folder takes no lock file; the start goes on without one
    Taken,     // another running copy holds it
    Unusable,  // a lock file names no process and cannot be taken over
  };

  // Makes the settings folder when it is missing and takes its lock.
  explicit SettingsLock(const std::filesystem::path& settings_dir);
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // The holder's process id when another copy holds the folder (absent when
  // its lock file names none that can be read).
  std::optional<std::int64_t> holder() const { return holder_; }
  // What a refused start says (already_running_text, unusable_lock_text);
  // empty when the start goes on.
  std::string refusal() const;

 private:
  std::filesystem::path path_;
  QLockFile file_;
  Outcome outcome_ = Outcome::Unlocked;
  std::optional<std::int64_t> holder_;
};

// What a copy refused by another says, on the error stream and in its box.
std::string already_running_text(std::optional<std::int64_t> holder);
// What a copy says of a lock file it cannot use: "The lock file <path> cannot
// be used. If no copy of Pivotta is running, remove it, then start Pivotta
// again."
std::string unusable_lock_text(const std::filesystem::path& lock);

}  // namespace pivotta
