// The yardstick of the program's start: an empty Qt 6 main window holding one
// label, with the same "Fusion" style, started and shown the way the program's
// probe is. Prints "shown" (and flushes) at the window's first paint, then
// closes it and ends.
//
//   empty_window

#include <iostream>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QTimer>

namespace {

class FirstPaint final : public QObject {
 public:
  explicit FirstPaint(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* obj, QEvent* event) override {
    if (obj != window_ || event->type() != QEvent::Paint || seen_) return false;
    seen_ = true;
    std::cout << "shown" << std::endl;
    QTimer::singleShot(0, window_, [w = window_] { w->close(); });
    return false;
  }

 private:
  QWidget* window_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Pivotta"), &window));
  window.resize(1100, 720);
  window.installEventFilter(new FirstPaint(&window));
  window.show();
  return QApplication::exec();
}
