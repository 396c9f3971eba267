// vision_view: shows a Vision Module's picture live in a window; S saves the
// picture shown as a PNG, Esc stops. Nothing moves.

#include <QString>

#include <iostream>
#include <string>
#include <vector>

#include "daderuvid/examples/vision_view.h"

int main(int argc, char** argv) {
  // The arguments as UTF-8, whatever the system's own encoding of them.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
  const int status = daderuvid::examples::vision_view::run(args, {}, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
