/*
 * Starts from a copy of the test process's environment, which itself stays unchanged; six names
 * are removed, then HOME is set and any inherited LSAN_OPTIONS is replaced by the suppression file
 * in the probe's folder.
 */
#include "tests/support/app/program_env.h"

#include <QString>

#include "app/core/paths.h"
#include "tests/support/source_paths.h"

namespace pivotta::testing {

QProcessEnvironment program_user(const std::filesystem::path& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM", "DISPLAY",
                           "WAYLAND_DISPLAY"}) {
    env.remove(name);
  }
  env.insert("HOME", path_to_qstring(home));
  env.insert("LSAN_OPTIONS", QString::fromStdString("suppressions=" + probe_dir() + "/lsan.supp"));
  return env;
}

}  // namespace pivotta::testing
