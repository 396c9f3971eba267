#pragma once
// What the application knows about each unit it has met, keyed by the unit's
// Bluetooth address as the scan reports it: the user's own name for it ("alias"),
// the role the user gave it ("use_as"), its learned axis response ("profile") and
// its tilt reference ("tilt_ref"); other fields of an entry are kept untouched.
//
// The store reads whole and is not checked when loaded; an entry is repaired to
// that shape when it is reached through entry(), and a tuning record that no
// tuning can write is set aside by the axis model built from it. References to entries stay valid
// while the store lives (entries are never moved), and the file keeps the order in
// which the addresses were first seen.
//
// GUI thread only (the window and its panels reach entries and save there).
// Saving takes the wall time as an argument.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/errors.h"
#include "app/core/json_file.h"

namespace pivotta {

// One unit's entry as entry() repairs it, read without touching the store.
struct UnitEntry {
  std::string alias{};
  std::string use_as = "auto";
  Json profile = Json::object();
  Json tilt_ref = Json::object();

  friend bool operator==(const UnitEntry&, const UnitEntry&) = default;
};

class UnitStore {
 public:
  UnitStore() = default;
  // The store a file holds: each member of the object is one entry, as it is.
  static UnitStore from_file_value(const Json& file_value);

  // The entry of `mac`, created when missing and repaired in place: a value that
  // is not a table becomes an empty one; a missing or non-text "alias" becomes "";
  // a "use_as" that is not exactly one of the role keys ("auto", "turntable",
  // "pan", "tilt") becomes "auto"; a "profile" or "tilt_ref" that is missing or not
  // a table becomes an empty one. Changes to the returned entry are changes to the
  // store, written at the next save.
  Json& entry(std::string_view mac);

  // The entry of `mac` with the repairs of entry() made on a copy; a unit
  // without one reads as a new entry would. Never adds or changes an entry.
  UnitEntry read(std::string_view mac) const;

  // The stored value under `mac` as it is, without repair; empty when none.
  const Json* find(std::string_view mac) const;
  bool contains(std::string_view mac) const { return find(mac) != nullptr; }
  std::size_t size() const { return order_.size(); }
  // The addresses in first-seen order.
  const std::vector<std::string>& macs() const { return order_; }

  // The whole store as the file holds it.
  Json to_json() const;

  const UserFile& file() const { return file_; }
  UserFile& file() { return file_; }
  // Binds the file, which from now on stands for the values as they are.
  void bind(UserFile file) {
    file_ = std::move(file);
    file_.mark_matched(to_json());
  }
  // Whether something changed since the file was loaded or last saved.
  bool unsaved() const { return file_.differs(to_json()); }
  // Saves to the bound file; the failure is returned (and the old file stays whole).
  [[nodiscard]] std::optional<OsError> save(double wall_seconds);

 private:
  std::map<std::string, Json, std::less<>> entries_;
  std::vector<std::string> order_;
  UserFile file_;
};

// Loads the unit store at `path` (missing or unreadable: empty) and binds it there.
UnitStore load_unit_store(const fs::path& path);

}  // namespace pivotta
