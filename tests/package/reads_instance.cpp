// A part of a program of a user's own that reads QCoreApplication::instance(),
// as a program's own Qt code does; the package test builds it into the
// README's first program. Compiled without -fPIC against a Qt built with
// reduced relocations, such a read gives the program a copy of Qt's instance
// pointer of its own, which Qt never sets, and the library's loop thread then
// finds no application.
#include <QCoreApplication>

// Read before main, when there is none yet: what matters is that the program
// reads it. A global of its own, so that the read is kept.
bool had_an_application_before_main = QCoreApplication::instance() != nullptr;
