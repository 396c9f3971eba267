#include "platform/shared_library.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/process_info.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <link.h>

#include <cstddef>
#include <memory>
#endif
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
void* open_library(const std::string& name, std::string& error) {
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : name + ": cannot be loaded";
  }
  return library;
}
#endif

#if defined(__GLIBC__)
// The folders the dynamic loader searches for the libraries of the object
// `handle` stands for, in its order; empty where it cannot tell.
std::vector<fs::path> library_folders_of(void* handle) {
  std::vector<fs::path> folders;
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
#endif

// The folders a module is looked for in, in order, each once: the running
// program's own folder, the folders the dynamic loader searches for the
// program's libraries, then, when this code is in a shared library of its own
// (a program's plugin that holds the library), that library's folder and the
// folders searched for its libraries (its run path).
std::vector<fs::path> module_folders() {
  std::vector<fs::path> folders;
  const auto add = [&](fs::path folder) {
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  };
  if (const std::optional<fs::path> program = executable_path()) add(program->parent_path());
#if defined(__GLIBC__)
  for (fs::path& folder : library_folders_of(dlopen(nullptr, RTLD_NOW))) add(std::move(folder));
  Dl_info here{};
  if (dladdr(reinterpret_cast<void*>(&module_folders), &here) != 0 && here.dli_fname != nullptr &&
      here.dli_fname[0] == '/') {
    if (void* self = dlopen(here.dli_fname, RTLD_NOW | RTLD_NOLOAD)) {
      add(fs::path(here.dli_fname).parent_path());
      for (fs::path& folder : library_folders_of(self)) add(std::move(folder));
      dlclose(self);
    }
  }
#endif
  return folders;
}

void close_library(void* library) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
}

// Opens the file at `path`; nullptr and the reason, naming the path, when it cannot.
void* open_module_file(const fs::path& path, std::string& error) {
#ifdef _WIN32
  // Its own libraries are looked for beside it first.
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) error = path.string() + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
#else
  std::string why;
  void* library = open_library(path.string(), why);
  // The loader's words usually start with the path already.
  if (library == nullptr) error = why.starts_with(path.string()) ? why : path.string() + ": " + why;
  return library;
#endif
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(between)) + part;
  return out;
}

}  // namespace

void* load_shared_library(const std::string& file_name, std::string& error) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA(file_name.c_str());
  if (library == nullptr) error = file_name + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
#else
  return open_library(file_name, error);
#endif
}

namespace detail {

FoundModule find_module(const std::string& file_name, const char* entry, std::string_view version) {
  FoundModule found;
  const std::vector<fs::path> folders = module_folders();
  std::vector<std::string> refused;
  const std::string version_name = std::string(entry) + "_version";
  for (const fs::path& folder : folders) {
    const fs::path candidate = folder / file_name;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    std::string why;
    void* module = open_module_file(candidate, why);
    if (module == nullptr) {
      refused.push_back(why);
      continue;
    }
    // Its version first: the table of another build must not be touched.
    const auto version_of = reinterpret_cast<const char* (*)()>(shared_library_symbol(module, version_name.c_str()));
    const char* stated = version_of != nullptr ? version_of() : nullptr;
    void* entry_of = shared_library_symbol(module, entry);
    if (stated == nullptr) {
      refused.push_back(candidate.string() + " is of another build (it states no version; this build's is " +
                        std::string(version) + ")");
    } else if (stated != version) {
      refused.push_back(candidate.string() + " is of another build (its version is " + stated +
                        ", this build's is " + std::string(version) + ")");
    } else if (entry_of == nullptr) {
      refused.push_back(candidate.string() + " has no function " + entry);
    } else {
      found.entry_of = entry_of;
      found.path = candidate.string();
      return found;
    }
    close_library(module);
  }
  if (!refused.empty()) {
    found.failure = joined(refused, "; ");
  } else if (folders.empty()) {
    found.failure = file_name + " was looked for nowhere: this system does not tell where the program's libraries are";
  } else {
    std::vector<std::string> names;
    for (const fs::path& folder : folders) names.push_back(folder.string());
    found.failure = file_name + " is in none of " + joined(names, ", ");
  }
  return found;
}

}  // namespace detail

void* shared_library_symbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

}  // namespace platform
