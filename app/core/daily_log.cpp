#include "app/core/daily_log.h"

#include <chrono>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/core/time_text.h"

namespace pivotta {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG_PREFIX = "_log_";
constexpr std::string_view LOG_SUFFIX = ".txt";

// Appends `text` to the file; false when it could not be opened or written.
bool append(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

// The entry's last change in seconds since the epoch; none when it cannot be read.
std::optional<double> changed_at(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(t).time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

}  // namespace

DailyLog::DailyLog(fs::path folder, ClockRef clock, bool simulate)
    : folder_(std::move(folder)), clock_(std::move(clock)), simulate_(simulate) {}

std::string DailyLog::file_name(std::string_view day) {
  return std::string(TOOL_NAME) + std::string(LOG_PREFIX) + std::string(day) + std::string(LOG_SUFFIX);
}

bool DailyLog::is_log_name(std::string_view name) {
  const std::string head = std::string(TOOL_NAME) + std::string(LOG_PREFIX);
  return name.size() >= head.size() + LOG_SUFFIX.size() && name.starts_with(head) && name.ends_with(LOG_SUFFIX);
}

std::string DailyLog::header(double wall_seconds, bool simulate) {
  return "===== " + std::string(TOOL_NAME) + " v" + std::string(VERSION) + " -- " +
         local_time_text(wall_seconds, "%Y-%m-%d %H:%M:%S") + (simulate ? "  [SIMULATED]" : "") + " =====";
}

std::string DailyLog::crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

void DailyLog::write(std::string_view message) noexcept {
  try {
    const double wall = clock_->wall();
    const std::string today = local_time_text(wall, "%Y%m%d");
    if (day_ != today) start_day(today, wall);
    append(path_, crlf("[" + local_time_text(wall, "%H:%M:%S") + "]  " + std::string(message) + "\n"));
  } catch (...) {
    // A day whose folder could not be made, or anything else: this line is
    // missing from the file, the view still shows it.
  }
}

void DailyLog::start_day(const std::string& today, double wall) {
  // A folder that cannot be made leaves the day unstarted, so the next message
  // tries again; the throw drops this message from the file.
  fs::create_directories(folder_);
  day_ = today;
  path_ = folder_ / path_from_utf8(file_name(today));
  std::error_code ec;
  const bool existed = fs::exists(path_, ec);
  // The day counts as started even when its header cannot be written: the
  // header is not tried again that day.
  append(path_, crlf(std::string(existed ? "\n" : "") + header(wall, simulate_) + "\n"));
  prune(wall);
}

void DailyLog::prune(double wall) const {
  const double cutoff = wall - LOG_KEEP_DAYS * 86400.0;
  std::vector<fs::path> old;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (!is_log_name(path_to_utf8(entry.filename()))) continue;
    const std::optional<double> changed = changed_at(entry);
    if (changed && *changed < cutoff) old.push_back(entry);
  }
  for (const fs::path& entry : old) {
    // A file that cannot be deleted (held open elsewhere, no right to it) stays,
    // and the message is still written.
    std::error_code gone;
    fs::remove(entry, gone);
  }
}

}  // namespace pivotta
