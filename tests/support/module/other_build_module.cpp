// A module of another build, for the tests of what the program does with one:
// each of the program's modules' version functions says a version no build
// makes, and each table function aborts, since the loader must refuse the module
// before it asks for the table. The build writes the list of the modules' entry
// functions, one OTHER_BUILD_MODULE line for each module pivotta_add_module made.
#include <cstdlib>

#define OTHER_BUILD_MODULE(entry)                                   \
  extern "C" const char* entry##_version() { return "0.0.0-another-build"; } \
  extern "C" const void* entry() { std::abort(); }

#include "other_build_entries.h"
