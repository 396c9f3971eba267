// The yardstick of the program's start: an empty Qt 6 main window holding one
// label, with the same "Fusion" style, started and shown the way the program's
// probe is. Prints "shown" (and flushes) at the window's first paint, then
// closes it and ends; with --libraries it first writes the shared libraries
// mapped at that moment into FILE, one path a line, as the probe does.
//
//   empty_window [--libraries FILE]

#include <fstream>
#include <iostream>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QTimer>

#include "platform/process_info.h"

namespace {

class FirstPaint final : public QObject {
 public:
  FirstPaint(QWidget* window, std::string libraries)
      : QObject(window), window_(window), libraries_(std::move(libraries)) {}
  bool eventFilter(QObject* obj, QEvent* event) override {
    if (obj != window_ || event->type() != QEvent::Paint || seen_) return false;
    seen_ = true;
    if (!libraries_.empty()) {
      std::ofstream out(libraries_);
      for (const std::string& library : platform::mapped_shared_libraries()) out << library << "\n";
    }
    std::cout << "shown" << std::endl;
    QTimer::singleShot(0, window_, [w = window_] { w->close(); });
    return false;
  }

 private:
  QWidget* window_;
  std::string libraries_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string libraries;
  if (argc == 3 && std::string(argv[1]) == "--libraries") libraries = argv[2];
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Pivotta"), &window));
  window.resize(1100, 720);
  window.installEventFilter(new FirstPaint(&window, libraries));
  window.show();
  return QApplication::exec();
}
