/*
 * Checks how the result of a finished job finds its handler by the job's name. Exact names and
 * prefixes share one order, the order they were added, and route() hands the mac, the name and the
 * result to the first match alone. It returns whether there was one. Handlers run inside route(),
 * so they may call the router again, and error_of() gives them the error text of a result.
 */
#include "app/core/job_done_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pivotta {
namespace {

TEST(JobDoneRouter, FirstMatchingHandlerTakesTheResultInOrderAdded) {
  JobDoneRouter router;
  std::vector<std::string> seen;
  router.add("move by", [&](auto&, auto& name, auto&) { seen.push_back("moveby:" + name); });
  router.add("ring check", [&](auto&, auto& name, auto&) { seen.push_back("ring:" + name); });
  router.add_prefix("unwind", [&](auto&, auto& name, auto&) { seen.push_back("unwind:" + name); });
  router.add("tune", [&](auto& mac, auto&, auto&) { seen.push_back("tune:" + mac); });
  // An empty prefix matches every name, so this route has to be added last. "move byx" reaches it
  // because add() compares whole names and "move by" is not equal.
  router.add_prefix("", [&](auto&, auto&, auto&) { seen.push_back("late catch-all"); });

  struct Case { const char* name; bool routed; };
  for (const Case& c : {Case{"move by", true}, Case{"unwind PAN", true}, Case{"ring check", true},
                        Case{"tune", true}, Case{"move byx", true}}) {
    EXPECT_EQ(router.route("AA", c.name, Json::object()), c.routed) << c.name;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"moveby:move by", "unwind:unwind PAN", "ring:ring check",
                                            "tune:AA", "late catch-all"}));
}

// "tuned" starts with the registered "tune" but is refused, as only add_prefix() matches
// beginnings.
TEST(JobDoneRouter, UnregisteredNamesAreIgnored) {
  JobDoneRouter router;
  int calls = 0;
  router.add("tune", [&](auto&, auto&, auto&) { ++calls; });
  EXPECT_FALSE(router.route("AA", "tuned", Json::object()));
  EXPECT_FALSE(router.route("AA", "", Json::object()));
  EXPECT_EQ(calls, 0);
}

// The 64 additions are meant to make the router's storage grow while a handler out of it is still
// running, so that handler and its captures must stay valid. The nested route() then finishes
// before the outer one returns.
TEST(JobDoneRouter, AHandlerMayRouteAgainAndAddRoutesWhileItRuns) {
  JobDoneRouter router;
  std::vector<std::string> seen;
  router.add("first", [&](auto& mac, auto&, auto&) {
    seen.push_back("first");
    for (int i = 0; i < 64; ++i) router.add("added", [](auto&, auto&, auto&) {});
    router.route(mac, "second", Json{{"error", "stopped"}});
  });
  router.add("second", [&](auto&, auto&, auto& result) { seen.push_back(JobDoneRouter::error_of(result)); });
  EXPECT_TRUE(router.route("AA", "first", nullptr));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "stopped"}));
}

// An empty string stands for no error. The array and the bare string both contain the word error,
// yet have no such key.
TEST(JobDoneRouter, ErrorOfReadsOnlyAMapsErrorKey) {
  EXPECT_EQ(JobDoneRouter::error_of(Json{{"error", "no reply"}}), "no reply");
  EXPECT_EQ(JobDoneRouter::error_of(Json{{"ok", true}}), "");
  EXPECT_EQ(JobDoneRouter::error_of(Json::array({"error"})), "");
  EXPECT_EQ(JobDoneRouter::error_of(Json("error")), "");
  EXPECT_EQ(JobDoneRouter::error_of(nullptr), "");
}

}  // namespace
}  // namespace pivotta
