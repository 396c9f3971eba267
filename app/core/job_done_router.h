// The one place every finished unit-link job arrives: the window's job_done slot
// hands each result to the handler registered for its job name. The tabs register
// their own names, so the CONTROL tab's moves, the ring checks, the unwinds and the
// tuning each see only their own results, and a job nobody registered is ignored.
//
// Handlers are tried in the order they were added; the first whose name matches
// takes the result. A name matches exactly, or as a prefix when registered with
// add_prefix ("unwind" takes "unwind PAN"). GUI thread only. A handler may route
// again (STOP emits job_done on the GUI thread while a handler runs), so the list
// is not locked and routing holds no iterator across a handler's call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

class JobDoneRouter {
 public:
  using Handler = std::function<void(const std::string& mac, const std::string& name, const Json& result)>;

  // A handler for one job name exactly.
  void add(const std::string& name, Handler handler);
  // A handler for every job name that starts with `prefix`.
  void add_prefix(const std::string& prefix, Handler handler);

  // Hands the result to the first matching handler; false when none matched.
  bool route(const std::string& mac, const std::string& name, const Json& result) const;

  // The error text of a job result: the text under "error" of a map, else empty.
  static std::string error_of(const Json& result);

 private:
  struct Route {
    std::string name;
    bool prefix = false;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace pivotta
