/*
 * Works out where the settings, logs, icon and program folder lie, and converts paths to and from
 * UTF-8 and Qt text. Paths::from_environment derives every location from its arguments, apart from
 * Qt's home folder as a fallback, while of_this_user feeds it the real environment and documents
 * folder. The order inside it matters: the home folder comes first, then the old place, then the
 * settings folder, since each builds on the one before. The functions below it ask the running
 * system, falling back step by step where an answer is missing.
 */
#include "app/core/paths.h"

#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/core/identity.h"
#include "capture/text_rules.h"
#include "platform/process_info.h"

namespace pivotta {

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool path_is_utf8(const fs::path& path) {
  // Decoding with replacement leaves valid UTF-8 unchanged, so any difference from the input means
  // the name holds invalid bytes.
  const std::string text = path_to_utf8(path);
  return capture::text::decode_replacing(text) == text;
}

std::string path_shown(const fs::path& path) { return capture::text::decode_replacing(path_to_utf8(path)); }

fs::path path_from_qstring(const QString& text) { return fs::path(text.toStdU16String()); }

QString path_to_qstring(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

namespace {

#if defined(_WIN32)
constexpr std::string_view HOME_VARIABLE = "USERPROFILE";
constexpr bool is_separator(char c) { return c == '/' || c == '\\'; }
#else
constexpr std::string_view HOME_VARIABLE = "HOME";
constexpr bool is_separator(char c) { return c == '/'; }
#endif

fs::path home_folder(const Paths::Env& env) {
  // A variable that is set but empty counts as unset, because an empty home would make every
  // folder built on it relative.
  if (const auto home = env(HOME_VARIABLE); home && !home->empty()) return path_from_utf8(*home);
  return path_from_qstring(QDir::homePath());
}

// "~" alone or followed by a separator becomes the home folder; anything else
// (including "~name") stays as written.
fs::path expand_home(std::string_view text, const fs::path& home) {
  if (text.empty() || text.front() != '~') return path_from_utf8(text);
  if (text.size() == 1) return home;
  if (!is_separator(text[1])) return path_from_utf8(text);
  // All leading separators go, since joining an absolute path with `/` would throw the home folder
  // away: "~//data" gives home / "data", and "~/" gives home itself.
  std::string_view rest = text.substr(1);
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  return rest.empty() ? home : home / path_from_utf8(rest);
}

}  // namespace

Paths Paths::from_environment(const Env& env, const fs::path& documents, const fs::path& log_root,
                              SettingsPlace place) {
  Paths p;
  p.home = home_folder(env);
  p.documents = documents.empty() ? p.home / "Documents" : documents;
  // An empty APPDATA counts as unset: it would otherwise name a folder relative to
  // wherever the program happened to be started.
  const auto appdata = env("APPDATA");
  const std::string base = appdata && !appdata->empty() ? *appdata : std::string("~");
  p.old_settings_dir = expand_home(base, p.home) / path_from_utf8(TOOL_FAMILY);
  if (place == SettingsPlace::Xdg) {
    // A relative value is to be ignored: it would name a folder under
    // wherever the program happened to be started.
    const auto config = env("XDG_CONFIG_HOME");
    // Unset becomes an empty path, which is not absolute, so the one test below covers unset,
    // empty and relative values alike.
    const fs::path given = config ? path_from_utf8(*config) : fs::path();
    const fs::path config_home = given.is_absolute() ? given : p.home / ".config";
    p.settings_dir = config_home / path_from_utf8(TOOL_FAMILY);
  } else {
    p.settings_dir = p.old_settings_dir;
  }
  p.prefs_file = p.settings_dir / path_from_utf8(PREFS_FILE_NAME);
  p.units_file = p.settings_dir / path_from_utf8(UNITS_FILE_NAME);
  // Pairs are listed only where the two places differ; otherwise each file would be paired with
  // itself.
  if (p.settings_dir != p.old_settings_dir) {
    p.moved_files = {
        {p.old_settings_dir / path_from_utf8(PREFS_FILE_NAME), p.prefs_file},
        {p.old_settings_dir / path_from_utf8(UNITS_FILE_NAME), p.units_file},
    };
  }
  // These pairs share their targets with moved_files. A copy is made only while the target is
  // missing, so whichever list is handled first wins.
  p.legacy_files = {
      {p.old_settings_dir / path_from_utf8(LEGACY_PREFS_FILE_NAME), p.prefs_file},
      {p.old_settings_dir / path_from_utf8(LEGACY_UNITS_FILE_NAME), p.units_file},
  };
  // A given log root replaces the documents folder and the family folder together; the log
  // folder's own name is still added below it.
  const fs::path log_parent = log_root.empty() ? p.documents / path_from_utf8(TOOL_FAMILY) : log_root;
  p.log_dir = log_parent / path_from_utf8(LOG_FOLDER_NAME);
  p.old_log_dir = p.old_settings_dir / path_from_utf8(LOG_FOLDER_NAME);
  return p;
}

std::optional<std::string> process_env(std::string_view name) {
  // The copy supplies the terminating zero that Qt's calls need and a string_view does not
  // promise.
  const QByteArray key = QByteArray(name.data(), static_cast<qsizetype>(name.size()));
  // Keeps "not set" apart from "set to nothing": the first gives nullopt, the second an empty
  // string.
  if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
  return qEnvironmentVariable(key.constData()).toStdString();
}

fs::path documents_location() {
  const QString where = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return where.isEmpty() ? fs::path() : path_from_qstring(where);
}

Paths Paths::of_this_user() { return from_environment(process_env, documents_location()); }

bool is_frozen() { return true; }

std::optional<fs::path> running_exe() { return platform::executable_path(); }

fs::path app_dir() {
  std::error_code ec;
  if (const auto exe = running_exe()) {
    // Resolves symbolic links, so a program started through a link still finds the folder it
    // really lies in. The error_code form reports a failure without throwing, and the next source
    // is tried.
    fs::path resolved = fs::weakly_canonical(*exe, ec);
    if (!ec) return resolved.parent_path();
  }
  // applicationDirPath needs an application object, so a call made before one exists goes on to
  // the current folder.
  if (QCoreApplication::instance() != nullptr) {
    fs::path reported = path_from_qstring(QCoreApplication::applicationDirPath());
    fs::path resolved = fs::weakly_canonical(reported, ec);
    if (!ec && !resolved.empty()) return resolved;
  }
  fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

fs::path icon_file(const fs::path& dir) {
  return dir / "_internal" / ".assets" / path_from_utf8(ICON_FILE_NAME);
}

// ---------------------------------------------------------------- the folder dialogs' start folder

std::string browse_start_dir(const std::vector<std::string>& candidates, bool windows,
                             const std::optional<std::string>& system_drive, const fs::path& home) {
  for (const std::string& candidate : candidates) {
    const auto first = candidate.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    std::string text = candidate.substr(first, candidate.find_last_not_of(" \t\r\n") - first + 1);
    // Climbs one parent at a time: with only "/data" existing, "/data/shoots/old" fails,
    // "/data/shoots" fails and "/data" is returned. A relative name runs out at an empty parent
    // and the next candidate is tried.
    while (!text.empty()) {
      std::error_code ec;
      const fs::path path = path_from_utf8(text);
      if (fs::is_directory(path, ec)) return text;
      const fs::path parent = path.parent_path();
      if (parent.empty() || parent == path) break;
      text = path_to_utf8(parent);
    }
  }
  if (windows) {
    // The backslash is needed because "C:" alone means the current folder on that drive, not its
    // root.
    const std::string drive = system_drive.value_or("C:") + "\\";
    std::error_code ec;
    return fs::is_directory(path_from_utf8(drive), ec) ? drive : std::string("C:\\");
  }
  return path_to_utf8(home);
}

}  // namespace pivotta
