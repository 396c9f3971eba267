/*
 * Carries out the window's service interfaces with Qt's timers, boxes, desktop services and
 * keyboard state. Delays in seconds pass through to_ms(), and timer callbacks are wrapped by
 * guarded_call() before Qt gets them. The prompts build their box on the stack, block in its own
 * event loop and turn the result into an optional or a bool, where a dismissed prompt becomes an
 * empty optional or false. Choices are returned as indexes into the caller's list, not as texts.
 */
#include "app/ui/shell/qt_services.h"

#include "app/ui/shell/name_dialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/core/helpers.h"
#include "app/core/paths.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/message_box.h"
#include "app/ui/widgets/qtext.h"

namespace pivotta {

namespace {

// Rounds to the nearest millisecond: 0.25 gives 250 and 0.0004 gives 0. NaN, infinity and negative
// values give 0 as well, so an infinite delay runs at once. The cap of 2.0e6 seconds gives
// 2,000,000,000, which still fits a 32-bit int.
int to_ms(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  return static_cast<int>(std::lround(std::min(seconds, 2.0e6) * 1000.0));
}


// A box with OK alone.
void show_box(QWidget* parent, const std::string& title, const std::string& text, QMessageBox::Icon icon) {
  QMessageBox box(parent);
  set_up_notice(box, title, text, icon);
  box.exec();
}

// A callback on the event loop: what it throws is logged, never let into Qt.
std::function<void()> guarded_call(std::string name, std::function<void()> fn) {
  // The name and the function are moved into the closure, so they live as long as the timer
  // connection that holds it.
  return [name = std::move(name), fn = std::move(fn)] { guarded(name, fn); };
}

// Runs from its construction, with the first tick after one full interval. The timer is a member,
// so destroying the ticker ends the ticks; an interval of 0 ticks on each turn of the event loop.
class QtTicker final : public Ticker {
 public:
  QtTicker(int ms, std::function<void()> tick) {
    timer_.setInterval(ms);
    QObject::connect(&timer_, &QTimer::timeout, guarded_call("timer", std::move(tick)));
    timer_.start();
  }
  void stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}
QtScheduler::~QtScheduler() = default;

void QtScheduler::after(double seconds, std::function<void()> fn) {
  // The context object ties the call to the scheduler's life: Qt drops the shot once context_ is
  // destroyed.
  QTimer::singleShot(to_ms(seconds), context_.get(), guarded_call("scheduled call", std::move(fn)));
}

// The ticker belongs to the caller and has no tie to context_. Dropping the returned pointer stops
// it, while the end of the scheduler does not.
std::unique_ptr<Ticker> QtScheduler::every(double seconds, std::function<void()> tick) {
  return std::make_unique<QtTicker>(to_ms(seconds), std::move(tick));
}

// A null parent is allowed: boxes then open as windows of their own, as they must before the main
// window exists.
QtPrompter::QtPrompter(QWidget* parent) : parent_(parent) {}

bool QtPrompter::ask(const std::string& title, const std::string& text) {
  QMessageBox box(parent_);
  set_up_box(box, title, text, QMessageBox::Question);
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Ok);
  polish_buttons(&box);
  return box.exec() == QMessageBox::Ok;
}

std::optional<std::size_t> QtPrompter::choose(const std::string& title, const std::string& text,
                                              const std::vector<std::string>& options) {
  QMessageBox box(parent_);
  set_up_box(box, title, text, QMessageBox::Question);
  // Holds the buttons in the order of the options, so a position here is the option's index.
  // Matching by pointer keeps two options with the same text apart.
  std::vector<QAbstractButton*> buttons;
  buttons.reserve(options.size());
  for (const std::string& option : options) buttons.push_back(box.addButton(q(option), QMessageBox::AcceptRole));
  box.addButton(QMessageBox::Cancel);
  polish_buttons(&box);
  box.exec();
  const auto picked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  // Cancel was never put in the list, so it ends the search without a match. With three options, a
  // click on the second gives 1.
  if (picked == buttons.end()) return std::nullopt;
  return static_cast<std::size_t>(picked - buttons.begin());
}

std::optional<std::filesystem::path> QtPrompter::folder(const std::string& caption,
                                                        const std::filesystem::path& start) {
  const QString chosen = QFileDialog::getExistingDirectory(parent_, q(caption), path_to_qstring(start));
  // Qt answers a cancelled dialog with an empty string.
  if (chosen.isEmpty()) return std::nullopt;
  return path_from_qstring(chosen);
}

std::optional<std::filesystem::path> QtPrompter::file(const std::string& caption, const std::filesystem::path& start,
                                                      const std::string& filter) {
  const QString chosen = QFileDialog::getOpenFileName(parent_, q(caption), path_to_qstring(start), q(filter));
  if (chosen.isEmpty()) return std::nullopt;
  return path_from_qstring(chosen);
}

void QtPrompter::notice(const std::string& title, const std::string& text) {
  show_box(parent_, title, text, QMessageBox::Information);
}

void QtPrompter::warning(const std::string& title, const std::string& text) {
  show_box(parent_, title, text, QMessageBox::Warning);
}

std::optional<std::size_t> QtPrompter::menu(const std::vector<std::string>& entries, ScreenPoint at) {
  QMenu menu(parent_);
  std::vector<QAction*> actions;
  actions.reserve(entries.size());
  for (const std::string& entry : entries) actions.push_back(menu.addAction(q(entry)));
  // The point is in screen coordinates, not the parent's. A menu closed without a choice returns
  // null.
  QAction* chosen = menu.exec(QPoint(at.x, at.y));
  const auto picked = std::find(actions.begin(), actions.end(), chosen);
  if (chosen == nullptr || picked == actions.end()) return std::nullopt;
  return static_cast<std::size_t>(picked - actions.begin());
}

bool QtUrlOpener::open_url(const std::string& url) { return QDesktopServices::openUrl(QUrl(q(url))); }

bool QtUrlOpener::open_folder(const std::filesystem::path& folder) {
  // fromLocalFile() escapes characters such as "#" in a folder's name, which would otherwise start
  // a URL fragment.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path_to_qstring(folder)));
}

bool QtModifiers::shift() const {
  // Asks the window system for the keys held now; keyboardModifiers() would give the state as of
  // the last event received.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

std::optional<std::string> QtPrompter::ask_name(const std::string& default_name, const std::string& own_name,
                                                const std::string& alias) {
  NameDialog dialog(default_name, own_name, alias, parent_);
  // The result of exec() is not needed, since name() is already empty unless the window was
  // accepted.
  dialog.exec();
  return dialog.name();
}

}  // namespace pivotta
