#pragma once
// The dolly path group of a connected unit (device.path): what path the dolly
// holds and which step of making one the unit waits for, giving up a making,
// driving a dolly that was pushed off its line or arc back onto it, and making
// a line, an instant path or an arc taught in steps. It serves a dolly on its
// own and a head whose layout has a dolly (the head relays the commands and
// reports the dolly's path in its own status).
//
// The group keeps nothing about the path: every answer is read afresh from the
// unit's latest status, and every wait asks the unit for its status every
// POLL seconds through the group's time base. The path commands await no reply.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "daderuvid/api/pose_session.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

// The kind of path a dolly holds, in declaration order.
enum class PathKind : std::uint8_t { LINE, ARC, INSTANT, CIRCLE };
// "line", "arc", "instant", "circle".
std::string_view path_kind_value(PathKind kind);
// The kind a reported path-type number stands for: 0, 1 and 4 a line, 2 an arc,
// 3 a circle, 5 an instant path; none for any other number.
std::optional<PathKind> path_kind_of(std::int64_t number);

// The step a path being made waits for, in declaration order.
enum class PathStep : std::uint8_t { ALIGN_HEAD, FIRST_AIM, POSITIONING, SECOND_AIM, POINTS };
// "align_head", "first_aim", "positioning", "second_aim", "points".
std::string_view path_step_value(PathStep step);
// The value with its underscores as blanks: "first aim".
std::string path_step_text(PathStep step);
// The step a reported path-making state stands for: 1 and 2 the first aim, 4
// and 6 positioning, 5 the second aim, 7 aligning the head, 8 and 9 points;
// none for 0, 3 and any number not listed.
std::optional<PathStep> path_step_of(std::int64_t number);

struct PathControlOptions {
  std::function<bool()> has_dolly;  // required: whether the unit's layout has a dolly
  std::function<void()> power;      // required: powers the motors; raises no session error
  TimebaseRef time = nullptr;       // none: a default time base
};

struct MakePathOptions {
  bool replace = false;  // replace a path the dolly already holds
};

struct PathWaitOptions {
  double timeout = 60.0;  // seconds; zero or less tries once, a non-finite value is refused
};

class PathControl {
 public:
  static constexpr double POLL = 0.15;   // interval of every wait
  static constexpr double QUICK = 10.0;  // the short waits
  static constexpr double DRIVE = 60.0;  // default wait where the user or the dolly must move
  static constexpr std::int64_t NO_PATH = 6;

  // Sends nothing.
  PathControl(std::shared_ptr<PoseSession> session, PathControlOptions options);

  // From the latest reading; none on a unit without a dolly, before the first
  // status, and while the dolly has no path.
  std::optional<PathKind> kind() const;
  // None while no path is being made.
  std::optional<PathStep> step() const;
  bool is_off_path() const;
  bool is_recovering() const;

  // Gives up a path being made; sends nothing when none is.
  void cancel();
  // Drives the dolly back onto its line or arc and returns once it is there.
  void recover(const PathWaitOptions& options = {});

  // Make a line (from the direction the dolly faces) or an instant path, and
  // return once it is made.
  void make_line(const MakePathOptions& options = {});
  void make_instant(const MakePathOptions& options = {});
  // Starts an arc; returns the step that opens it, ALIGN_HEAD or FIRST_AIM.
  PathStep make_arc(const MakePathOptions& options = {});
  // The arc's steps, each answering the step the unit waits for.
  PathStep head_aligned();
  PathStep mark_first_aim(const PathWaitOptions& options = {});
  void mark_second_aim(const PathWaitOptions& options = {});

  // "PathControl(<unit name>, <kind>)", "no path" for none.
  std::string text() const;

 private:
  struct Reading {
    std::optional<std::int64_t> type;
    bool valid_path = false;
    std::optional<std::int64_t> create_state;
    bool disturbed = false;
    bool recovering = false;
  };
  Reading read() const;
  std::string name() const;
  std::string step_text() const;

  void require(std::string_view command) const;
  void require_step(PathStep step, std::string_view command);
  void refresh();
  bool wait(const std::function<bool()>& test, double timeout);
  static void check_timeout(std::string_view command, double timeout);

  void make_at_once(PathKind kind, std::string_view command, bool replace);
  void start(PathKind kind, std::string_view command, bool replace);
  PathStep await_step(const std::function<bool(PathStep)>& test, std::string_view command, double timeout);
  void await_made(PathKind kind, std::string_view command, double timeout);
  [[noreturn]] void give_up(std::string_view command, std::string_view why = {});

  std::shared_ptr<PoseSession> session_;
  std::function<bool()> has_dolly_;
  std::function<void()> power_;
  TimebaseRef time_;
};

}  // namespace daderuvid
