/*
 * Puts questions to the user through the prompter and decides whether the answer may still be
 * acted on. A press gets a Questions object from about(), and each of its questions takes the same
 * path: may_open before the box, in_box around the prompter call, may_act once an answer is in.
 * in_box keeps the count of open boxes that the whole guard shares, so nested boxes are seen as
 * one stretch of time. Work handed to when_no_box waits in a list until that count is back at
 * zero, then goes through the scheduler, which lets the asking handler finish first.
 */
#include "app/units/ask_guard.h"

#include <utility>

#include "app/core/palette.h"

namespace pivotta {

std::string run_started_line(std::string_view action) {
  return std::string(action) + ": a run started while the question was open -- nothing was done.";
}

std::string run_going_line(std::string_view action) {
  return std::string(action) + ": a run is going -- nothing was done.";
}

std::string units_changed_line(std::string_view action) {
  return std::string(action) + ": the units changed while the question was open -- nothing was done.";
}

// ---------------------------------------------------------------- the guard

AskGuard::AskGuard(Deps deps) : d_(std::move(deps)) {}

// Queued answers hold only a weak pointer to this flag, so one that runs after this point finds it
// expired or false and never touches the guard.
AskGuard::~AskGuard() { *alive_ = false; }

Questions AskGuard::about(HeldUnits held, BesideRuns beside) { return Questions(*this, std::move(held), beside); }

template <class Fn>
auto AskGuard::in_box(Fn&& ask) {
  // The count is kept by an object's lifetime so that it also falls when the prompter throws. With
  // a box opened inside another it goes 1, 2, 1, 0, and only the step to 0 releases the waiting
  // answers. The object ends as in_box returns, so the box already counts as closed when the
  // caller runs may_act.
  struct Open {
    AskGuard& guard;
    explicit Open(AskGuard& g) : guard(g) { ++guard.open_; }
    ~Open() {
      if (--guard.open_ == 0) guard.boxes_closed();
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
  } open(*this);
  return ask(d_.prompter);
}

bool AskGuard::notice(const std::string& title, const std::string& text) {
  // Shown while closing too: closing itself tells what it could not save.
  in_box([&](Prompter& p) { p.notice(title, text); });
  // Read after the box has returned, so closing that began while it was open is seen here.
  return !d_.closing();
}

bool AskGuard::warning(const std::string& title, const std::string& text) {
  in_box([&](Prompter& p) { p.warning(title, text); });
  return !d_.closing();
}

void AskGuard::own_box(const std::function<void()>& show) {
  in_box([&](Prompter&) { show(); });
}

void AskGuard::when_no_box(std::function<void()> fn) {
  if (!box_open()) {
    fn();
    return;
  }
  // Kept in order of arrival; boxes_closed schedules them in the same order.
  waiting_.push_back(std::move(fn));
}

void AskGuard::boxes_closed() {
  if (waiting_.empty()) return;
  // The list is taken out whole before anything is scheduled, so an answer that has to wait again
  // joins a fresh list and not the one being walked.
  std::vector<std::function<void()>> go = std::move(waiting_);
  // A moved-from vector is valid but its content is unspecified; clearing makes it surely empty.
  waiting_.clear();
  // After the handler that asked has returned (it may start a run on its
  // answer), and again through when_no_box: a box may be open by then.
  for (std::function<void()>& fn : go) {
    // Each answer gets its own scheduler call. If the first opens a box, the second may come due
    // inside that box's loop; when_no_box then finds the count at 1 and puts it back to wait. The
    // lambda is mutable because it moves `fn` out when it runs.
    d_.scheduler.after(0.0, [alive = std::weak_ptr<bool>(alive_), this, fn = std::move(fn)]() mutable {
      if (const auto still = alive.lock(); still && *still) when_no_box(std::move(fn));
    });
  }
}

// ---------------------------------------------------------------- one press's questions

Questions::Questions(AskGuard& guard, HeldUnits held, BesideRuns beside)
    : guard_(guard), held_(std::move(held)), beside_(beside) {}

// Returns a copy with the units, the folders held so far and the BesideRuns choice. A folder given
// to hold() on the original afterwards is not known to the copy, and a condition set by an earlier
// keeping() is replaced, not added to.
Questions Questions::keeping(std::function<bool()> still_so) const {
  Questions q = *this;
  q.still_so_ = std::move(still_so);
  return q;
}

bool Questions::may_open(std::string_view action) const {
  if (guard_.d_.closing()) return false;
  // The busy state is not even asked for a handler that works beside runs.
  if (beside_ == BesideRuns::yes || !guard_.d_.busy()) return true;
  if (!action.empty()) guard_.d_.log(run_going_line(action), std::string(C_WARN));
  return false;
}

bool Questions::may_act(std::string_view action) const {
  // Closing asks and says nothing more.
  if (guard_.d_.closing()) return false;
  // From here on the first check that fails is the one logged and ends the method, so a press
  // refused for several reasons says one line.
  if (const std::vector<std::string> names = held_.gone(); !names.empty()) {
    guard_.d_.log(gone_line(action, names), std::string(C_WARN));
    return false;
  }
  // A unit still linked whose axis another serves now is not gone: what the
  // press read of the units no longer holds.
  if (held_.moved() || (still_so_ && !still_so_())) {
    guard_.d_.log(units_changed_line(action), std::string(C_WARN));
    return false;
  }
  // may_open let the question through while nothing was busy, so being busy after the answer means
  // that a run began in between; hence another line than the one may_open logs.
  if (beside_ == BesideRuns::no && guard_.d_.busy()) {
    guard_.d_.log(run_started_line(action), std::string(C_WARN));
    return false;
  }
  return folders_unused(action);
}

void Questions::hold(std::filesystem::path folder) {
  if (!folder.empty()) folders_.push_back(std::move(folder));
}

bool Questions::folders_free(std::string_view action) {
  // Stored before the check and whatever its result, so later answers of this press log under this
  // name too.
  folders_action_ = std::string(action);
  return folders_unused(action);
}

bool Questions::folders_unused(std::string_view action) const {
  if (folders_.empty() || !guard_.d_.folders_in_use) return true;
  // Fetched anew at each check, since activities may have begun or ended while a box was open. The
  // held folders are then tried in the order held, and only the first one in use is logged.
  const std::vector<FolderUse> uses = guard_.d_.folders_in_use();
  for (const std::filesystem::path& folder : folders_) {
    if (const std::optional<FolderUse> use = use_of(uses, folder)) {
      // After folders_free("Resume focus stack"), a later folder dialog captioned "Session" that
      // finds a held folder in use logs under "Resume focus stack"; without that call it logs
      // under "Session".
      const std::string_view named = folders_action_.empty() ? action : std::string_view(folders_action_);
      guard_.d_.log(in_use_line(named, folder, use->by), std::string(C_WARN));
      return false;
    }
  }
  return true;
}

template <class Answer, class Ask>
std::optional<Answer> Questions::asked(std::string_view action, Ask&& ask) const {
  // A box not opened, a cancelled one and an answer that came too late all give nullopt, so
  // callers cannot tell them apart; choose() has its own steps because it must.
  if (!may_open(action)) return std::nullopt;
  std::optional<Answer> answer = guard_.in_box(std::forward<Ask>(ask));
  // Cancelled: nothing is done whatever happened meanwhile.
  if (!answer) return std::nullopt;
  if (!may_act(action)) return std::nullopt;
  return answer;
}

Reply Questions::ask(const std::string& title, const std::string& text) const {
  // The bool is wrapped so that Cancel counts as an answer: optional(false) holds a value, passes
  // through may_act and becomes Reply::no. Only a refusal by may_open or may_act leaves it empty
  // and gives dropped.
  const std::optional<bool> answer =
      asked<bool>(title, [&](Prompter& p) { return std::optional<bool>(p.ask(title, text)); });
  if (!answer) return Reply::dropped;
  return *answer ? Reply::yes : Reply::no;
}

bool Questions::confirm(const std::string& title, const std::string& text) const {
  if (!may_open(title)) return false;
  const bool yes = guard_.in_box([&](Prompter& p) { return p.ask(title, text); });
  // On Cancel the right side is not evaluated, so no check runs and no reason is logged for
  // something the user did not want.
  return yes && may_act(title);
}

Pick Questions::choose(const std::string& title, const std::string& text,
                      const std::vector<std::string>& options) const {
  if (!may_open(title)) return Pick{.index = std::nullopt, .dropped = true};
  const std::optional<std::size_t> picked = guard_.in_box([&](Prompter& p) { return p.choose(title, text, options); });
  // A position past the end counts as cancelled: with 3 options, 3 or more returns an empty Pick
  // with `dropped` false.
  if (!picked || *picked >= options.size()) return {};
  if (!may_act(title)) return Pick{.index = std::nullopt, .dropped = true};
  return Pick{.index = picked};
}

std::optional<std::filesystem::path> Questions::folder(const std::string& caption,
                                                      const std::filesystem::path& start) const {
  return asked<std::filesystem::path>(caption, [&](Prompter& p) { return p.folder(caption, start); });
}

std::optional<std::filesystem::path> Questions::file(const std::string& caption, const std::filesystem::path& start,
                                                    const std::string& filter) const {
  return asked<std::filesystem::path>(caption, [&](Prompter& p) { return p.file(caption, start, filter); });
}

std::optional<std::size_t> Questions::menu(const std::vector<std::string>& entries, ScreenPoint at,
                                          const std::function<std::string(std::size_t)>& action) const {
  // What a menu would do is known once an entry is chosen: a menu not opened says nothing.
  if (!may_open({})) return std::nullopt;
  std::optional<std::size_t> chosen = guard_.in_box([&](Prompter& p) { return p.menu(entries, at); });
  if (!chosen || *chosen >= entries.size()) return std::nullopt;
  // `action` is called only with a position inside `entries`, so it may index by it without a
  // check of its own.
  if (!may_act(action(*chosen))) return std::nullopt;
  return chosen;
}

std::optional<std::string> Questions::ask_name(const std::string& action, const std::string& default_name,
                                              const std::string& own_name, const std::string& alias) const {
  return asked<std::string>(action, [&](Prompter& p) { return p.ask_name(default_name, own_name, alias); });
}

}  // namespace pivotta
