#include "platform/shared_library.h"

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

// The folders the dynamic loader searches for the program's own libraries, in
// its order; empty where the loader cannot tell.
std::vector<fs::path> program_library_folders() {
  std::vector<fs::path> folders;
#if defined(__GLIBC__)
  void* program = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  // The loader writes the list and the texts it points at into one block of the
  // size it asked for, aligned for the list.
  auto block = std::make_unique<std::max_align_t[]>(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(block.get());
  *info = size;
  if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
#endif
  return folders;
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

void* load_module(const std::string& file_name, std::string& error) {
  std::vector<fs::path> folders;
  if (const std::optional<fs::path> program = executable_path()) folders.push_back(program->parent_path());
  for (fs::path& folder : program_library_folders()) folders.push_back(std::move(folder));
  for (const fs::path& folder : folders) {
    const fs::path candidate = folder / file_name;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
#ifdef _WIN32
    // Its own libraries are looked for beside it first.
    HMODULE library = LoadLibraryExW(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) error = candidate.string() + ": error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
#else
    return open_library(candidate.string(), error);
#endif
  }
  // In none of them: the system's own search, and its own words when it fails too.
  return load_shared_library(file_name, error);
}

void* shared_library_symbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

}  // namespace platform
