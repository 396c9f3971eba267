#pragma once
// The settings: every choice the user made in the window and its tabs, one key per
// setting, each keeping the kind of its default (true/false, a whole number, a
// real number, a text or a list). The defaults come in five groups in a fixed
// order, which is also the order of the settings file: the general keys, the
// card-import keys, then the PANORAMA, MOTION and FOCUS STACK keys, each of the
// last three also available as a group of its own.
//
// Loading is forgiving: a value of the wrong kind, a number that does not
// convert, NaN or an infinity keeps that key's default; the three speeds are
// held to 0.01..1.0; keys the defaults do not know are dropped.
//
// The settings live on the GUI thread (the window and the panels read and change
// them there, and save them there); the defaults are immutable and safe on any
// thread. Saving takes the wall time as an argument.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/errors.h"
#include "app/core/json_file.h"

namespace pivotta {

// The defaults, in order.
const Json& pref_defaults();
// The three tab groups: the "pano_" keys, the "motion_" keys, the "stack_" keys.
const Json& pano_prefs();
const Json& motion_prefs();
const Json& stack_prefs();

// The speeds that are held to 0.01..1.0 when loaded.
inline constexpr double SPEED_MIN = 0.01;
inline constexpr double SPEED_MAX = 1.0;

class Prefs {
 public:
  // The defaults, bound to no file.
  Prefs();
  // The defaults overlaid by what a settings file holds (see the top of this file).
  static Prefs from_file_value(const Json& file_value);

  bool has(std::string_view key) const;
  // The value as stored; KeyError when there is no such key.
  const Json& value(std::string_view key) const;
  // Typed reads. KeyError for an unknown key, ValueError when the key holds
  // another kind (real() reads whole numbers too).
  bool boolean(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  double real(std::string_view key) const;
  std::string text(std::string_view key) const;
  const Json& list(std::string_view key) const;

  // Stores `v` in the kind of the key's default: a whole number for an integer
  // key (a real is cut toward zero), a real for a real key; a truth value, a text
  // or a list only where the default is one. ValueError when `v` does not fit
  // (the setting keeps its value). A key the defaults do not have is added at
  // the end as given.
  void set(std::string_view key, Json v);

  // Every setting, in the defaults' order, then any keys added since.
  const Json& json() const { return values_; }

  // The file the settings came from and are saved to.
  const UserFile& file() const { return file_; }
  UserFile& file() { return file_; }
  // Binds the file, which from now on stands for the values as they are.
  void bind(UserFile file) {
    file_ = std::move(file);
    file_.mark_matched(values_);
  }
  // Whether something changed since the file was loaded or last saved.
  bool unsaved() const { return file_.differs(values_); }
  // Saves to the bound file; the failure is returned (and the old file stays whole).
  [[nodiscard]] std::optional<OsError> save(double wall_seconds);

 private:
  Json values_;
  UserFile file_;
};

// Loads the settings file at `path` (missing or unreadable: the defaults) and
// binds the result to it.
Prefs load_prefs(const fs::path& path);

}  // namespace pivotta
