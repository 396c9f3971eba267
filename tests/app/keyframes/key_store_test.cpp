// The key list as the settings keep it, the time order and the shift back to
// 0.0 after a deletion.
#include "app/keyframes/key_store.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/json_writer.h"

namespace pivotta {
namespace {

// Comparing text rather than parsed values also pins the order of the members and the number
// format, such as a stored 0 being written back as 0.0.
std::string compact(const Json& j) {
  return daderuvid::json::dumps(j);
}

std::vector<double> times(const MotionKeys& keys) {
  std::vector<double> out;
  for (const MotionKey& k : keys) out.push_back(k.t);
  return out;
}

// Damage is contained at the smallest level: a bad member is dropped from its key, and a key is
// dropped from the list when it has no numeric t. Nothing is converted on the way, so the text "5"
// and the value true do not count as numbers.
TEST(KeyStore, RestoringKeepsWhatCanBeReadAndDropsWhatCannot) {
  struct Case {
    const char* name;
    const char* stored;
    const char* restored;  // the keys written back
  };
  // Two stamps look alike but differ: an empty rt is dropped, while one with a null slot and an
  // empty sess is kept. Members the store does not know survive and are written after the known
  // ones. Restoring does not sort either; a list stored as 5, 0 comes back that way.
  const Case cases[] = {
      {"a number, a text and a record restore one key", R"([3, "x", {"t": 0, "v": {"PAN": 1.5}}, null, [1]])",
       R"([{"t": 0.0, "v": {"PAN": 1.5}}])"},
      {"a missing v is an empty map", R"([{"t": 2.5}])", R"([{"t": 2.5, "v": {}}])"},
      {"a null v is an empty map", R"([{"t": 2.5, "v": null}])", R"([{"t": 2.5, "v": {}}])"},
      {"v keeps its numbers only", R"([{"t": 1, "v": {"PAN": null, "TILT": "3", "SLIDE": 4, "TURN": true}}])",
       R"([{"t": 1.0, "v": {"SLIDE": 4.0}}])"},
      {"a key without a numeric t is dropped",
       R"([{"v": {"PAN": 1}}, {"t": "5", "v": {}}, {"t": null}, {"t": true}, {"t": 7, "v": {}}])",
       R"([{"t": 7.0, "v": {}}])"},
      {"a weight that is not a number is dropped", R"([{"t": 0, "w": "0.3"}, {"t": 1, "w": 0.25}])",
       R"([{"t": 0.0, "v": {}}, {"t": 1.0, "v": {}, "w": 0.25}])"},
      {"an interp that is not text is dropped", R"([{"t": 0, "interp": 3}, {"t": 1, "interp": "bogus"}])",
       R"([{"t": 0.0, "v": {}}, {"t": 1.0, "v": {}, "interp": "bogus"}])"},
      {"sess and rt that are not objects are dropped", R"([{"t": 0, "sess": "A@1", "rt": [0]}])",
       R"([{"t": 0.0, "v": {}}])"},
      {"a stamp keeps its slot, tokens and positions",
       R"([{"t": 0, "sess": {"PAN": "A@1.000", "TILT": 5}, "rt": {"slot": 0, "sess": {"PAN": "A@1.000"}, "at": {"PAN": 1.25}}}])",
       R"([{"t": 0.0, "v": {}, "sess": {"PAN": "A@1.000"}, "rt": {"slot": 0, "sess": {"PAN": "A@1.000"}, "at": {"PAN": 1.25}}}])"},
      {"a stamp to store again keeps its empty slot", R"([{"t": 0, "rt": {"slot": null, "sess": {}}}])",
       R"([{"t": 0.0, "v": {}, "rt": {"slot": null, "sess": {}}}])"},
      {"an empty stamp is no stamp", R"([{"t": 0, "rt": {}}])", R"([{"t": 0.0, "v": {}}])"},
      {"unknown members are kept", R"([{"label": "a", "t": 0, "v": {}, "note": [1]}])",
       R"([{"t": 0.0, "v": {}, "label": "a", "note": [1]}])"},
      {"the stored order is kept", R"([{"t": 5}, {"t": 0}])", R"([{"t": 5.0, "v": {}}, {"t": 0.0, "v": {}}])"},
      {"not a list", R"({"t": 0})", R"([])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compact(store_keys(restore_keys(Json::parse(c.stored)))), c.restored);
  }
}

// The second key's empty sess must survive the trip, unlike an empty rt. Comparing the JSON and
// then the keys checks both directions, so a member lost on reading or on writing shows up.
TEST(KeyStore, AStoredListReadsBackAsTheSameKeys) {
  const Json stored = Json::parse(
      R"([{"t": 0.0, "v": {"PAN": -12.5, "TILT": 3.0}, "interp": "ease", "w": 0.4, "sess": {"PAN": "A@1.000"},)"
      R"( "rt": {"slot": 0, "sess": {"PAN": "A@1.000"}, "at": {"PAN": -12.5}}},)"
      R"( {"t": 10.0, "v": {"PAN": 30.0}, "interp": "linear", "w": 0.95, "sess": {}}])");
  const MotionKeys keys = restore_keys(stored);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].mode(), Interp::LINEAR);
  EXPECT_EQ(store_keys(keys), stored);
  EXPECT_EQ(restore_keys(store_keys(keys)), keys);
}

// The two keys at 5 differ in their label alone, so b1 before b2 shows that equal times keep their
// order. The label is an unknown member, which is why it is read from extra.
TEST(KeyStore, SortingIsStableByTime) {
  MotionKeys keys = restore_keys(Json::parse(
      R"([{"t": 10, "label": "c"}, {"t": 0, "label": "a"}, {"t": 5, "label": "b1"}, {"t": 5, "label": "b2"}])"));
  sort_keys(keys);
  std::vector<std::string> labels;
  for (const MotionKey& k : keys) labels.push_back(k.extra.at("label").get<std::string>());
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b1", "b2", "c"}));
}

TEST(KeyStore, AfterADeletionTheFirstKeyIsBackAtZero) {
  struct Case {
    const char* name;
    std::vector<double> before;  // the keys left by the deletion
    std::vector<double> after;
    bool moved;
  };
  const Case cases[] = {
      {"K1 of 0/4/10 deleted", {4.0, 10.0}, {0.0, 6.0}, true},
      {"K1 of 0/2.5/7.25 deleted", {2.5, 7.25}, {0.0, 4.75}, true},
      {"a restored list that began at 1.0", {1.0, 3.333, 6.0}, {0.0, 2.33, 5.0}, true},
      {"already at zero", {0.0, 3.333}, {0.0, 3.333}, false},
      {"no keys", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    for (double t : c.before) keys.emplace_back().t = t;
    EXPECT_EQ(shift_to_zero(keys), c.moved);
    EXPECT_EQ(times(keys), c.after);
  }
}

}  // namespace
}  // namespace pivotta
