#include "app/ui/shell/one_copy.h"

#include <fstream>
#include <system_error>

#include <QString>

#include <fmt/format.h>

#include "app/core/identity.h"
#include "app/core/paths.h"

namespace pivotta {

namespace {

std::optional<std::int64_t> holder_of(const QLockFile& file) {
  qint64 pid = 0;
  QString host;
  QString app;
  if (!file.getLockInfo(&pid, &host, &app) || pid <= 0) return std::nullopt;
  return static_cast<std::int64_t>(pid);
}

bool readable_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace

SettingsLock::SettingsLock(const std::filesystem::path& settings_dir)
    : path_(settings_dir / LOCK_FILE_NAME), file_(path_to_qstring(path_)) {
  std::error_code ec;
  // A folder that cannot be made takes no lock file either: the attempt says so.
  std::filesystem::create_directories(settings_dir, ec);
  // Held for the whole run: age never makes it stale, only its process ending.
  file_.setStaleLockTime(0);
  bool held = file_.tryLock(0);
  // A running copy writes its process id as it makes the file, so one without
  // an id was cut short (a power cut at the start). It goes unless a copy still
  // holds it open.
  if (!held && file_.error() == QLockFile::LockFailedError && !holder_of(file_) && file_.removeStaleLockFile()) {
    held = file_.tryLock(0);
  }
  if (held) {
    outcome_ = Outcome::Held;
  } else if (file_.error() == QLockFile::LockFailedError) {
    holder_ = holder_of(file_);
    // A folder by the lock's name, or a file this copy cannot read, names no
    // process and is never taken over: saying another copy runs would send
    // the user after none. (A file that names none yet may be a copy's that
    // is being made this instant.)
    outcome_ = holder_ || readable_file(path_) ? Outcome::Taken : Outcome::Unusable;
  }
}

std::string SettingsLock::refusal() const {
  switch (outcome_) {
    case Outcome::Taken:
      return already_running_text(holder_);
    case Outcome::Unusable:
      return unusable_lock_text(path_);
    case Outcome::Held:
    case Outcome::Unlocked:
      break;
  }
  return {};
}

std::string unusable_lock_text(const std::filesystem::path& lock) {
  return fmt::format("The lock file {0} cannot be used. If no copy of {1} is running, remove it, then start {1} again.",
                     path_to_utf8(lock), TOOL_NAME);
}

std::string already_running_text(std::optional<std::int64_t> holder) {
  const std::string process = holder ? fmt::format(" (process {})", *holder) : "";
  return fmt::format("{0} is already running{1}. Close it, then start {0} again.", TOOL_NAME, process);
}

}  // namespace pivotta
