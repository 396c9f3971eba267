// A shared library of a program's own that holds the loader, as a plugin built
// on the device library does: the loader's tests open it by a relative path and
// ask it for the test module (loader_module.h), which it must find in its own
// folder and in its run path ($ORIGIN/deps), as the program's own places.
#include <string>

#include "platform/shared_library.h"
#include "tests/support/module/loader_module.h"

// The path of the module `file_name` it loaded, or the loader's failure. One
// thread; the text lasts until the next call.
extern "C" const char* test_loader_plugin_find(const char* file_name) {
  namespace lm = testsupport::loader_module;
  static std::string said;
  const platform::ModuleTable<lm::Api> found = platform::load_module_table<lm::Api>(file_name, lm::ENTRY, lm::VERSION);
  said = found.table != nullptr ? found.path : found.failure;
  return said.c_str();
}
