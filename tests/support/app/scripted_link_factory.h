#pragma once
// The window's link factory for tests on scripted links: each unit it connects
// gets a ScriptedLink named after its unit (epoch "1a2b.<last two digits>"),
// attached to the window's hub, its thread held in `workers`, and kept in
// `links` by address. `more` adds to each link's script.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/core/clock.h"
#include "app/core/services.h"
#include "app/core/worker_set.h"

namespace pivotta::testing {

inline LinkFactory scripted_links(ClockRef clock, std::shared_ptr<WorkerSet> workers,
                                  std::map<std::string, std::shared_ptr<ScriptedLink>>& links,
                                  std::function<void(LinkScript&)> more = {}) {
  return [clock, workers, &links, more](const Json& unit, const std::string& display,
                                        std::shared_ptr<BridgeSink> hub) -> std::shared_ptr<ILink> {
    const std::string mac = unit["mac"].get<std::string>();
    auto link = std::make_shared<ScriptedLink>(clock);
    link->script([&](LinkScript& sc) {
      sc.mac = mac;
      sc.display = display;
      sc.epoch = "1a2b." + mac.substr(mac.size() - 2);
      if (more) more(sc);
    });
    link->attach(std::move(hub));
    link->hold_thread_in(workers);
    links[mac] = link;
    return link;
  };
}

}  // namespace pivotta::testing
