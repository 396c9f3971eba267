#include "app/keyframes/collect_key.h"

#include <set>
#include <utility>

#include "app/jobs/small_jobs.h"
#include "app/keyframes/rt_jobs.h"

namespace pivotta {

namespace {

// The future of a job on `link`, or none when the link is missing or the
// submit itself failed.
std::optional<JobFuture> submit_to(const std::shared_ptr<ILink>& link, const std::string& name, Job job) {
  if (!link) return std::nullopt;
  try {
    return link->submit(name, std::move(job));
  } catch (...) {
    return std::nullopt;
  }
}

// The job's result once settled within `seconds`; none on a time-out or a failure.
std::optional<Json> result_within(const std::optional<JobFuture>& future, double seconds) {
  if (!future) return std::nullopt;
  try {
    if (!future->wait_for(seconds)) return std::nullopt;
    return future->get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void collect_key_now(BridgeSink& bridge, const CollectKeyArgs& args) noexcept {
  Json positions = Json::object();
  bool ok = args.slot.has_value();
  try {
    std::vector<std::optional<JobFuture>> reads;
    for (const KeyAxis& a : args.links) {
      reads.push_back(submit_to(a.link, "where", [sdk = a.sdk](ILink& link, UnitDevice& dev) {
        return job_where(link, dev, sdk);
      }));
    }
    for (std::size_t i = 0; i < args.links.size(); ++i) {
      const std::optional<Json> r = result_within(reads[i], KEY_READ_WAIT_S);
      const bool known = r && r->is_object() && r->contains("pos") && (*r)["pos"].is_number();
      positions[args.links[i].axis] = known ? (*r)["pos"] : Json(nullptr);
    }
    if (ok && args.store) {
      std::set<std::string> seen;
      std::vector<std::optional<JobFuture>> stores;
      for (const KeyAxis& a : args.links) {
        if (!a.link) continue;
        if (!seen.insert(a.link->mac()).second) continue;
        stores.push_back(submit_to(a.link, "store key", [sdk = a.sdk, slot = *args.slot](ILink& link, UnitDevice& dev) {
          return job_store_key(link, dev, sdk, slot);
        }));
      }
      for (const auto& store : stores) {
        const std::optional<Json> r = result_within(store, KEY_STORE_WAIT_S);
        const bool stored = r && r->is_object() && r->contains("ok") && (*r)["ok"].is_boolean() && (*r)["ok"].get<bool>();
        if (!stored) ok = false;
      }
    }
  } catch (...) {
    // What could not be read stays null; a store that could not be awaited failed.
    ok = false;
  }
  try {
    Json rt = Json::object();
    rt["slot"] = args.slot ? Json(*args.slot) : Json(nullptr);
    rt["ok"] = ok;
    rt["id"] = args.request_id;
    positions["_rt"] = std::move(rt);
    bridge.motion_pos(positions);
  } catch (...) {
    // The window is going away; nobody is left to tell.
  }
}

void collect_key(WorkerSet& workers, BridgeSink& bridge, CollectKeyArgs args) {
  workers.start("keypos", [&bridge, args = std::move(args)] { collect_key_now(bridge, args); });
}

}  // namespace pivotta
