// The unit store: entries repaired when reached, stable references, first-seen order.
#include "app/core/unit_store.h"

#include <gtest/gtest.h>

#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::TempDir;

// The address used as the key wherever a test needs only one unit.
const char* const MAC = "C4:DE:E2:10:20:30";

// Entries compared as tables: the order of their fields does not matter here.
nlohmann::json table(const Json& v) { return nlohmann::json(v); }

// Each case runs the same stored value through read, which must leave the store alone, and then
// through entry, which repairs in place. The order matters: after entry the store would no longer
// show whether read had changed it.
TEST(UnitStore, EntryRepairsWhatItReaches) {
  // The complete default entry. A value that cannot be used as a table at all ends up as this,
  // while a table loses only the fields that are wrong.
  const Json full = {{"alias", ""}, {"use_as", "auto"}, {"profile", Json::object()}, {"tilt_ref", Json::object()}};
  const struct {
    // Carries the difference between no key at all and a key holding null; both must end as the
    // same full entry.
    const char* name;
    std::optional<Json> stored;  // empty: no value under the address
    Json expected;
  } cases[] = {
      {"missing", std::nullopt, full},
      {"null", nullptr, full},
      {"text", "junk", full},
      {"list", Json::array({1}), full},
      {"empty table", Json::object(), full},
      {"use_as in capitals", Json{{"use_as", "Pan"}},
       full},
      {"use_as a number", Json{{"use_as", 2}}, full},
      {"every role kept",
       Json{{"alias", "Desk"}, {"use_as", "tilt"}, {"profile", {{"pan", {{"rate", 17.5}}}}}, {"tilt_ref", {{"level", 1.5}}}},
       Json{{"alias", "Desk"}, {"use_as", "tilt"}, {"profile", {{"pan", {{"rate", 17.5}}}}}, {"tilt_ref", {{"level", 1.5}}}}},
      {"alias not text", Json{{"alias", 5}, {"use_as", "turntable"}},
       Json{{"alias", ""}, {"use_as", "turntable"}, {"profile", Json::object()}, {"tilt_ref", Json::object()}}},
      {"profile and tilt_ref not tables", Json{{"profile", Json::array()}, {"tilt_ref", "x"}}, full},
      {"extra field kept", Json{{"extra", {1, 2}}, {"use_as", "pan"}},
       Json{{"extra", {1, 2}}, {"use_as", "pan"}, {"alias", ""}, {"profile", Json::object()}, {"tilt_ref", Json::object()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json file = Json::object();
    // Without a stored value the key is left out altogether, so the first case starts from an
    // empty store.
    if (c.stored) file[MAC] = *c.stored;
    UnitStore store = UnitStore::from_file_value(file);
    // Read without repair in place: the same answers, and the store as it was.
    const UnitEntry read = store.read(MAC);
    EXPECT_EQ(table(Json{{"alias", read.alias}, {"use_as", read.use_as}, {"profile", read.profile},
                         {"tilt_ref", read.tilt_ref}}),
              table(Json{{"alias", c.expected["alias"]}, {"use_as", c.expected["use_as"]},
                         {"profile", c.expected["profile"]}, {"tilt_ref", c.expected["tilt_ref"]}}));
    // For the missing address this also proves that read adds no entry.
    EXPECT_EQ(store.to_json(), file);
    Json& entry = store.entry(MAC);
    EXPECT_EQ(table(entry), table(c.expected));
    // Reaching it again changes nothing more.
    EXPECT_EQ(table(store.entry(MAC)), table(c.expected));
    // The repair must show in what would be saved, not only in the reference handed out.
    EXPECT_EQ(table(store.to_json()[MAC]), table(c.expected));
    // The size is one in every case, so entry added the missing address once and the second call
    // added nothing.
    EXPECT_EQ(store.size(), 1u);
  }
}

// Callers may hold the reference from entry while other units are added, so the store must not
// move its entries when it grows. Keeping them directly in a vector would break this as soon as it
// reallocated.
TEST(UnitStore, EntriesAreTheStoresOwnAndStayPutAsTheStoreGrows) {
  UnitStore store;
  Json& first = store.entry("AA");
  first["alias"] = "Plate";
  // Enough additions to force a growing container to reallocate several times.
  for (int i = 0; i < 200; ++i) store.entry("M" + std::to_string(i));
  first["profile"]["pan"] = {{"rate", 16.0}};  // still the same entry
  EXPECT_EQ(store.entry("AA")["alias"], "Plate");
  EXPECT_EQ(store.to_json()["AA"]["profile"]["pan"]["rate"], 16.0);
  // Equal contents could also come from a copy; equal addresses show it is the very same object.
  EXPECT_EQ(&store.entry("AA"), &first);
}

TEST(UnitStore, FileKeepsFirstSeenOrderAndUnreachedEntriesAsTheyWere) {
  TempDir tmp;
  const std::filesystem::path file =
      tmp.write("pivotta_units.json", R"({"ZZ": {"alias": "last letter"}, "AA": null, "MM": 3})");
  UnitStore store = load_unit_store(file);
  EXPECT_EQ(store.file().found(), FileState::ok);
  // This is the order in the file, not the alphabetical one that a sorted map would give.
  EXPECT_EQ(store.macs(), (std::vector<std::string>{"ZZ", "AA", "MM"}));
  // Repairs the null where it stands, so AA keeps its second place, whereas BB is new and goes to
  // the end.
  store.entry("AA");
  store.entry("BB");
  // A value returned by save means that it failed.
  ASSERT_FALSE(store.save(0.0).has_value());

  const UnitStore back = load_unit_store(file);
  EXPECT_EQ(back.macs(), (std::vector<std::string>{"ZZ", "AA", "MM", "BB"}));
  EXPECT_EQ(*back.find("ZZ"), (Json{{"alias", "last letter"}}));  // not reached: not repaired
  EXPECT_EQ(*back.find("MM"), 3);
  EXPECT_EQ((*back.find("AA")).at("use_as"), "auto");
  // A lookup of an unknown address gives a null pointer and, the store being const, cannot add it.
  EXPECT_EQ(back.find("CC"), nullptr);
}

// The file is valid JSON, but its top level is a list, which counts as unreadable just the same.
// The old content must survive the first save under another name, since that save replaces the
// file.
TEST(UnitStore, AnUnreadableStoreIsEmptyAndKeptAtTheFirstSave) {
  TempDir tmp;
  const std::filesystem::path file = tmp.write("pivotta_units.json", "[\"not\", \"a\", \"table\"]");
  UnitStore store = load_unit_store(file);
  EXPECT_EQ(store.file().found(), FileState::unreadable);
  EXPECT_EQ(store.size(), 0u);
  store.entry(MAC)["alias"] = "Desk";
  ASSERT_FALSE(store.save(0.0).has_value());
  ASSERT_TRUE(store.file().kept_as().has_value());
  EXPECT_EQ(tmp.read(*store.file().kept_as()), "[\"not\", \"a\", \"table\"]");
  EXPECT_EQ(load_unit_store(file).find(MAC)->at("alias"), "Desk");
}

TEST(UnitStore, TellsAChangeSinceItWasLoadedOrSaved) {
  TempDir tmp;
  const std::filesystem::path file = tmp.write("pivotta_units.json", "{\"AA\": {\"alias\": \"Desk\"}}");
  UnitStore store = load_unit_store(file);
  EXPECT_FALSE(store.unsaved());
  // The alias is written through the reference, without the store being told, so unsaved has to
  // notice the content itself. Reaching the entry also fills in its missing fields.
  store.entry("AA")["alias"] = "Bench";
  EXPECT_TRUE(store.unsaved());
  ASSERT_FALSE(store.save(0.0).has_value());
  EXPECT_FALSE(store.unsaved());
}

}  // namespace
}  // namespace pivotta
