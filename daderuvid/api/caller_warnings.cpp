/*
 * Hands each warning to the one sink the process shares, or to standard error while none is
 * installed. Replacing and reading the sink take the same mutex, but the sink runs after the lock
 * is released, on a shared_ptr copy that keeps it alive if another thread replaces it meanwhile.
 */
#include "daderuvid/api/caller_warnings.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace daderuvid {

namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Read or assign the slot only while holding sink_mutex(); null selects standard error.
std::shared_ptr<const CallerWarningSink>& sink_slot() {
  static std::shared_ptr<const CallerWarningSink> sink;
  return sink;
}

void to_stderr(const CallerWarning& warning) {
  const std::string line = warning.line_text() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string_view warning_category_name(WarningCategory category) {
  switch (category) {
    case WarningCategory::DEPRECATION: return "DeprecationWarning";
    case WarningCategory::USER: return "UserWarning";
  }
  return "UserWarning";
}

std::string CallerWarning::line_text() const {
  return file + ":" + std::to_string(line) + ": " + std::string(warning_category_name(category)) + ": " + text;
}

void set_caller_warning_sink(CallerWarningSink sink) {
  // An empty function is stored as null; wrapped, it would throw when called and the warning would
  // be lost.
  auto next = sink ? std::make_shared<const CallerWarningSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(sink_mutex());
  sink_slot() = std::move(next);
}

void warn_caller(WarningCategory category, std::string text, const std::source_location& caller) {
  std::shared_ptr<const CallerWarningSink> sink;
  {
    // The lock ends with this block, so a sink may itself warn or replace the sink without
    // deadlock.
    std::lock_guard lock(sink_mutex());
    sink = sink_slot();
  }
  CallerWarning warning{.category = category,
                        .text = std::move(text),
                        .file = caller.file_name(),
                        .line = static_cast<std::uint32_t>(caller.line())};
  try {
    if (sink) {
      (*sink)(warning);
    } else {
      to_stderr(warning);
    }
  } catch (...) {
    // A warning never fails the call that gives it.
  }
}

}  // namespace daderuvid
