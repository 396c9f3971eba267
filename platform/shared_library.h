#pragma once
// Loading a shared library at run time (dlopen; LoadLibrary on Windows), for
// optional libraries that only one feature needs, so that they stay out of the
// program's start: a library of the system found by its file name, or one of the
// program's own modules (a shared library built with the program that holds one
// feature's code and brings that feature's libraries with it). A library once
// loaded stays loaded for the rest of the process. Any thread; no time is read.

#include <string>

namespace platform {

// The library of that file name, searched the system's way; nullptr when it
// cannot be loaded, `error` then saying why.
void* load_shared_library(const std::string& file_name, std::string& error);

// One of the program's own modules, by its file name ("libdaderuvid_zmq.so").
// It is looked for in the folder of the running program file first, then in the
// folders the dynamic loader searches for the program's own libraries (on Linux:
// LD_LIBRARY_PATH, the run path written into the program file, the system's
// folders; the build and the installed library's package write the modules'
// folder into that run path). Each folder is tried by full path, because a
// sanitizer's dlopen would search its own run path in place of the program's.
// The first file found is the one loaded: nullptr when there is none or it
// cannot be loaded, `error` then saying why.
void* load_module(const std::string& file_name, std::string& error);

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
  std::string failure;  // empty when there is a table
};

// Loads the module `file_name` (load_module) and asks its `entry` for its table,
// which must start with the int `version` its user was built with: a module of
// another build is refused, not called.
template <class Table>
ModuleTable<Table> load_module_table(const std::string& file_name, const char* entry, int version) {
  ModuleTable<Table> out;
  void* module = load_module(file_name, out.failure);
  if (module == nullptr) return out;
  const auto table_of = reinterpret_cast<const Table* (*)()>(shared_library_symbol(module, entry));
  const Table* table = table_of != nullptr ? table_of() : nullptr;
  if (table == nullptr || table->version != version) {
    out.failure = file_name + " is not the module of this build";
  } else {
    out.table = table;
  }
  return out;
}

}  // namespace platform
