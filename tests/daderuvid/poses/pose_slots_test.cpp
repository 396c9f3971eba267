// The slot operations of the stored-pose group: the order of refusals, the
// dolly's clearing rule, confirmations and the remote-position layout.

#include <gtest/gtest.h>

#include "tests/daderuvid/poses/poses_fixture.h"
#include "tests/support/case_names.h"

namespace posetest {
namespace {

using ::testing::ElementsAre;

TEST(PoseSlots, PointModeRefusesEveryOperationBeforeTheSlotIsLookedAt) {
  Rig rig(DeviceFamily::HEAD_MODULE, PoseKind::KEYPOSE, {.point_mode = [] { return true; }});
  rig.session->slots[PoseKind::KEYPOSE] = {0, 1};
  EXPECT_TRUE(rig.poses->stored().empty());
  const std::string message =
      "the head is in point mode, where it keeps points rather than poses: call device.point.close() before ";
  auto e = raised<CommandError>([&] { (void)rig.poses->store(99); });
  EXPECT_EQ(e.reason, "point_mode_open");
  EXPECT_EQ(e.message, message + "poses.store");
  EXPECT_EQ(raised<CommandError>([&] { rig.poses->clear(-4); }).message, message + "poses.clear");
  EXPECT_EQ(raised<CommandError>([&] { rig.poses->clear_all(); }).message, message + "poses.clear_all");
  EXPECT_TRUE(rig.session->log.empty());
  // The focus gate ran first each time; stored() is not gated.
  EXPECT_THAT(rig.gated, ElementsAre("poses.store", "poses.clear", "poses.clear_all"));
}

TEST(PoseSlots, TheFocusGateDecidesFirst) {
  Rig rig(DeviceFamily::HEAD_MODULE, PoseKind::KEYPOSE,
          {.focus_gate = [](std::string_view) { throw CommandError("needs_focus_setup", "set up the lens"); },
           .point_mode = [] { return true; }});
  EXPECT_EQ(raised<CommandError>([&] { (void)rig.poses->store(99); }).reason, "needs_focus_setup");
}

struct Refusal {
  DeviceFamily family;
  std::optional<CapabilitySet> capabilities;
  std::string reason;
  std::string message;
};

class SlotRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(SlotRefusals, AreTheCapabilityTestOrTheGuard) {
  const Refusal& c = GetParam();
  Rig rig(c.family, PoseKind::KEYPOSE, {.capabilities = c.capabilities});
  auto e = raised<NotSupported>([&] { (void)rig.poses->store(0); });
  EXPECT_EQ(e.reason, c.reason);
  EXPECT_EQ(e.message, c.message);
  EXPECT_TRUE(rig.session->log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotRefusals,
    ::testing::Values(
        Refusal{DeviceFamily::TRIPOD, CapabilitySet{}, "unsupported", "a tripod does not store poses (poses.store)"},
        Refusal{DeviceFamily::HEAD_MODULE, CapabilitySet{Capability::POSITION}, "unsupported",
                "ZudaREZ V1 does not store poses (poses.store)"},
        // Without a capability set the guard sees a tripod's zero slots.
        Refusal{DeviceFamily::TRIPOD, std::nullopt, "unsupported", "this unit has no pose slots (poses.store)"}),
    testsupport::named_by([](const Refusal& c) { return testsupport::first_words(c.message, 6); }));

struct Range {
  DeviceFamily family;
  std::int64_t slot;
  bool accepted;
};

class SlotRanges : public ::testing::TestWithParam<Range> {};

TEST_P(SlotRanges, FollowTheUnitsSlotCount) {
  const Range& c = GetParam();
  Rig rig(c.family);
  if (c.accepted) {
    EXPECT_TRUE(rig.poses->store(c.slot));
  } else {
    auto e = raised<CommandError>([&] { (void)rig.poses->store(c.slot); });
    EXPECT_EQ(e.reason, "bad_argument");
    EXPECT_NE(e.message.find("(poses.store)"), std::string::npos) << e.message;
    EXPECT_TRUE(rig.session->log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotRanges,
                         ::testing::Values(Range{DeviceFamily::SLIDE_MODULE, 11, true},
                                           Range{DeviceFamily::SLIDE_MODULE, 12, false},
                                           Range{DeviceFamily::HEAD_MODULE, 15, true},
                                           Range{DeviceFamily::HEAD_MODULE, 16, false},
                                           Range{DeviceFamily::HEAD_MODULE, -1, false}),
                         testsupport::named_by([](const Range& c) {
                           return std::string(family_name(c.family)) + " slot " + std::to_string(c.slot) +
                                  (c.accepted ? " is taken" : " is refused");
                         }));

// A dolly whose deletes take effect on the next status.
struct DollyRig : Rig {
  explicit DollyRig(std::vector<std::int64_t> stored) : Rig(DeviceFamily::DOLLY) {
    session->slots[PoseKind::KEYPOSE] = std::move(stored);
    session->on_send = [this](const DaderuvidCommand& command) {
      const std::string prefix = "dolly.deleteLocation(";
      if (command.name.rfind(prefix, 0) == 0) pending = std::stoll(command.name.substr(prefix.size()));
    };
    session->on_refresh = [this] {
      if (!pending) return;
      auto& held = session->slots[PoseKind::KEYPOSE];
      std::erase_if(held, [&](std::int64_t s) { return s >= *pending; });
      pending.reset();
    };
  }
  std::optional<std::int64_t> pending;
};

TEST(PoseSlots, ADollyRefusesToClearASlotWithPosesAfterIt) {
  DollyRig plural({0, 1, 2, 3});
  auto e = raised<CommandError>([&] { plural.poses->clear(1); });
  EXPECT_EQ(e.reason, "bad_argument");
  EXPECT_EQ(e.message,
            "a dolly deletes slot 1 and every slot after it, and slots 2, 3 hold a pose: clear from the last slot "
            "down, or call poses.clear_all() (poses.clear(1))");
  EXPECT_TRUE(plural.session->log.empty());

  DollyRig singular({0, 2});
  EXPECT_EQ(raised<CommandError>([&] { singular.poses->clear(0); }).message,
            "a dolly deletes slot 0 and every slot after it, and slot 2 holds a pose: clear from the last slot down, "
            "or call poses.clear_all() (poses.clear(0))");
}

TEST(PoseSlots, ADollyClearsItsLastSlotAndClearAllGoesFromTheTopDown) {
  DollyRig rig({0, 1, 2, 3});
  rig.poses->clear(3);
  EXPECT_THAT(rig.session->log, ElementsAre("dolly.deleteLocation(3)", "refresh"));
  rig.session->log.clear();
  rig.session->slots[PoseKind::KEYPOSE] = {0, 1, 2, 3};
  rig.poses->clear_all();
  EXPECT_THAT(rig.session->log,
              ElementsAre("dolly.deleteLocation(3)", "refresh", "dolly.deleteLocation(2)", "refresh",
                          "dolly.deleteLocation(1)", "refresh", "dolly.deleteLocation(0)", "refresh"));
  // Every clear went through the gate again.
  EXPECT_EQ(std::count(rig.gated.begin(), rig.gated.end(), "poses.clear"), 5);
}

TEST(PoseSlots, ClearAllStopsWhenARefreshedStatusStillShowsAHigherSlot) {
  DollyRig rig({0, 1});
  rig.session->on_refresh = [] {};  // the deletes never show
  auto e = raised<CommandError>([&] { rig.poses->clear_all(); });
  EXPECT_EQ(e.message.rfind("a dolly deletes slot 0", 0), 0u) << e.message;
  EXPECT_THAT(rig.session->sent(), ElementsAre("dolly.deleteLocation(1)"));
}

TEST(PoseSlots, OtherUnitsClearOnlyTheSlotEvenWhenEmpty) {
  Rig rig(DeviceFamily::SLIDE_MODULE);
  rig.session->slots[PoseKind::KEYPOSE] = {0, 2};
  rig.poses->clear(1);
  EXPECT_THAT(rig.session->log, ElementsAre("slideModule.deleteLocation(1)", "refresh"));
}

TEST(PoseSlots, AnUnconfirmedStoreIsFalseAndTheLayoutNoteIsLogged) {
  LogLines log;
  Rig rig(DeviceFamily::HEAD_MODULE, PoseKind::KEYPOSE,
          {.layout_note = [] { return std::optional<std::string>("the layout changed"); }});
  rig.session->on_store = [](std::int64_t, PoseKind) { return false; };
  EXPECT_FALSE(rig.poses->store(4));
  EXPECT_THAT(log.lines, ElementsAre("WARNING: poses.store(4) was refused: the layout changed"));

  Rig quiet(DeviceFamily::HEAD_MODULE, PoseKind::KEYPOSE,
            {.layout_note = [] { return std::optional<std::string>(""); }});
  quiet.session->on_store = [](std::int64_t, PoseKind) { return false; };
  EXPECT_FALSE(quiet.poses->store(4));
  EXPECT_EQ(log.lines.size(), 1u);
}

// A head leading a dolly and a slider, whose dolly has no path.
void lead_a_dolly_without_path(FakePoseSession& session) {
  session.setup = DdvSetup::PAN_TILT_DOLLY_AND_SLIDER;
  session.head([](LibHeadModuleMk2Status& s) {
    s.dolly_have_valid_path = 0;
    s.dolly_path_type = LibHeadModuleMk2StandardCircleType::NONE;
  });
}

TEST(PoseSlots, TheRemotePositionLayoutStoresAndClearsTwice) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  lead_a_dolly_without_path(*rig.session);
  rig.session->on_store = [](std::int64_t, PoseKind kind) { return kind == PoseKind::KEYPOSE; };
  EXPECT_FALSE(rig.poses->store(2));  // the second store's answer decides
  EXPECT_THAT(rig.session->log, ElementsAre("store(2, keypose)", "store(2, remotePosition)"));
  rig.session->log.clear();
  rig.poses->clear(2);
  EXPECT_THAT(rig.session->log,
              ElementsAre("headModule.keyposeDelete(2)", "headModule.remotePositionDelete(2)", "refresh"));
}

TEST(PoseSlots, WithAPathTheLayoutStoresOnce) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  lead_a_dolly_without_path(*rig.session);
  rig.session->head([](LibHeadModuleMk2Status& s) {
    s.dolly_have_valid_path = 1;
    s.dolly_path_type = LibHeadModuleMk2StandardCircleType::CURVE;
  });
  EXPECT_TRUE(rig.poses->store(2));
  EXPECT_THAT(rig.session->log, ElementsAre("store(2, keypose)"));
}

TEST(PoseSlots, ARemotePositionGroupClearsOnlyTheRemotePosition) {
  Rig rig(DeviceFamily::HEAD_MODULE, PoseKind::REMOTE_POSITION);
  rig.session->poses = {RigPose{.slide_cm = 20.0}};
  EXPECT_TRUE(rig.poses->store(1));
  EXPECT_THAT(rig.session->log, ElementsAre("store(1, remotePosition)", "headModule.numericControlRead(255)",
                                            "refresh"));
  rig.session->log.clear();
  rig.poses->clear(1);
  EXPECT_THAT(rig.session->log, ElementsAre("headModule.remotePositionDelete(1)", "refresh"));
}

TEST(PoseSlots, ALinkFailureBecomesThePublicError) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->on_send = [](const DaderuvidCommand&) {
    throw SessionError(SessionFailure::NOT_CONNECTED, "the unit is not connected");
  };
  EXPECT_EQ(raised<CommandError>([&] { rig.poses->clear(0); }).reason, "not_connected");
}

}  // namespace
}  // namespace posetest
