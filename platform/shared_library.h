#pragma once
// Loading a shared library of the system at run time (dlopen; LoadLibrary on
// Windows), for optional libraries that only one feature needs, so that they stay
// out of the program's start. A library once loaded stays loaded for the rest of
// the process. Any thread; no time is read.

#include <string>

namespace platform {

// The library of that file name, searched the system's way; nullptr when it
// cannot be loaded, `error` then saying why.
void* load_shared_library(const std::string& file_name, std::string& error);

// The address of an exported function or object; nullptr when the library has
// no such symbol.
void* shared_library_symbol(void* library, const char* name);

}  // namespace platform
