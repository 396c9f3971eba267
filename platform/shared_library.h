#pragma once
// Loading a shared library at run time (dlopen; LoadLibrary on Windows), for
// optional libraries that only one feature needs, so that they stay out of the
// program's start: a library of the system found by its file name, or one of the
// program's own modules (a shared library built with the program that holds one
// feature's code and brings that feature's libraries with it). A library once
// loaded stays loaded for the rest of the process. Any thread; no time is read.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
  // or the folders looked in when there was none ("is in none of ..."), then
  // the relative folders it left out.
  std::string failure;

  // The one form in which every feature says that its module cannot be
  // loaded: "<needs>, through its module <file>, which could not be loaded:
  // <failure>", `needs` saying what needs it ("the picture stream needs ZeroMQ").
  std::string unavailable(std::string_view needs) const {
    return std::string(needs) + ", through its module " + file_name + ", which could not be loaded: " + failure;
  }
};

namespace detail {
// Where a module is looked for: the folders, in order, each once, and the
// folders the system's lists name relative to the current folder, which are
// left out (such a folder is wherever the program happens to be started, and a
// file found there runs its code before its version can be read).
struct ModuleSearch {
  std::vector<std::string> folders;
  std::vector<std::string> left_out;
};
// The places load_module_table() names, for this process.
ModuleSearch module_search();

// What is at `path`: a regular file, a symbolic link whose target is not there,
// or neither (nothing, a folder ...); `error` set when the system cannot tell (a
// folder on the way that the user may not search). std::filesystem's answer in
// entry_at(), and a test's own where it stands for a refusal of the system's.
enum class Entry { NONE, FILE, LINK_TO_NOTHING };
using LooksAt = Entry (*)(const std::filesystem::path& path, std::error_code& error);
Entry entry_at(const std::filesystem::path& path, std::error_code& error);

// A module's file, opened once for both its check and its load (never
// blocking, never as the process's terminal), so that the file the system's
// loader maps is the file that was checked, whatever is renamed over its path
// in between: the system's loader is given that open file (on glibc by its
// name under /proc/self/fd). Every sentence names the file's path, never the
// open file. Where a file cannot be given so (Windows, another C library), the
// file is loaded by its path, unchecked, as the system's loader opens it.
class ModuleFile {
 public:
  // Opens the file at `path` and checks it (see load_module_table()).
  explicit ModuleFile(std::filesystem::path path);
  // Closes the file, unless a module loaded from it may still be loaded: the
  // name it was given by would then name another file opened later, which the
  // system's loader would take for that module.
  ~ModuleFile();
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  // Empty when the file may be given to the system's loader; else why not.
  const std::string& refusal() const { return refusal_; }
  // The module loaded from the file that was checked; nullptr and why (the
  // refusal, or the system's words after "<path>: ") when there is none.
  void* load(std::string& error);
  // Closes a module that load() gave.
  void close(void* module);

 private:
  std::filesystem::path path_;
  std::string refusal_;
  int fd_ = -1;
  bool keep_open_ = false;
};

// The table the entry function at `entry_of` gives, asked through its own type.
using AskTable = const void* (*)(void* entry_of);

// The module `file_name` in the places of `search` whose `<entry>_version`
// function (taking nothing, returning a C string) says `version` and whose
// `<entry>` function gives a table (asked through `ask`), as load_module_table()
// finds it: its table and path, or a null table and the reason in `failure`.
struct FoundModule {
  const void* table = nullptr;
  std::string path;
  std::string failure;
};
FoundModule find_module(const ModuleSearch& search, const std::string& file_name, const char* entry,
                        std::string_view version, AskTable ask, LooksAt looks = entry_at);
}  // namespace detail

// Loads the module `file_name` and asks its `entry` for its table. A module
// states the version of the build that made it (`<entry>_version`, the
// version of what it belongs to and a digest of its table's header and every
// project header that header includes, both made by the build), and one whose
// version is not `version` is refused before its table is asked for: it is
// closed and the next place is tried. The places, in order: the folder of the
// running program file, then the folders the dynamic loader searches for the
// program's own libraries (on Linux: LD_LIBRARY_PATH, the run path written
// into the program file, the system's folders; the build and the installed
// library's package write the modules' folder into that run path), then, when
// this code is in a shared library of its own, that library's folder and its
// run path, however it was opened. The run paths are read from the loaded
// files themselves ("$ORIGIN" filled in), each folder tried as written and
// then in its lexically normal form: the system's loader resolves
// "<prefix>/lib/pkgconfig/../..//lib" only while lib/pkgconfig is there, and
// forgets a run path none of whose folders is there. A folder named relative
// to the current folder (an empty element of LD_LIBRARY_PATH, a relative run
// path) is left out. Each folder is tried by full path, because a sanitizer's
// dlopen would search its own run path in place of the program's. Refused the
// same way, the search going on: a folder that cannot be searched ("<folder>
// cannot be searched: <the system's reason>"); a symbolic link of the module's
// name whose target is not there ("<path> is a link to nothing"); once the
// file is open (ModuleFile) and before it is loaded, anything but a regular
// file ("<path> is not a regular file"), a file for another machine ("<path>
// is for another machine (AArch64; this one is x86-64)", a machine without a
// name as "machine <its number>") and one shorter than the end of its last
// loadable segment ("<path> is cut short": the system's loader would map the
// missing part, and the first touch of it would kill the process), or that
// cannot be read ("<path> cannot be read: <the system's reason>"); a file that
// cannot be loaded (damaged, of another word size: the system's words after
// "<path>: "; without /proc, "<path> cannot be loaded from the file checked:
// /proc/self/fd: <the system's reason>"); a module without its functions, and
// one whose entry gives no table ("<path> gives no table"), which is closed.
// When none fits, the failure names every path refused and why, or, when there
// was none, the folders looked in, each that is not there followed by " (not
// there)"; and then the relative folders left out.
template <class Table>
ModuleTable<Table> load_module_table(const std::string& file_name, const char* entry, std::string_view version) {
  const detail::AskTable ask = [](void* entry_of) -> const void* {
    return reinterpret_cast<const Table* (*)()>(entry_of)();
  };
  detail::FoundModule found = detail::find_module(detail::module_search(), file_name, entry, version, ask);
  ModuleTable<Table> out;
  out.file_name = file_name;
  out.table = static_cast<const Table*>(found.table);
  if (out.table != nullptr) {
    out.path = std::move(found.path);
  } else {
    out.failure = std::move(found.failure);
  }
  return out;
}

}  // namespace platform
