/*
 * Keeps one sink and one minimum level for the whole process and passes a message on only when a
 * sink is set and the level is high enough. The level methods in the header all go through
 * emit_message, which checks both before it builds any text.
 */
#include "daderuvid/logging.h"

#include "daderuvid/shared_cell.h"

namespace daderuvid {
namespace {

// Built on first use, so logging also works during static initialization of other source files.
SharedCell<DaderuvidLogSink>& sink_cell() {
  static SharedCell<DaderuvidLogSink> cell;
  return cell;
}

std::atomic<int>& level_cell() {
  static std::atomic<int> cell{severity(DaderuvidLogLevel::INFO)};
  return cell;
}

}  // namespace

const char* level_name(DaderuvidLogLevel level) {
  switch (level) {
    case DaderuvidLogLevel::TRACE: return "TRACE";
    case DaderuvidLogLevel::DEBUG: return "DEBUG";
    case DaderuvidLogLevel::INFO: return "INFO";
    case DaderuvidLogLevel::WARNING: return "WARNING";
    case DaderuvidLogLevel::ERROR: return "ERROR";
  }
  return "?";
}

void DaderuvidLog::set_sink(DaderuvidLogSink sink) {
  // An empty function is stored as null, so a non-null sink can be called without a further check.
  if (sink) {
    sink_cell().store(std::make_shared<const DaderuvidLogSink>(std::move(sink)));
  } else {
    sink_cell().store(nullptr);
  }
}

std::shared_ptr<const DaderuvidLogSink> DaderuvidLog::sink() { return sink_cell().load(); }

void DaderuvidLog::set_minimum_level(DaderuvidLogLevel level) { level_cell().store(severity(level)); }

DaderuvidLogLevel DaderuvidLog::minimum_level() {
  return static_cast<DaderuvidLogLevel>(level_cell().load());
}

bool DaderuvidLog::is_enabled(DaderuvidLogLevel level) {
  return sink_cell().load() != nullptr && severity(level) >= level_cell().load();
}

void DaderuvidLog::reset() {
  sink_cell().store(nullptr);
  level_cell().store(severity(DaderuvidLogLevel::INFO));
}

void DaderuvidLog::emit_message(DaderuvidLogLevel level, const Message& message) noexcept {
  // One read of the sink: a replacement racing this call delivers to the old one.
  auto local = sink_cell().load();
  if (!local) return;
  if (severity(level) < level_cell().load()) return;
  // Covers building the text as well as delivering it, because either may throw and this function
  // is noexcept.
  try {
    std::string text = message();
    (*local)(level, text);
  } catch (...) {
    // The log never fails its caller; it is used from inside error handlers.
  }
}

}  // namespace daderuvid
