// Services: everything the main window is built from, handed in at start-up so
// that no code reaches for a global. The program fills it with the real implementations
// (the Qt prompter, timers and URL opener, the library's backend, the real
// clock); the window's tests fill it with fakes.
//
// The window and its panels use it on the GUI thread; the clock, the backend and
// the worker set are also shared with the workers, which may use them from any
// thread. The scheduler runs its callbacks on the GUI thread; prompts block the
// GUI thread in their own event loop, as a modal dialog does. Time: the
// scheduler counts its delays on the toolkit's timers; everything else reads the
// clock it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/identity.h"
#include "app/core/values.h"

namespace pivotta {

class BridgeSink;
class EngineFactory;  // makes the camera engines (engine_factory.h)
class ILink;
class UnitBackend;
class WorkerSet;
struct Paths;

// A repeating callback of the scheduler.
class Ticker {
 public:
  virtual ~Ticker() = default;
  // No more ticks; a second stop does nothing.
  virtual void stop() = 0;
  virtual bool active() const = 0;
};

// Callbacks on the GUI thread after a delay.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // `fn` once, `seconds` from now.
  virtual void after(double seconds, std::function<void()> fn) = 0;
  // `tick` every `seconds`, from `seconds` from now, until the ticker is stopped
  // or destroyed.
  virtual std::unique_ptr<Ticker> every(double seconds, std::function<void()> tick) = 0;
};

// A point on the screen, in the desktop's pixels (where a menu opens).
struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Questions and notices for the user, each answered before the call returns.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // A yes-or-no question; true for yes.
  virtual bool ask(const std::string& title, const std::string& text) = 0;
  // One of `options`, by its position; none when the user cancels.
  virtual std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                            const std::vector<std::string>& options) = 0;
  // A folder, starting in `start`; none when the user cancels.
  virtual std::optional<std::filesystem::path> folder(const std::string& caption,
                                                      const std::filesystem::path& start) = 0;
  // A file to open, starting in `start`, offered through `filter` (such as
  // "JSON files (*.json)"); none when the user cancels.
  virtual std::optional<std::filesystem::path> file(const std::string& caption,
                                                    const std::filesystem::path& start,
                                                    const std::string& filter) = 0;
  virtual void notice(const std::string& title, const std::string& text) = 0;
  // A notice of something that went wrong (a warning box). A prompter with no
  // box of its own for it shows it as a notice.
  virtual void warning(const std::string& title, const std::string& text) { notice(title, text); }
  // A small pop-up menu of `entries` at `at`; the chosen entry's position, none
  // when the menu is closed without a choice.
  virtual std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at) = 0;
  // The name window of a unit: a name of the user's own, shown only in this
  // tool. `default_name` is what the tool shows without one, `own_name` the
  // name the unit itself keeps, `alias` the name given so far (empty: none).
  // The new name, blanks trimmed and at most 40 characters (empty: back to the
  // default name); none when the user cancels.
  virtual std::optional<std::string> ask_name(const std::string& default_name, const std::string& own_name,
                                              const std::string& alias) = 0;
};

// Opens web pages and folders in the desktop's own programs.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Whether the desktop took it; nothing is shown either way.
  virtual bool open_url(const std::string& url) = 0;
  virtual bool open_folder(const std::filesystem::path& folder) = 0;
};

// The keyboard's modifier keys as they are held now.
class Modifiers {
 public:
  virtual ~Modifiers() = default;
  virtual bool shift() const = 0;
};

// What the window asks of the operating system.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual bool is_windows() const = 0;
  // An environment variable; none when it is not set.
  virtual std::optional<std::string> environment(std::string_view name) const = 0;
  // Gives the process the identity the desktop shell groups its windows by
  // (before any window exists); a failure, or a system without one, is ignored.
  virtual void set_app_id(const std::string& id) = 0;
  // Switches the system's animations of one native window (opening, maximising,
  // minimising) off or back on; false where the system has no such switch or
  // refused it. `window` is the native handle (Qt's WId).
  virtual bool set_window_transitions(std::uintptr_t window, bool on) = 0;
};

// Makes the unit link of a scan row (with any keys the window added, such as the
// modules to link), shown under `display`, reporting through `bridge`. The link
// is started by the caller.
using LinkFactory = std::function<std::shared_ptr<ILink>(const Json& unit, const std::string& display,
                                                         std::shared_ptr<BridgeSink> bridge)>;

struct Services {
  std::shared_ptr<UnitBackend> backend;
  LinkFactory make_link;
  ClockRef clock;
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<Prompter> prompter;
  std::shared_ptr<UrlOpener> urls;
  std::shared_ptr<const Paths> paths;
  std::shared_ptr<Modifiers> modifiers;
  std::shared_ptr<Platform> platform;
  std::shared_ptr<EngineFactory> engines;
  // Started with --simulate: shown in the title and the log's header only.
  bool simulate = false;
  std::shared_ptr<WorkerSet> workers;
  // Makes every connection epoch of this run unique.
  std::string run_tag;
  // The release check's request: the latest-release resource of the code host
  // and the seconds it may wait to connect and for each piece of the answer.
  std::string release_api = std::string(UPDATE_API);
  double release_timeout = 8.0;
};

}  // namespace pivotta
