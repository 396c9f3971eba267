/*
 * Each question is written to the log, then waits, and only then takes its answer from the front
 * of the queue for its kind; notices and warnings end after the wait. The wait returns at once
 * unless an action is queued or event turning is on. Otherwise a nested Qt loop runs the action
 * and delivers posted events, so the asker resumes in a world that may have changed, and the
 * action may even queue the answer itself.
 */
#include "tests/support/app/scripted_prompter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include "app/core/paths.h"

namespace pivotta::testing {

namespace {

template <class T>
T next_or(std::deque<T>& queue, T cancelled) {
  // A queued none looks the same to the asker as an empty queue, but it uses up its place in the
  // order.
  if (queue.empty()) return cancelled;
  T out = std::move(queue.front());
  queue.pop_front();
  return out;
}

}  // namespace

void ScriptedPrompter::wait_for_user() {
  if (meanwhile_.empty() && !loop_events_) return;
  std::function<void()> action;
  if (!meanwhile_.empty()) {
    // The action leaves the queue before it runs, so a box opened from inside it takes the next
    // action, not the same one again.
    action = std::move(meanwhile_.front());
    meanwhile_.pop_front();
  }
  // The box's own loop: one level deeper than the handler that asked, so what
  // is let go of inside it (deleteLater) is deleted inside it too.
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&loop, &action] {
    if (action) action();
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are asked for by type and come second, so an object that a queued slot
    // has just released is gone before the box answers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    loop.quit();
  });
  loop.exec();
}

bool ScriptedPrompter::ask(const std::string& title, const std::string& text) {
  log_.note("ask", Json::array({title, text}));
  wait_for_user();
  return next_or(asks_, false);
}

std::optional<std::size_t> ScriptedPrompter::choose(const std::string& title, const std::string& text,
                                                    const std::vector<std::string>& options) {
  log_.note("choose", Json::array({title, text, options}));
  wait_for_user();
  return next_or(chooses_, std::optional<std::size_t>());
}

std::optional<std::filesystem::path> ScriptedPrompter::folder(const std::string& caption,
                                                              const std::filesystem::path& start) {
  log_.note("folder", Json::array({caption, path_to_utf8(start)}));
  wait_for_user();
  return next_or(folders_, std::optional<std::filesystem::path>());
}

std::optional<std::filesystem::path> ScriptedPrompter::file(const std::string& caption,
                                                            const std::filesystem::path& start,
                                                            const std::string& filter) {
  log_.note("file", Json::array({caption, path_to_utf8(start), filter}));
  wait_for_user();
  return next_or(files_, std::optional<std::filesystem::path>());
}

void ScriptedPrompter::notice(const std::string& title, const std::string& text) {
  log_.note("notice", Json::array({title, text}));
  wait_for_user();
}

void ScriptedPrompter::warning(const std::string& title, const std::string& text) {
  log_.note("warning", Json::array({title, text}));
  wait_for_user();
}

std::optional<std::size_t> ScriptedPrompter::menu(const std::vector<std::string>& entries, ScreenPoint at) {
  log_.note("menu", Json::array({entries, at.x, at.y}));
  wait_for_user();
  return next_or(menus_, std::optional<std::size_t>());
}

std::optional<std::string> ScriptedPrompter::ask_name(const std::string& default_name, const std::string& own_name,
                                                      const std::string& alias) {
  log_.note("ask_name", Json::array({default_name, own_name, alias}));
  wait_for_user();
  return next_or(names_, std::optional<std::string>());
}

}  // namespace pivotta::testing
