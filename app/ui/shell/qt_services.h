#pragma once
// The Qt side of the window's Services: timers on the GUI thread's event loop
// (QtScheduler), the question and file boxes (QtPrompter), the desktop's browser
// and file manager (QtUrlOpener) and the keyboard's modifier keys (QtModifiers).
//
// GUI thread only: each is made and used there, after the QApplication exists.
// A scheduled call runs on the GUI thread when its delay has passed on Qt's
// timers (real time); a call still waiting when the scheduler goes never runs.
// Prompts run a modal box with its own event loop, so queued signals keep being
// delivered while the user answers.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/core/services.h"

class QObject;

namespace pivotta {

class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;

  // Runs `fn` once after `seconds` (rounded to whole milliseconds; zero and less
  // on the next turn of the event loop, in the order queued).
  void after(double seconds, std::function<void()> fn) override;
  std::unique_ptr<Ticker> every(double seconds, std::function<void()> tick) override;

 private:
  // Owns the pending single shots, so they die with the scheduler.
  std::unique_ptr<QObject> context_;
};

class QtPrompter final : public Prompter {
 public:
  // Boxes open over `parent` (the main window, set once it exists).
  explicit QtPrompter(QWidget* parent = nullptr);
  void set_parent(QWidget* parent) { parent_ = parent; }

  // "OK" and "Cancel", OK the default (Enter); Esc or closing the box is Cancel.
  // The text is shown as plain text: it may carry names a unit sent.
  bool ask(const std::string& title, const std::string& text) override;
  // One button per option in order, then Cancel; no default button.
  std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                    const std::vector<std::string>& options) override;
  std::optional<std::filesystem::path> folder(const std::string& caption,
                                              const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> file(const std::string& caption, const std::filesystem::path& start,
                                            const std::string& filter) override;
  void notice(const std::string& title, const std::string& text) override;
  // A box with the warning icon, OK alone.
  void warning(const std::string& title, const std::string& text) override;
  // A QMenu owned by the parent, one action per entry, run modally at the point.
  std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at) override;
  // The name window (NameDialog), modal over the parent.
  std::optional<std::string> ask_name(const std::string& default_name, const std::string& own_name,
                                      const std::string& alias) override;

 private:
  QPointer<QWidget> parent_;
};

class QtUrlOpener final : public UrlOpener {
 public:
  bool open_url(const std::string& url) override;
  bool open_folder(const std::filesystem::path& folder) override;
};

class QtModifiers final : public Modifiers {
 public:
  bool shift() const override;
};

}  // namespace pivotta
