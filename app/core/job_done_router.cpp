#include "app/core/job_done_router.h"

#include <utility>

namespace pivotta {

void JobDoneRouter::add(const std::string& name, Handler handler) {
  routes_.push_back({name, false, std::move(handler)});
}

void JobDoneRouter::add_prefix(const std::string& prefix, Handler handler) {
  routes_.push_back({prefix, true, std::move(handler)});
}

bool JobDoneRouter::route(const std::string& mac, const std::string& name, const Json& result) const {
  // By index: a handler may add routes or route again while it runs.
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    const Route& r = routes_[i];
    const bool hit = r.prefix ? name.compare(0, r.name.size(), r.name) == 0 : name == r.name;
    if (!hit) continue;
    const Handler handler = r.handler;  // a copy survives the list growing under it
    if (handler) handler(mac, name, result);
    return true;
  }
  return false;
}

std::string JobDoneRouter::error_of(const Json& result) {
  if (!result.is_object()) return {};
  const auto it = result.find("error");
  if (it == result.end()) return {};
  // A move's "error" on success is its landing error, a number (or null when the
  // axis gave no reading): not a failure.
  return it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace pivotta
