#pragma once
// A UrlOpener for tests: records every address and folder it is asked to open
// (method "open_url" [url] or "open_folder" [path]) and opens nothing; answers
// `opens` (true unless the test says the desktop refused). Thread-safe.

#include <atomic>
#include <filesystem>
#include <string>

#include "app/core/services.h"
#include "tests/support/app/call_log.h"

namespace pivotta::testing {

class RecordingUrlOpener final : public UrlOpener {
 public:
  const CallLog& log() const { return log_; }
  void set_opens(bool opens) { opens_ = opens; }

  bool open_url(const std::string& url) override;
  bool open_folder(const std::filesystem::path& folder) override;

 private:
  CallLog log_;
  std::atomic<bool> opens_{true};
};

}  // namespace pivotta::testing
