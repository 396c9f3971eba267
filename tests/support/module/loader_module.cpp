// The loader's own test module (loader_module.h): states its version and, but
// in the build made with LOADER_MODULE_WITHOUT_TABLE, gives its table.
#include "tests/support/module/loader_module.h"

namespace {

int answer() {
  return testsupport::loader_module::ANSWER;
}

constexpr testsupport::loader_module::Api API{answer};

}  // namespace

extern "C" const char* test_loader_module_version() {
  return testsupport::loader_module::VERSION;
}

extern "C" const testsupport::loader_module::Api* test_loader_module() {
#ifdef LOADER_MODULE_WITHOUT_TABLE
  return nullptr;
#else
  return &API;
#endif
}
