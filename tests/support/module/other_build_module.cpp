// A module of another build, for the tests of what the program does with one:
// each of the program's modules' version functions says a version no build
// makes, and each table function aborts, since the loader must refuse the module
// before it asks for the table.
#include <cstdlib>

#define OTHER_BUILD_MODULE(entry)                                   \
  extern "C" const char* entry##_version() { return "0.0.0-another-build"; } \
  extern "C" const void* entry() { std::abort(); }

OTHER_BUILD_MODULE(pivotta_masks_cv)
OTHER_BUILD_MODULE(pivotta_dcc_http)
OTHER_BUILD_MODULE(pivotta_release_net)
OTHER_BUILD_MODULE(daderuvid_qt_ble)
OTHER_BUILD_MODULE(daderuvid_zmq_sockets)
