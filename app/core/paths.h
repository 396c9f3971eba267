#pragma once
// Where the program and its files live: the settings folder with the settings
// file, the unit store and the two files of the product's former name; the
// day-by-day log folder and the folder earlier versions kept the logs in; the
// program's own folder and its icon. Nothing here creates a folder.
//
// Paths are std::filesystem::path values; text crosses into and out of them only
// through the UTF-8 helpers below (a std::string path would be read in the
// Windows code page). Pure values and free functions, safe on any thread; no time
// is read.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

namespace pivotta {

namespace fs = std::filesystem;

// UTF-8 text to a path and back, on every platform.
fs::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const fs::path& path);
// The same for Qt's texts.
fs::path path_from_qstring(const QString& text);
QString path_to_qstring(const fs::path& path);
// Whether a path's text is UTF-8 (a name of other bytes, possible on Linux,
// can go into no project file and cannot be handed to Qt), and the text to
// show for one that is not, each invalid byte run as U+FFFD.
bool path_is_utf8(const fs::path& path);
std::string path_shown(const fs::path& path);

inline constexpr std::string_view PREFS_FILE_NAME = "pivotta_prefs.json";
inline constexpr std::string_view UNITS_FILE_NAME = "pivotta_units.json";
inline constexpr std::string_view LEGACY_PREFS_FILE_NAME = "gyrelle_prefs.json";
inline constexpr std::string_view LEGACY_UNITS_FILE_NAME = "gyrelle_units.json";
inline constexpr std::string_view LOG_FOLDER_NAME = "pivotta_logs";
inline constexpr std::string_view ICON_FILE_NAME = "Kelvane_icon.ico";
// Day-by-day log files older than this many days are deleted.
inline constexpr int LOG_KEEP_DAYS = 30;
// When set, replaces the documents folder / "Kelvane" as the parent of the log
// folder. Empty as shipped.
inline constexpr std::string_view LOG_ROOT = "";

// A former-name file and the current file it is carried over to.
struct LegacyFile {
  fs::path former;
  fs::path current;
  bool operator==(const LegacyFile&) const = default;
};

// Where the settings folder lies: the application-data folder (APPDATA, or the
// home folder when unset) as on Windows, or the XDG base directory for
// configuration ($XDG_CONFIG_HOME, else ~/.config) as Linux programs keep it.
enum class SettingsPlace { Appdata, Xdg };
#if defined(_WIN32) || defined(__APPLE__)
inline constexpr SettingsPlace NATIVE_SETTINGS_PLACE = SettingsPlace::Appdata;
#else
inline constexpr SettingsPlace NATIVE_SETTINGS_PLACE = SettingsPlace::Xdg;
#endif

struct Paths {
  // Reads one environment variable as UTF-8 text; empty when it is not set.
  using Env = std::function<std::optional<std::string>(std::string_view)>;

  fs::path home;          // the user's home folder
  fs::path documents;     // the user's documents folder
  fs::path settings_dir;  // (APPDATA or the home folder, or the XDG config folder) / "Kelvane"
  fs::path prefs_file;    // settings_dir / "pivotta_prefs.json"
  fs::path units_file;    // settings_dir / "pivotta_units.json"
  // Where earlier versions kept the settings: APPDATA (or the home folder) /
  // "Kelvane"; the settings folder itself where that has not changed.
  fs::path old_settings_dir;
  // The settings file and the unit store of the old place, carried over to the
  // settings folder; empty where the place has not changed.
  std::vector<LegacyFile> moved_files;
  std::vector<LegacyFile> legacy_files;  // the settings file first, then the unit store
  fs::path log_dir;       // (log root, or documents / "Kelvane") / "pivotta_logs"
  fs::path old_log_dir;   // old_settings_dir / "pivotta_logs"

  // The folders from the environment. The old place is APPDATA's value (unset
  // or empty: "~"), a leading "~" expanded to the home folder, then "Kelvane";
  // the home folder is HOME (USERPROFILE on Windows), else Qt's answer. The
  // settings folder is the old place under SettingsPlace::Appdata; under
  // SettingsPlace::Xdg it is XDG_CONFIG_HOME (unset, empty or relative, which
  // the XDG rules ignore: home / ".config") / "Kelvane". The former-name files
  // and the old logs are looked for in the old place. `documents` is what the
  // desktop reports as the documents folder; empty gives home / "Documents". A
  // non-empty `log_root` replaces documents / "Kelvane".
  static Paths from_environment(const Env& env, const fs::path& documents,
                                const fs::path& log_root = path_from_utf8(LOG_ROOT),
                                SettingsPlace place = NATIVE_SETTINGS_PLACE);

  // The folders of the user running the program: the process environment and the
  // desktop's documents folder.
  static Paths of_this_user();

  bool operator==(const Paths&) const = default;
};

// The process environment as a Paths::Env.
std::optional<std::string> process_env(std::string_view name);

// The documents folder the desktop reports (followed when a sync service moved
// it); empty when it reports none.
fs::path documents_location();

// Whether the program runs as the built executable. A native build always does;
// the answer exists for the exports that write how to start the program again.
bool is_frozen();
// The running executable's full path; empty when the system cannot tell.
std::optional<fs::path> running_exe();
// The program's folder: the resolved parent of running_exe(), else the folder the
// Qt application reports, else the current folder.
fs::path app_dir();
// The icon file under a program folder: `dir` / "_internal" / ".assets" / "Kelvane_icon.ico".
fs::path icon_file(const fs::path& dir);

// ---- the folder dialogs' start folder
// The first candidate (trimmed of blanks) that names an existing folder, else
// its nearest existing parent (a root is its own parent: the candidate is then
// given up); with none: on Windows `system_drive` (default "C:") and a
// backslash when that exists, else "C:\\"; elsewhere `home`.
std::string browse_start_dir(const std::vector<std::string>& candidates, bool windows,
                             const std::optional<std::string>& system_drive, const fs::path& home);

}  // namespace pivotta
