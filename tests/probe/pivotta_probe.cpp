// The program's own start, watched from outside: the start-up benchmark and the
// test under a real X server run this instead of the program itself, so they can
// tell when the window first shows and close it the way File > Exit does.
//
//   pivotta_probe [--grab FILE [--grab-after SECONDS]] <the program's arguments>
//
// Prints "shown" (and flushes) when the main window first paints, optionally
// saves a picture of the whole screen SECONDS later, then closes the window.
// Once the program has ended it prints "closed <status>" and ends with the
// program's status; a program that left threads running ends at once, before
// that line, after naming them on the error stream.

#include <iostream>
#include <string>
#include <vector>

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "app/ui/shell/main_window.h"
#include "app/ui/shell/program.h"

namespace {

class FirstPaint final : public QObject {
 public:
  FirstPaint(QWidget* window, QString grab, double grab_after)
      : QObject(window), window_(window), grab_(std::move(grab)), grab_after_(grab_after) {}

  bool eventFilter(QObject* obj, QEvent* event) override {
    if (obj != window_ || event->type() != QEvent::Paint || seen_) return false;
    seen_ = true;
    std::cout << "shown" << std::endl;
    if (grab_.isEmpty()) {
      QTimer::singleShot(0, window_, [w = window_] { w->close(); });
    } else {
      QTimer::singleShot(static_cast<int>(grab_after_ * 1000), window_, [this] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(grab_);
        window_->close();
      });
    }
    return false;
  }

 private:
  QWidget* window_;
  QString grab_;
  double grab_after_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QString grab;
  double grab_after = 2.0;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--grab" && i + 1 < argc) {
      grab = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--grab-after" && i + 1 < argc) {
      grab_after = std::stod(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  const int status = pivotta::run_program(count, args.data(), {.opened = [&](pivotta::MainWindow& window) {
                                                                window.installEventFilter(
                                                                    new FirstPaint(&window, grab, grab_after));
                                                              }});
  std::cout << "closed " << status << std::endl;
  return status;
}
