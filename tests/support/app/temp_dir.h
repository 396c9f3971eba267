#pragma once
// A temporary folder for one test: made fresh under the system's temporary folder
// and removed, with everything in it, when the object goes. Settings, unit stores,
// logs and sessions of tests live there, never in the user's real folders. Also
// the environment a test hands to Paths::from_environment, pointing every
// folder into the temporary one. One thread; no time is read.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/paths.h"

namespace pivotta::testing {

class TempDir {
 public:
  TempDir();
  // A folder under `base` instead of the system's temporary folder.
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const;

  // Writes `bytes` to `name` inside the folder (making its folders) and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;
  // The bytes of `name` inside the folder (or of an absolute path); empty when it cannot be read.
  std::string read(const std::filesystem::path& name) const;

  // Paths whose home is <tmp>/home, APPDATA and XDG_CONFIG_HOME <tmp>/appdata and
  // documents <tmp>/docs, so the settings folder is <tmp>/appdata/Kelvane on every
  // platform (the old place too: nothing to carry over) and the logs go to
  // <tmp>/docs/Kelvane/pivotta_logs.
  Paths paths() const;

 private:
  std::filesystem::path path_;
};

// A fixed environment for Paths::from_environment.
Paths::Env fixed_env(std::map<std::string, std::string, std::less<>> variables);

}  // namespace pivotta::testing
