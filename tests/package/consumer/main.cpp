// Scans for a second with the desktop radio and prints the library's version
// (the headers', the linked library's, and as numbers), then how the scan went:
// the units heard, or the library's error.
#include <QCoreApplication>

#include <iostream>

#include <daderuvid/daderuvid.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::cout << "daderuvid " << daderuvid::VERSION << "\n";
  std::cout << "linked " << daderuvid::version() << "\n";
  std::cout << "numbers " << DADERUVID_VERSION_MAJOR << " " << DADERUVID_VERSION_MINOR << " "
            << DADERUVID_VERSION_PATCH << "\n";
  try {
    const auto units = daderuvid::discover({.seconds = 1.0});
    std::cout << units.size() << " unit(s) in range\n";
  } catch (const daderuvid::Error& e) {
    std::cout << "no scan: " << e.reason << "\n";
  }
  return 0;
}
