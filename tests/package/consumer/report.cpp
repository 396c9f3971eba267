// The consumer's shared library, which links the device library: scans for a
// second with the desktop radio and prints the library's version (the headers',
// the linked library's, and as numbers), then how the scan went: the units
// heard, or the library's error with its message (the scan needs the radio's
// module from where the package put it); then whether the picture stream can
// open a socket, which needs the library's other module.
#include <QCoreApplication>

#include <iostream>

#include <daderuvid/daderuvid.h>

#include "report.h"

int report(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::cout << "daderuvid " << daderuvid::VERSION << "\n";
  std::cout << "linked " << daderuvid::version() << "\n";
  std::cout << "numbers " << DADERUVID_VERSION_MAJOR << " " << DADERUVID_VERSION_MINOR << " "
            << DADERUVID_VERSION_PATCH << "\n";
  try {
    const auto units = daderuvid::discover({.seconds = 1.0});
    std::cout << units.size() << " unit(s) in range\n";
  } catch (const daderuvid::Error& e) {
    std::cout << "no scan: " << e.reason << ": " << e.message << "\n";
  }
#if DADERUVID_HAVE_ZMQ
  // Nothing answers on this machine's own status port: a tenth of a second's
  // silence, and no group.
  try {
    const auto group = daderuvid::module_group("127.0.0.1", {.timeout = 0.1});
    std::cout << "picture stream: " << (group ? "a module answered" : "ready") << "\n";
  } catch (const daderuvid::Error& e) {
    std::cout << "picture stream: " << e.reason << ": " << e.message << "\n";
  }
#else
  std::cout << "picture stream: not built\n";
#endif
  return 0;
}
