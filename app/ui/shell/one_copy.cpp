#include "app/ui/shell/one_copy.h"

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

}  // namespace

SettingsLock::SettingsLock(const std::filesystem::path& settings_dir)
    : file_(path_to_qstring(settings_dir / LOCK_FILE_NAME)) {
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
    outcome_ = Outcome::Taken;
    holder_ = holder_of(file_);
  }
}

std::string already_running_text(std::optional<std::int64_t> holder) {
  const std::string process = holder ? fmt::format(" (process {})", *holder) : "";
  return fmt::format("{0} is already running{1}. Close it, then start {0} again.", TOOL_NAME, process);
}

}  // namespace pivotta
