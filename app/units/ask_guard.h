// AskGuard: the one way the window's handlers ask the user something (the OK /
// Cancel question, a choice of buttons, a menu, the name dialog, a folder or
// file dialog, a notice or a warning). Every box runs a nested event loop:
// while it is open links report and end, the axes are rebuilt, a worker's
// answer arrives and a run may start, and the window may begin to close. So a
// handler asks through the Questions made about what it read before asking
// (the units it will act on, HeldUnits), which check it all again once the
// answer is in:
//
//   const Questions q = asking.about(HeldUnits::of_axes(gear, {"PAN", "TILT"}));
//   if (!q.confirm("Panorama", text)) return;
//
// After the answer, in this order: the window began to close (nothing is done,
// nothing said); a held unit is gone (gone_line); a held axis moved to another
// unit or device axis while its unit is still linked (units_changed_line, as
// for keeping below); a run started while the box was open ("<action>: a run
// started while the question was open -- nothing was done."); a held folder is
// in use by another activity (in_use_line). The lines are in the warning
// colour, and the answer then counts as none.
//
// A press holds the folders it will write into or take photos from, as it
// holds its units: START its watch folder, RESUME its session as well, the card
// import its session, an export its session and the photos' folders. It asks
// folders_free before it begins, whether or not it asks anything, and every
// answer is checked again against what the window's activities use then (the
// line naming the action folders_free named). What it held is what its
// activity then reports as in use while it goes (folders(), into the tab's
// FolderHolds), so the list is written once:
//
//   Questions q = asking.about(HeldUnits::of_axes(gear, {"SLIDE"}));
//   q.hold(session);
//   if (!q.folders_free("Resume focus stack") || !q.confirm("Resume focus stack", text)) return;
//   run_holds_.begin(q.folders());
// A handler that works beside a run (a folder for an export, the card
// import) says so (BesideRuns::yes): the busy state is not its concern. A
// question is not opened at all while the window closes, or while a run goes
// for a handler that does not work beside one ("<action>: a run is going --
// nothing was done.", in the warning colour).
//
// A press that acts on more than the units it holds (the set of units it
// stores on, the axes a run will drive) says what must still be as it read it
// (Questions::keeping); when it is not, after the unit check: "<action>: the
// units changed while the question was open -- nothing was done." What the
// press read before the box (the plan, the shots, the keys) it copies and hands
// on itself: the box's loop may change the tab's own state. A press that goes
// on after a box asked elsewhere (PANORAMA START after the role offer it
// declined, which the gear asks) checks the same with may_go_on before it acts.
//
// Work that ends in a question of its own (RESUME's search) hands its answer
// to when_no_box, so that question never opens inside another box: it runs at
// once when no box is open, else once the last box has closed and the handler
// that opened it has returned.
//
// GUI thread only. Time: the Deps' scheduler, for answers kept waiting.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/log_fn.h"
#include "app/core/services.h"
#include "app/units/held_folders.h"
#include "app/units/held_units.h"

namespace pivotta {

class AskGuard;

// "<action>: a run started while the question was open -- nothing was done."
std::string run_started_line(std::string_view action);
// "<action>: a run is going -- nothing was done."
std::string run_going_line(std::string_view action);
// "<action>: the units changed while the question was open -- nothing was done."
std::string units_changed_line(std::string_view action);

// How a handler stands to the runs: what it does starts or changes what a run
// uses (no), or it works beside any run (yes).
enum class BesideRuns { no, yes };

// An answer a handler may act on whichever it is, or none (dropped: the
// handler may no longer act, and the log says why when there is a why).
enum class Reply { yes, no, dropped };

// The option picked in a choice, when the handler may still act on it;
// `dropped` when one was picked but too late to act on (said in the log), as
// against a choice cancelled.
struct Pick {
  std::optional<std::size_t> index;
  bool dropped = false;
};

// The questions of one press, each checked after its answer against what the
// press held. The action named in the log is the question's title (a folder or
// file dialog's caption). Made by AskGuard::about; it refers to the guard,
// which outlives it.
class Questions {
 public:
  // True for OK, when the handler may still act on it.
  bool confirm(const std::string& title, const std::string& text) const;
  // For a handler that acts on Cancel too.
  Reply ask(const std::string& title, const std::string& text) const;
  // The option picked (a position in `options`).
  Pick choose(const std::string& title, const std::string& text, const std::vector<std::string>& options) const;
  std::optional<std::filesystem::path> folder(const std::string& caption, const std::filesystem::path& start) const;
  std::optional<std::filesystem::path> file(const std::string& caption, const std::filesystem::path& start,
                                            const std::string& filter) const;
  // The entry chosen; `action` names what the chosen entry does, for the log.
  std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at,
                                  const std::function<std::string(std::size_t chosen)>& action) const;
  // The name given in the name dialog (see Prompter::ask_name), `action` its title.
  std::optional<std::string> ask_name(const std::string& action, const std::string& default_name,
                                      const std::string& own_name, const std::string& alias) const;

