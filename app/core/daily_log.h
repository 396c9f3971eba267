#pragma once
// The day-by-day log file: every message the window logs is also appended to one
// UTF-8 file per local calendar day ("Pivotta_log_20261217.txt"), so the record of
// a whole working day can be passed on without copying the view. Each run writes
// a header the first time it logs on a day (after an empty line when the day's
// file already exists), and then prunes the log files of this tool whose last
// change is more than 30 days old. Every line break becomes CR LF. The file is
// opened for appending and closed again for every message: it is complete on
// disk after each one, and nothing is ever rewritten.
//
// Nothing here raises: a folder that cannot be made, a file that cannot be
// written or an old file that cannot be deleted costs at most the lines that
// could not be written; the view keeps showing everything.
//
// GUI thread only (the window's log is its one writer). Time: the Clock's wall
// time, read once per message, shown as local time with C-locale digits.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/clock.h"

namespace pivotta {

class DailyLog {
 public:
  // Writes into `folder` (made when the first message comes); `simulate` marks
  // the header "[SIMULATED]".
  DailyLog(std::filesystem::path folder, ClockRef clock, bool simulate);

  // Appends "[HH:MM:SS]  " + `message` to today's file, starting the day first
  // when it is a new one for this run.
  void write(std::string_view message) noexcept;

  // The local date (YYYYMMDD) this run last started a day for, and that day's
  // file; none before the first message.
  const std::optional<std::string>& day() const { return day_; }
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& folder() const { return folder_; }

  // "Pivotta_log_" + `day` + ".txt".
  static std::string file_name(std::string_view day);
  // Whether a name is one of this tool's log files ("Pivotta_log_*.txt").
  static bool is_log_name(std::string_view name);
  // "===== Pivotta v1.2.0 -- 2026-12-17 09:30:05 =====", with "  [SIMULATED]"
  // before the closing marks when `simulate`.
  static std::string header(double wall_seconds, bool simulate);
  // `text` with every line break (LF, CR LF or a lone CR) as CR LF.
  static std::string crlf(std::string_view text);

 private:
  void start_day(const std::string& today, double wall);
  void prune(double wall) const;

  const std::filesystem::path folder_;
  const ClockRef clock_;
  const bool simulate_;
  std::optional<std::string> day_;
  std::filesystem::path path_;
};

}  // namespace pivotta
