#pragma once
// A Prompter for tests: every question is recorded (its kind, title, text and
// options) and answered from what the test queued for that kind, in order; when
// nothing is queued, the user cancels (ask: false, the others: none). No box
// is shown. GUI thread; no time is read.
//
// A real question box runs a nested event loop while the user thinks: the links
// go on reporting, and a unit that drops is unlinked and its axes rebuilt before
// the answer comes back. The prompter does the same when told to: while a
// question is "open" it runs a nested event loop, does what the test queued for
// that moment (a link's emit_unlinked, say) and delivers every event posted so
// far (the link's queued reports, and the objects let go of meanwhile are
// deleted, as the box's loop deletes them) before it answers.
//
//   prompter->meanwhile([&] { link->emit_unlinked("the Bluetooth link was lost"); });
//   prompter->answer_ask(true);
//   panel.on_tune();   // the unit goes while the question is open

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/services.h"
#include "tests/support/app/call_log.h"

namespace pivotta::testing {

class ScriptedPrompter final : public Prompter {
 public:
  // Answers for the next questions of each kind.
  void answer_ask(bool yes) { asks_.push_back(yes); }
  void answer_choose(std::optional<std::size_t> index) { chooses_.push_back(index); }
  void answer_folder(std::optional<std::filesystem::path> folder) { folders_.push_back(std::move(folder)); }
  void answer_file(std::optional<std::filesystem::path> file) { files_.push_back(std::move(file)); }
  void answer_name(std::optional<std::string> name) { names_.push_back(std::move(name)); }
  void answer_menu(std::optional<std::size_t> index) { menus_.push_back(index); }

  // What happens while the next box (a question of any kind, or a notice) is
  // open, one action per box in order; an empty one only turns the event loop.
  // Each box with an action queued runs a nested event loop for it.
  void meanwhile(std::function<void()> action) { meanwhile_.push_back(std::move(action)); }
  // From now on every box turns a nested event loop before it is answered,
  // with or without an action.
  void loop_events(bool on) { loop_events_ = on; }

  // Every question, in order: method "ask" [title, text], "choose" [title, text,
  // options], "folder" [caption, start], "file" [caption, start, filter],
  // "notice" [title, text], "warning" [title, text], "menu" [entries, x, y].
  const CallLog& log() const { return log_; }

  bool ask(const std::string& title, const std::string& text) override;
  std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                    const std::vector<std::string>& options) override;
  std::optional<std::filesystem::path> folder(const std::string& caption,
                                              const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> file(const std::string& caption, const std::filesystem::path& start,
                                            const std::string& filter) override;
  void notice(const std::string& title, const std::string& text) override;
  // Recorded as "warning" [title, text].
  void warning(const std::string& title, const std::string& text) override;
  std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at) override;
  // Recorded as "ask_name" [default name, own name, alias].
  std::optional<std::string> ask_name(const std::string& default_name, const std::string& own_name,
                                      const std::string& alias) override;

 private:
  // The user's thinking time: the nested event loop, when one is due.
  void wait_for_user();

  CallLog log_;
  std::deque<std::function<void()>> meanwhile_;
  bool loop_events_ = false;
  std::deque<bool> asks_;
  std::deque<std::optional<std::size_t>> chooses_;
  std::deque<std::optional<std::filesystem::path>> folders_;
  std::deque<std::optional<std::filesystem::path>> files_;
  std::deque<std::optional<std::string>> names_;
  std::deque<std::optional<std::size_t>> menus_;
};

}  // namespace pivotta::testing
