/*
 * Puts the Qt application object and the Ctrl-C handling in place before the program starts, then
 * passes its status on.
 */
#include "daderuvid/examples/programs/program.h"

#include <QCoreApplication>
#include <QStringList>

#include <iostream>

#include "platform/interrupt.h"

namespace daderuvid::examples {

int run_program(int argc, char** argv, const Program& program) {
  QCoreApplication app(argc, argv);
  platform::catch_interrupt();
  std::vector<std::string> args;
  // Qt can list the arguments only while the application object exists.
  const QStringList given = QCoreApplication::arguments();
  for (qsizetype i = 1; i < given.size(); ++i) args.push_back(given[i].toStdString());
  const int status = program(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}

}  // namespace daderuvid::examples
