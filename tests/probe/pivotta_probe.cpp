// The program's own start, watched from outside: the start-up benchmark and the
// tests that start the program run this instead of the program itself, so they
// can tell when the window first shows and close it the way File > Exit does.
//
//   pivotta_probe [--grab FILE [--grab-after SECONDS] | --hold] [--libraries FILE] <the program's arguments>
//
// Prints "shown" (and flushes) when the main window first paints, optionally
// saves a picture of the whole screen SECONDS later, then closes the window.
// With --libraries it first writes the shared libraries mapped at that moment
// into FILE, one path a line (the start-up benchmark counts them).
// With --hold the window stays open and the probe takes commands on standard
// input, one a line: "trigger <text>" triggers the window's action of that text
// (its "&" marks left out) and prints "triggered <text>" (or "no action
// <text>"); "close" closes the window, and so does the end of the input.
// A start refused beside another running copy prints "box: <the box's text>"
// and closes the box with its OK button.
// Once the program has ended it prints "closed <status>" and ends with the
// program's status; a program that left threads running ends at once, before
// that line, after naming them on the error stream.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#if defined(__unix__)
#include <unistd.h>
#endif

#include "app/ui/shell/main_window.h"
#include "app/ui/shell/program.h"
#include "platform/process_info.h"

namespace {

// The commands of --hold, read from standard input as they come.
class Commands final : public QObject {
 public:
  explicit Commands(QWidget* window) : QObject(window), window_(window) {
#if defined(__unix__)
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
      char bytes[512];
      const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (got <= 0) {
        notifier->setEnabled(false);
        window_->close();
        return;
      }
      pending_.append(bytes, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        run(line);
      }
    });
#else
    std::cerr << "--hold takes its commands on a POSIX system only\n";
    QTimer::singleShot(0, window_, [w = window_] { w->close(); });
#endif
  }

 private:
  void run(const std::string& line) {
    if (line == "close") {
      window_->close();
      return;
    }
    const std::string trigger = "trigger ";
    if (line.rfind(trigger, 0) != 0) {
      std::cout << "unknown command " << line << std::endl;
      return;
    }
    const QString text = QString::fromStdString(line.substr(trigger.size()));
    for (QAction* action : window_->findChildren<QAction*>()) {
      if (QString(action->text()).remove(QLatin1Char('&')) != text) continue;
      action->trigger();
      std::cout << "triggered " << text.toStdString() << std::endl;
      return;
    }
    std::cout << "no action " << text.toStdString() << std::endl;
  }

  QWidget* window_;
  std::string pending_;
};

class FirstPaint final : public QObject {
 public:
  FirstPaint(QWidget* window, QString grab, double grab_after, bool hold, std::string libraries)
      : QObject(window),
        window_(window),
        grab_(std::move(grab)),
        grab_after_(grab_after),
        hold_(hold),
        libraries_(std::move(libraries)) {}

  bool eventFilter(QObject* obj, QEvent* event) override {
    if (obj != window_ || event->type() != QEvent::Paint || seen_) return false;
    seen_ = true;
    if (!libraries_.empty()) {
      std::ofstream out(libraries_);
      for (const std::string& library : platform::mapped_shared_libraries()) out << library << "\n";
    }
    std::cout << "shown" << std::endl;
    if (hold_) {
      new Commands(window_);
    } else if (grab_.isEmpty()) {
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
  bool hold_;
  std::string libraries_;
  bool seen_ = false;
};

// The box of a refused start, read and closed as its user would.
void close_refusal_box() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      std::cout << "no box" << std::endl;
      return;
    }
    std::cout << "box: " << box->text().toStdString() << std::endl;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->close();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  QString grab;
  double grab_after = 2.0;
  bool hold = false;
  std::string libraries;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--grab" && i + 1 < argc) {
      grab = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--grab-after" && i + 1 < argc) {
      grab_after = std::stod(argv[++i]);
    } else if (arg == "--hold") {
      hold = true;
    } else if (arg == "--libraries" && i + 1 < argc) {
      libraries = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  const int status = pivotta::run_program(
      count, args.data(),
      {.opened =
           [&](pivotta::MainWindow& window) {
             window.installEventFilter(new FirstPaint(&window, grab, grab_after, hold, libraries));
           },
       .refused = close_refusal_box});
  std::cout << "closed " << status << std::endl;
  return status;
}
