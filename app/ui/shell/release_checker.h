#pragma once
// The release check's request: one GET of the code host's latest-release
// resource, with the two headers the host asks for, redirects followed and a
// time-out on every wait for the connection and for data. The request runs
// asynchronously on Qt's network access: nothing waits, and the answer (or the
// failure) comes back as one UpdateResult on the GUI thread. A check that is
// abandoned, or whose checker is gone, reports nothing.
//
// Qt Network is reached through the check's own module (module/release_net.h),
// loaded at the first check, not when the program starts. When the module
// cannot be loaded, every check ends as one without a connection does, its
// failure naming Qt Network, on a later turn of the event loop as an answer
// would; the log (set_log) gets the module's file and the loader's reason.
//
// GUI thread only. Time: Qt's transfer time-out, on real time.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "app/core/log_fn.h"
#include "app/core/release_check.h"

namespace pivotta {

namespace release_net {
class Requests;
}

// The failure of every check when Qt Network cannot be loaded, as "no connection (...)" shows it.
inline constexpr std::string_view NO_NETWORK_LIBRARY = "Qt Network could not be loaded";

class ReleaseChecker final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const UpdateResult& result, bool asked)>;

  // Asks `url`, waiting at most `timeout_s` seconds for the connection and for
  // each piece of the answer.
  ReleaseChecker(std::string url, double timeout_s, QObject* parent = nullptr);
  ~ReleaseChecker() override;

  // Starts one check and returns at once; `done` runs once when it has ended.
  // Two checks at once each end on their own.
  void start(bool asked, Done done);
  // Every check under way is dropped and reports nothing.
  void abandon();
  // Checks under way.
  int pending() const;
  // Where the checker writes what the result does not hold: once per checker,
  // at the first check that finds the module unloadable, the module and the
  // files refused or the folders looked in (in amber). None: nothing is written.
  void set_log(LogFn log) { log_ = std::move(log); }

 private:
  std::string url_;
  int timeout_ms_;
  // The module's requests, made at the first check.
  std::unique_ptr<release_net::Requests> requests_;
  LogFn log_;
  bool said_module_ = false;
};

}  // namespace pivotta
