#pragma once
// A Prompter for tests: every question is recorded (its kind, title, text and
// options) and answered from what the test queued for that kind, in order; when
// nothing is queued, the user cancels (ask: false, the others: none). No box
// is shown. GUI thread; no time is read.

#include <cstddef>
#include <deque>
#include <filesystem>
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

  // Every question, in order: method "ask" [title, text], "choose" [title, text,
  // options], "folder" [caption, start], "file" [caption, start, filter],
  // "notice" [title, text], "menu" [entries, x, y].
  const CallLog& log() const { return log_; }

  bool ask(const std::string& title, const std::string& text) override;
  std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                    const std::vector<std::string>& options) override;
  std::optional<std::filesystem::path> folder(const std::string& caption,
                                              const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> file(const std::string& caption, const std::filesystem::path& start,
                                            const std::string& filter) override;
  void notice(const std::string& title, const std::string& text) override;
  std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at) override;
  // Recorded as "ask_name" [default name, own name, alias].
  std::optional<std::string> ask_name(const std::string& default_name, const std::string& own_name,
                                      const std::string& alias) override;

 private:
  CallLog log_;
  std::deque<bool> asks_;
  std::deque<std::optional<std::size_t>> chooses_;
  std::deque<std::optional<std::filesystem::path>> folders_;
  std::deque<std::optional<std::filesystem::path>> files_;
  std::deque<std::optional<std::string>> names_;
  std::deque<std::optional<std::size_t>> menus_;
};

}  // namespace pivotta::testing