  // Whether the handler may still act after a box it did not ask through
  // these questions (the gear's role offer asks its own), checked and said as
  // after an answer, `action` named; true when nothing changed.
  bool may_go_on(std::string_view action) const { return may_act(action); }

  // These questions, whose answer also counts only while `still_so` holds
  // after it (checked after the held units).
  Questions keeping(std::function<bool()> still_so) const;
  // The press will write into `folder` (or take photos from it); an empty path
  // holds nothing. A press may hold more after an answer (the card import its
  // session, once it is chosen).
  void hold(std::filesystem::path folder);
  // Whether no other activity uses a held folder now; when one does, why is
  // logged (in_use_line with `action`, the warning colour). `action` is also
  // what the line names when a later answer finds a held folder in use, whatever
  // that question's title (a folder dialog's caption, MOTION's "Real-time move").
  bool folders_free(std::string_view action);
  // The folders held, in the order held: what the press's activity holds while it goes.
  const std::vector<std::filesystem::path>& folders() const { return folders_; }

 private:
  friend class AskGuard;
  Questions(AskGuard& guard, HeldUnits held, BesideRuns beside);

  // Whether the box may open now; a run going is said for `action` (empty: not said).
  bool may_open(std::string_view action) const;
  // Whether the handler may act on the answer now; when not, why is logged.
  bool may_act(std::string_view action) const;
  // Whether no other activity uses a held folder now; the line names the
  // action folders_free named, else `action`.
  bool folders_unused(std::string_view action) const;
  // `ask` of the prompter inside the guard's count of open boxes, then the checks.
  template <class Answer, class Ask>
  std::optional<Answer> asked(std::string_view action, Ask&& ask) const;

  AskGuard& guard_;
  HeldUnits held_;
  BesideRuns beside_;
  std::function<bool()> still_so_;
  std::vector<std::filesystem::path> folders_;
  std::string folders_action_;  // the action folders_free named (none yet: the question's title)
};

class AskGuard {
 public:
  struct Deps {
    Prompter& prompter;
    Scheduler& scheduler;           // answers kept waiting for the last box to close
    std::function<bool()> busy;     // something drives the units now
    std::function<bool()> closing;  // the window has begun to close
    LogFn log;
    // The folders the window's activities use now (none: no folder is in use).
    std::function<std::vector<FolderUse>()> folders_in_use = {};
  };

  explicit AskGuard(Deps deps);
  ~AskGuard();
  AskGuard(const AskGuard&) = delete;
  AskGuard& operator=(const AskGuard&) = delete;

  // The questions of one press that acts on `held` (nothing held: no unit that can go).
  Questions about(HeldUnits held = {}, BesideRuns beside = BesideRuns::no);
  // A notice, a box like the others (shown while the window closes too);
  // whether a handler may go on after it (false once closing has begun).
  bool notice(const std::string& title, const std::string& text);
  // The same for a notice of something that went wrong (a warning box).
  bool warning(const std::string& title, const std::string& text);

  // One of the guard's boxes is open now.
  bool box_open() const { return open_ > 0; }
  // `fn` now when no box is open; else on the GUI thread once the last box has
  // closed and the handler that opened it has returned (never inside a box).
  // Dropped when the guard is gone by then.
  void when_no_box(std::function<void()> fn);
  // `show` (a box of the window's own that runs its loop and returns once it
  // has closed) counted as an open box, like the guard's questions.
  void own_box(const std::function<void()>& show);

 private:
  friend class Questions;

  // `ask` counted as an open box; the answers that waited for it go on once
  // the last box has closed.
  template <class Fn>
  auto in_box(Fn&& ask);
  void boxes_closed();

  Deps d_;
  int open_ = 0;
  std::vector<std::function<void()>> waiting_;
  // Reset as the guard goes: an answer still queued then is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pivotta
