#include "platform/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

void* load_shared_library(const std::string& file_name, std::string& error) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA(file_name.c_str());
  if (library == nullptr) error = file_name + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
#else
  void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : file_name + ": cannot be loaded";
  }
  return library;
#endif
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
