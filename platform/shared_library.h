#pragma once
// Loading a shared library at run time (dlopen; LoadLibrary on Windows), for
// optional libraries that only one feature needs, so that they stay out of the
// program's start: a library of the system found by its file name, or one of the
// program's own modules (a shared library built with the program that holds one
// feature's code and brings that feature's libraries with it). A library once
// loaded stays loaded for the rest of the process. Any thread; no time is read.

#include <string>
#include <string_view>

namespace platform {

// The library of that file name, searched the system's way; nullptr when it
// cannot be loaded, `error` then saying why.
void* load_shared_library(const std::string& file_name, std::string& error);

// The address of an exported function or object; nullptr when the library has
// no such symbol.
void* shared_library_symbol(void* library, const char* name);

// Sets `into` to the library's function `name`; when there is none, leaves it
// null and, unless `failure` already says something, says so there.
template <class F>
void find_function(void* library, const char* name, F& into, std::string& failure) {
  into = reinterpret_cast<F>(shared_library_symbol(library, name));
  if (into == nullptr && failure.empty()) failure = std::string("it has no function ") + name;
}

// What a module gives: the table of functions that its one exported function
// (`entry`, taking nothing) returns, or why there is none.
template <class Table>
struct ModuleTable {
  const Table* table = nullptr;
  std::string file_name;  // the module's file name
  std::string path;       // with a table: the file it came from
  // Without a table: the loader's reason, naming every file refused and why,
  // or the folders looked in when there was none ("is in none of ...").
  std::string failure;

  // The one form in which every feature says that its module cannot be
  // loaded: "<needs>, through its module <file>, which could not be loaded:
  // <failure>", `needs` saying what needs it ("the picture stream needs ZeroMQ").
  std::string unavailable(std::string_view needs) const {
    return std::string(needs) + ", through its module " + file_name + ", which could not be loaded: " + failure;
  }
};

namespace detail {
// The module `file_name` whose `<entry>_version` function (taking nothing,
// returning a C string) says `version`, as load_module_table() finds it; its
// `<entry>` function through `entry_of`. Empty `path` and the reason in
// `failure` when none fits.
struct FoundModule {
  void* entry_of = nullptr;
  std::string path;
  std::string failure;
};
FoundModule find_module(const std::string& file_name, const char* entry, std::string_view version);
}  // namespace detail

// Loads the module `file_name` and asks its `entry` for its table. A module
// states the version of the build that made it (`<entry>_version`, the
// project's version and a digest of its table's header, both made by the
// build), and one whose version is not `version` is refused before its table is
// asked for: it is closed and the next place is tried. The places, in order:
// the folder of the running program file, then the folders the dynamic loader
// searches for the program's own libraries (on Linux: LD_LIBRARY_PATH, the run
// path written into the program file, the system's folders; the build and the
// installed library's package write the modules' folder into that run path).
// Each folder is tried by full path, because a sanitizer's dlopen would search
// its own run path in place of the program's. A file that cannot be loaded
// (damaged, for another machine) is refused the same way. When none fits, the
// failure names every path refused and why, or, when there was none, the
// folders looked in.
template <class Table>
ModuleTable<Table> load_module_table(const std::string& file_name, const char* entry, std::string_view version) {
  ModuleTable<Table> out;
  out.file_name = file_name;
  detail::FoundModule found = detail::find_module(file_name, entry, version);
  if (found.entry_of == nullptr) {
    out.failure = std::move(found.failure);
    return out;
  }
  const Table* table = reinterpret_cast<const Table* (*)()>(found.entry_of)();
  if (table == nullptr) {
    out.failure = found.path + " gives no table";
  } else {
    out.table = table;
    out.path = std::move(found.path);
  }
  return out;
}

}  // namespace platform
