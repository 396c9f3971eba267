/*
 * Notes each request before answering, so one that is refused is recorded too.
 */
#include "tests/support/app/recording_url_opener.h"

#include "app/core/paths.h"

namespace pivotta::testing {

bool RecordingUrlOpener::open_url(const std::string& url) {
  log_.note("open_url", Json::array({url}));
  return opens_;
}

// The path is noted as UTF-8 text.
bool RecordingUrlOpener::open_folder(const std::filesystem::path& folder) {
  log_.note("open_folder", Json::array({path_to_utf8(folder)}));
  return opens_;
}

}  // namespace pivotta::testing
