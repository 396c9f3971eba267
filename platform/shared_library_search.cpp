// Where load_module_table() looks for a module (detail::module_search): the
// program's folder, the folders the system's loader searches for the program's
// libraries, and those of the shared library that holds this code, with the
// run paths of both as their files write them.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process_info.h"
#include "platform/shared_library.h"

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace platform::detail {

namespace {

namespace fs = std::filesystem;

#if defined(__GLIBC__)
// The folders the dynamic loader searches for the libraries of the object
// `handle` stands for, in its order; empty where it cannot tell. A run path
// none of whose folders was there when the loader last searched it is missing
// from this list.
std::vector<std::string> library_folders_of(void* handle) {
  std::vector<std::string> folders;
  Dl_serinfo size{};
  if (handle == nullptr || dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  // The loader writes the list and the texts it points at into one block of the
  // size it asked for, aligned for the list.
  auto block = std::make_unique<std::max_align_t[]>(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(block.get());
  *info = size;
  if (dlinfo(handle, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

// A folder without its trailing slashes, as the system's loader lists it.
std::string without_trailing_slashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The run path a loaded object's file writes, as the system's loader reads it:
// the folders of its RUNPATH, or of its RPATH when it has none (searched then
// before LD_LIBRARY_PATH), each once, without trailing slashes.
struct RunPath {
  std::vector<std::string> folders;
  bool before_library_path = false;
};

// A loaded object found by its dynamic section: its load bias and the span of
// addresses its file's segments ask for.
struct LoadedObject {
  const ElfW(Dyn)* dynamic = nullptr;
  bool found = false;
  ElfW(Addr) bias = 0, low = 0, high = 0;
};

int find_loaded_object(dl_phdr_info* info, std::size_t, void* data) {
  auto* object = static_cast<LoadedObject*>(data);
  const ElfW(Dyn)* dynamic = nullptr;
  ElfW(Addr) low = ~ElfW(Addr){0}, high = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + segment.p_vaddr);
    if (segment.p_type == PT_LOAD) {
      low = std::min(low, segment.p_vaddr);
      high = std::max(high, segment.p_vaddr + segment.p_memsz);
    }
  }
  if (dynamic == nullptr || dynamic != object->dynamic || low >= high) return 0;
  object->found = true;
  object->bias = info->dlpi_addr;
  object->low = low;
  object->high = high;
  return 1;
}

// `folder` with the loader's $ORIGIN filled in; empty when it cannot be.
std::string with_origin(std::string folder, const std::string& origin) {
  for (std::size_t at = folder.find('$'); at != std::string::npos; at = folder.find('$', at)) {
    std::size_t length = 0;
    if (folder.compare(at, 9, "${ORIGIN}") == 0) {
      length = 9;
    } else if (folder.compare(at, 7, "$ORIGIN") == 0 &&
               (at + 7 == folder.size() || !(std::isalnum(static_cast<unsigned char>(folder[at + 7])) ||
                                              folder[at + 7] == '_'))) {
      length = 7;
    }
    if (length == 0 || origin.empty()) return {};
    folder.replace(at, length, origin);
    at += origin.size();
  }
  return folder;
}

// The run path of the object `map` stands for, read from its dynamic section
// as loaded, "$ORIGIN" and "${ORIGIN}" standing for `origin`. Folders with
// another of the loader's placeholders are left to the loader's own list,
// which has them filled in; so are those with $ORIGIN when `origin` is empty.
RunPath run_path_of(const link_map* map, const std::string& origin) {
  RunPath run_path;
  if (map == nullptr || map->l_ld == nullptr) return run_path;
  LoadedObject object;
  object.dynamic = map->l_ld;
  dl_iterate_phdr(find_loaded_object, &object);
  if (!object.found) return run_path;
  ElfW(Addr) strings = 0;
  ElfW(Xword) strings_size = 0;
  std::optional<ElfW(Xword)> runpath, rpath;
  for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) strings = entry->d_un.d_ptr;
    if (entry->d_tag == DT_STRSZ) strings_size = entry->d_un.d_val;
    if (entry->d_tag == DT_RUNPATH) runpath = entry->d_un.d_val;
    if (entry->d_tag == DT_RPATH) rpath = entry->d_un.d_val;
  }
  const std::optional<ElfW(Xword)> offset = runpath ? runpath : rpath;
  if (!offset || *offset >= strings_size) return run_path;
  // The loader moves the string table's address by the object's load bias in
  // place where the dynamic section is writable, and leaves it as the file
  // gives it where not: an address inside the object as loaded is moved.
  const auto inside = [&](ElfW(Addr) address) {
    return address >= object.bias + object.low && address < object.bias + object.high;
  };
  if (!inside(strings)) strings += object.bias;
  if (!inside(strings) || !inside(strings + strings_size - 1)) return run_path;
  const char* text = reinterpret_cast<const char*>(strings) + *offset;
  const std::string_view written(text, ::strnlen(text, strings_size - *offset));
  run_path.before_library_path = !runpath;
  std::size_t from = 0;
  while (from <= written.size()) {
    const std::size_t end = std::min(written.find(':', from), written.size());
    std::string folder = with_origin(std::string(written.substr(from, end - from)), origin);
    from = end + 1;
    if (folder.empty() || folder.find('$') != std::string::npos) continue;
    folder = without_trailing_slashes(std::move(folder));
    if (std::find(run_path.folders.begin(), run_path.folders.end(), folder) == run_path.folders.end()) {
      run_path.folders.push_back(std::move(folder));
    }
  }
  return run_path;
}

// How many folders the loader's lists have from LD_LIBRARY_PATH: its elements
// (split at ':' and ';'), each once; none in a program started with raised
// privileges, for which the loader ignores it.
std::size_t library_path_count() {
  const char* value = std::getenv("LD_LIBRARY_PATH");
  if (value == nullptr || *value == '\0' || getauxval(AT_SECURE) != 0) return 0;
  std::vector<std::string> elements;
  const std::string_view text(value);
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(":;", from), text.size());
    std::string element = without_trailing_slashes(std::string(text.substr(from, end - from)));
    from = end + 1;
    if (std::find(elements.begin(), elements.end(), element) == elements.end()) elements.push_back(std::move(element));
  }
  return elements.size();
}

// The loader's list `listed` for an object, with that object's run path `read`
// as its file writes it in the run path's place, each folder followed by its
// lexically normal form: the loader names a folder as written, so that one
// under a folder that is gone ("<prefix>/lib/pkgconfig/../../lib") is not
// found, and drops a run path none of whose folders is there. Where the
// loader still lists the run path, in its place; where not, before the
// folders of LD_LIBRARY_PATH (an RPATH) or after them (a RUNPATH).
std::vector<std::string> with_run_path(std::vector<std::string> listed, const RunPath& read) {
  std::vector<std::string> folders;
  for (const std::string& folder : read.folders) {
    folders.push_back(folder);
    if (!fs::path(folder).is_absolute()) continue;
    const std::string normal = without_trailing_slashes(fs::path(folder).lexically_normal().string());
    if (normal != folder) folders.push_back(normal);
  }
  if (read.folders.empty()) return listed;
  std::size_t at = listed.size();
  const auto& run = read.folders;
  for (std::size_t i = 0; i + run.size() <= listed.size(); ++i) {
    if (std::equal(run.begin(), run.end(), listed.begin() + static_cast<std::ptrdiff_t>(i))) {
      at = i;
      if (read.before_library_path) break;
    }
  }
  if (at < listed.size()) {
    listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(at),
                 listed.begin() + static_cast<std::ptrdiff_t>(at + run.size()));
  } else {
    at = read.before_library_path ? 0 : std::min(library_path_count(), listed.size());
  }
  listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(at), folders.begin(), folders.end());
  return listed;
}
#endif

}  // namespace

