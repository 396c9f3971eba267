#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/transport/ble_core.h"

namespace daderuvid {
namespace {

constexpr const char* DW = "5a861ccb-687b-459a-af01-347792f07a0c";
constexpr const char* DR = "c2720639-bdfc-4b8e-896d-b5bea0479976";
constexpr const char* IW = "7da5b2e6-071c-4601-9fde-ecaf291d0a04";
constexpr const char* IR = "eaa8212a-3551-4e98-adeb-0b68957a215a";

using Discovered = std::vector<std::pair<std::string, int>>;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The failure message of a resolution that must fail.
std::string failure_of(const DaderuvidDeviceModel& model, const Discovered& discovered, const char* name) {
  try {
    resolve_channels(model, discovered, name);
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::CHARACTERISTIC_NOT_FOUND);
    EXPECT_FALSE(error.cause);
    return error.message;
  }
  ADD_FAILURE() << "resolution succeeded";
  return {};
}

TEST(ResolveChannels, MatchesIgnoringCaseWhereverTheyStandAndIgnoresOthers) {
  // Tags tell which discovered characteristic came back; other services' and
  // unrelated characteristics are mixed in.
  const Discovered discovered{{"00002a00-0000-1000-8000-00805f9b34fb", 0},
                              {upper(IR), 1},
                              {DW, 2},
                              {"0000180f-0000-1000-8000-00805f9b34fb", 3},
                              {upper(DR), 4},
                              {IW, 5}};
  const auto resolved = resolve_channels(RIRE_VEDO_V3(), discovered, "RireVEDO V3");
  ASSERT_EQ(resolved.writers.size(), 2u);
  ASSERT_EQ(resolved.readers.size(), 2u);
  EXPECT_EQ(*resolved.writers.find(Channel::DATA), 2);
  EXPECT_EQ(*resolved.writers.find(Channel::IO_CTRL), 5);
  EXPECT_EQ(*resolved.readers.find(Channel::DATA), 4);
  EXPECT_EQ(*resolved.readers.find(Channel::IO_CTRL), 1);
  // The readers stand in the order of discovery, which is the order notifications start in.
  EXPECT_EQ(resolved.readers.entries[0].first, Channel::IO_CTRL);
  EXPECT_EQ(resolved.readers.entries[1].first, Channel::DATA);
  EXPECT_EQ(resolved.writers.entries[0].first, Channel::DATA);
}

TEST(ResolveChannels, TheLaterOfTwoEqualIdentifiersWinsAndKeepsItsFirstPosition) {
  const Discovered discovered{{DR, 1}, {IR, 2}, {DW, 3}, {IW, 4}, {DR, 5}};
  const auto resolved = resolve_channels(RIRE_VEDO_V3(), discovered, "RireVEDO V3");
  EXPECT_EQ(*resolved.readers.find(Channel::DATA), 5);
  EXPECT_EQ(resolved.readers.entries[0].first, Channel::DATA);
}

TEST(ResolveChannels, MissingRolesAreListedInTheFixedOrder) {
  const std::string suffix = ". The firmware may be outdated";
  struct Row {
    const char* what;
    Discovered discovered;
    std::string want;
  };
  const Row rows[] = {
      {"no IO_CTRL", {{DR, 0}, {DW, 1}},
       "RireVEDO V2 does not expose: IO_CTRL/write(7da5b2e6-071c-4601-9fde-ecaf291d0a04), "
       "IO_CTRL/read(eaa8212a-3551-4e98-adeb-0b68957a215a)" + suffix},
      {"only the data read", {{IR, 0}, {IW, 1}, {DW, 2}},
       "RireVEDO V2 does not expose: DATA/read(c2720639-bdfc-4b8e-896d-b5bea0479976)" + suffix},
      {"nothing discovered", {},
       std::string("RireVEDO V2 does not expose: DATA/write(") + DW + "), DATA/read(" + DR + "), IO_CTRL/write(" + IW +
           "), IO_CTRL/read(" + IR + ")" + suffix},
      {"short form and braces do not match",
       {{"{5a861ccb-687b-459a-af01-347792f07a0c}", 0}, {DR, 1}, {IW, 2}, {" " + std::string(IR), 3}, {"7a0c", 4}},
       std::string("RireVEDO V2 does not expose: DATA/write(") + DW + "), IO_CTRL/read(" + IR + ")" + suffix},
  };
  for (const auto& row : rows) EXPECT_EQ(failure_of(RIRE_VEDO_V2(), row.discovered, "RireVEDO V2"), row.want) << row.what;
}

TEST(ResolveChannels, AModelWithoutIdentifiersListsEmptyBrackets) {
  const DaderuvidDeviceModel& module = FOCUS_MODULE_V3();
  ASSERT_TRUE(module.data_write_uuid().empty() && module.ioctl_read_uuid().empty());
  EXPECT_EQ(failure_of(module, {{DW, 0}, {DR, 1}, {IW, 2}, {IR, 3}}, "Module"),
            "Module does not expose: DATA/write(), DATA/read(), IO_CTRL/write(), IO_CTRL/read(). The firmware may be "
            "outdated");
}

}  // namespace
}  // namespace daderuvid
