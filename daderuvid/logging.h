#pragma once
// The device library's diagnostic log: one process-wide switchboard, off until a
// host program installs a sink. Messages are handed over as functions that build
// their text, so nothing is formatted while the log is off.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace daderuvid {

enum class DaderuvidLogLevel : int { TRACE = 0, DEBUG = 1, INFO = 2, WARNING = 3, ERROR = 4 };

constexpr int severity(DaderuvidLogLevel level) { return static_cast<int>(level); }
const char* level_name(DaderuvidLogLevel level);

using DaderuvidLogSink = std::function<void(DaderuvidLogLevel, const std::string&)>;
using Message = std::function<std::string()>;

class DaderuvidLog {
 public:
  DaderuvidLog() = delete;

  // Installs (or, with an empty function, removes) the sink. Any thread, any time.
  static void set_sink(DaderuvidLogSink sink);
  static std::shared_ptr<const DaderuvidLogSink> sink();
  static void set_minimum_level(DaderuvidLogLevel level);
  static DaderuvidLogLevel minimum_level();

  static bool is_enabled(DaderuvidLogLevel level);
  static void reset();

  static void trace(const Message& message) { emit_message(DaderuvidLogLevel::TRACE, message); }
  static void debug(const Message& message) { emit_message(DaderuvidLogLevel::DEBUG, message); }
  static void info(const Message& message) { emit_message(DaderuvidLogLevel::INFO, message); }
  static void warning(const Message& message) { emit_message(DaderuvidLogLevel::WARNING, message); }
  static void error(const Message& message) { emit_message(DaderuvidLogLevel::ERROR, message); }

 private:
  static void emit_message(DaderuvidLogLevel level, const Message& message) noexcept;
};

}  // namespace daderuvid