ModuleSearch module_search() {
  ModuleSearch search;
  const auto add = [&](const std::string& folder) {
    if (folder.empty()) return;
    std::vector<std::string>& list = fs::path(folder).is_absolute() ? search.folders : search.left_out;
    if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
  };
  const std::optional<fs::path> program_file = executable_path();
  if (program_file) add(program_file->parent_path().string());
#if defined(__GLIBC__)
  // The program's own folders: the loader's origin for it is its file's folder.
  void* program = dlopen(nullptr, RTLD_NOW);
  link_map* program_map = nullptr;
  if (program != nullptr && dlinfo(program, RTLD_DI_LINKMAP, &program_map) != 0) program_map = nullptr;
  const std::string program_origin = program_file ? program_file->parent_path().string() : std::string();
  const RunPath program_run_path = run_path_of(program_map, program_origin);
  for (const std::string& folder : with_run_path(library_folders_of(program), program_run_path)) add(folder);
  // When this code is in a shared library of its own (a program's plugin that
  // holds the library), that library's folder and the folders searched for its
  // libraries (its run path), whatever path it was opened by (a relative one
  // too: the system keeps its folder as a full path). The program file's own
  // entry has no name.
  Dl_info here{};
  link_map* here_map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&module_search), &here, reinterpret_cast<void**>(&here_map), RTLD_DL_LINKMAP) !=
          0 &&
      here_map != nullptr && here_map->l_name != nullptr && here_map->l_name[0] != '\0') {
    // Opened again by the name it was opened by, which the system matches to it.
    if (void* self = dlopen(here_map->l_name, RTLD_NOW | RTLD_NOLOAD)) {
      char origin[PATH_MAX + 1] = {};
      if (dlinfo(self, RTLD_DI_ORIGIN, origin) == 0) {
        add(origin);
      } else {
        origin[0] = '\0';
      }
      for (const std::string& folder : with_run_path(library_folders_of(self), run_path_of(here_map, origin))) {
        add(folder);
      }
      dlclose(self);
    }
  }
  if (program != nullptr) dlclose(program);
#endif
  return search;
}

Entry entry_at(const fs::path& path, std::error_code& error) {
  const fs::file_status status = fs::status(path, error);
  if (status.type() != fs::file_type::not_found) {
    return !error && fs::is_regular_file(status) ? Entry::FILE : Entry::NONE;
  }
  // Nothing there is no failure (the error is still set for it); a link of that
  // name whose target is not there is.
  const fs::file_status own = fs::symlink_status(path, error);
  if (own.type() == fs::file_type::not_found) error.clear();
  return !error && fs::is_symlink(own) ? Entry::LINK_TO_NOTHING : Entry::NONE;
}

}  // namespace platform::detail
