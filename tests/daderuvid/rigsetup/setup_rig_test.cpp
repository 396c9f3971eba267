// The rig set-up procedure against the virtual units: the three routes and what
// each writes, the narrowing refusal, the widened layout on the wired route, the
// radio fallback, the jib pan module, and the group id the modules are invited to.

#include <gtest/gtest.h>

#include "tests/daderuvid/rigsetup/rig_fixture.h"

namespace daderuvid::testing {
namespace {

// Drives setup_rig and invite_peer against a virtual unit and judges them by three things: the
// packets that reached the unit, the fields of the result, and the log. The helpers here build
// module records, change what the unit reports, and encode the packets a test expects. A test
// opens the session with an advertisement, sets the unit's reported layout, calls run(), and then
// compares the writes in order. The advertised group, layout and pairing flag, together with the
// rig passed in, decide whether the route is standalone, wireless or wired. Layout waits are
// measured as time spent, so the length of each wait is part of what is checked.
class SetupRig : public RigTest {
 protected:
  DeviceRef slider(std::int64_t mac = 0x02) const { return unit_record(SLIDE_MODULE_V3(), adv_record(mac)); }
  DeviceRef pan_module(std::int64_t mac = 0x0D) const { return unit_record(DED_IRI(), adv_record(mac)); }
  DeviceRef dolly(std::int64_t mac = 0x05) const { return unit_record(DUZAZ_IZ(), adv_record(mac)); }

  // Changes the unit's own model and nothing in the session, which learns of the layout when it
  // next reads a status. A test that needs the session to know beforehand calls refresh_status()
  // afterwards.
  void report(DdvSetup setup) {
    unit_->update_model([&](VirtualModel& m) { m.setup = setup; });
  }
  // The unit reports `setup` again after every pause, whatever it was configured to.
  void keep_reporting(DdvSetup setup) {
    // Covers the time before the first pause. The hook below then overwrites whatever a
    // configuration command put into the model, so a wait for another layout cannot end early. It
    // captures setup by value because the parameter is gone by the time a pause runs it.
    report(setup);
    on_pause([this, setup](std::size_t) { report(setup); });
  }
  // The expected packet comes from the same command factory as the real one, so a comparison tells
  // whether the right address, device type and group were passed, not whether the byte layout is
  // right.
  Bytes invitation(const DeviceRef& peer, std::int64_t group) const {
    return commands()
        .add_peer(PeerInvitation{.mac = peer->adv_data().mac, .device_type = peer->model().device_type(), .group_id = group})
        .encode();
  }
  // Unlike an invitation, a registration carries no device type, just the pan module's address and
  // the group.
  Bytes registration(const DeviceRef& pan, std::int64_t group) const {
    return commands().add_pan_module(pan->adv_data().mac, group).encode();
  }
  // Without a rig the master is set up alone. Narrowing is off by default, so a test has to ask
  // for it.
  RigSetupResult run(std::optional<Rig> rig = std::nullopt, bool allow_narrowing = false) {
    return setup_rig(*session_, {.rig = std::move(rig), .allow_narrowing = allow_narrowing, .clock = time_.get()});
  }
};

// The missing "setup: " line shows that the closed session is noticed before a route is chosen.
// invite_peer makes the same check although it has no route to choose.
TEST_F(SetupRig, AClosedSessionFailsBeforeTheRouteLine) {
  open();
  session_->close();
  EXPECT_EQ(session_error_of([&] { run(); }).failure(), SessionFailure::DISPOSED);
  EXPECT_TRUE(lines_starting("setup: ").empty());
  EXPECT_EQ(session_error_of([&] { invite_peer(*session_, *slider()); }).failure(), SessionFailure::DISPOSED);
}

// The advertisement says PAN_TILT but the running unit says PAN_TILT_AND_SLIDE, so the refusal has
// to rest on the reported layout and not on the advertised one.
TEST_F(SetupRig, NarrowingARunningLayoutIsRefused) {
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::PAN_TILT));
  report(DdvSetup::PAN_TILT_AND_SLIDE);
  session_->refresh_status();
  // Counted after the refresh, whose own status request is a write too. The equal count further
  // down then proves that the refused call sent nothing.
  const std::size_t written = link_->writes().size();
  const SessionError e = session_error_of([&] { run(); });
  EXPECT_EQ(e.failure(), SessionFailure::UNSUPPORTED);
  EXPECT_EQ(e.command(), "setupRig");
  EXPECT_EQ(e.message(),
            "RireVEDO V3 is currently running in the PAN_TILT_AND_SLIDE layout, but no modules were given. Connecting "
            "to it alone removes it from that layout and leaves the modules outside. Pass the modules in "
            "with_modules, or pass allow_narrowing=True to connect to it alone.");
  EXPECT_EQ(link_->writes().size(), written);
  // The route line is logged before the refusal, in contrast to a closed session, which fails
  // ahead of it.
  EXPECT_TRUE(logged("setup: RireVEDO V3, standalone, 0 modules"));

  // Allowed: the standalone route goes on and configures the advertised layout.
  const RigSetupResult r = run(std::nullopt, true);
  EXPECT_EQ(r, (RigSetupResult{.route = RigSetupRoute::STANDALONE,
                               .group_id = 0x42,
                               .setup = DdvSetup::PAN_TILT,
                               .reported_setup = DdvSetup::PAN_TILT}));
  // The group id goes out before the configuration. It is the advertised 0x42, which is kept
  // because the master already has a group.
  EXPECT_EQ(commands_sent(), (std::vector<Bytes>{commands().group_id_self_set(0x42).encode(),
                                                 commands().settings().configuration(DdvSetup::PAN_TILT).encode()}));
  EXPECT_TRUE(logged("RigSetup(standalone, PAN_TILT, group 0x0042)"));
}

// The first four cases run standalone with a reported layout that has no further modules, or with
// none at all. The fifth reports a layout with a slide but passes the slider along, so nothing
// would be left outside and the refusal does not apply.
TEST_F(SetupRig, OnlyAMultiModuleLayoutOnTheStandaloneRouteIsRefused) {
  struct Case {
    std::optional<DdvSetup> reported;
    bool with_modules;
  };
  for (const Case& c : {Case{DdvSetup::PAN_TILT, false}, Case{DdvSetup::GROUP_MEMBER, false},
                        Case{DdvSetup::NONE, false}, Case{std::nullopt, false},
                        Case{DdvSetup::PAN_TILT_AND_SLIDE, true}}) {
    SCOPED_TRACE(c.reported ? std::string(c.reported->name()) : "nothing");
    // Each case needs a new session, link and unit, so the loop tears the fixture down by hand and
    // replaces the transport before opening again. The last case is left to the regular teardown.
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    open(VirtualFamily::HEAD, master_adv(0x0042));
    // With nullopt the status is not refreshed here, so the procedure starts without a layout read
    // by the test.
    if (c.reported) {
      report(*c.reported);
      session_->refresh_status();
    }
    std::optional<Rig> r;
    if (c.with_modules) r = rig({slider()}, DdvSetup::PAN_TILT_AND_SLIDE);
    EXPECT_NO_THROW(run(r));
  }
}

TEST_F(SetupRig, WirelessInvitesIntoTheGroupJustSentAndRegistersThePanModule) {
  // The master advertises no group and reports none: it is given a fresh one,
  // and the modules must be invited into that one, not into "no group".
  open(VirtualFamily::HEAD, master_adv(0xFFFF));
  const DeviceRef s = slider(), p = pan_module();
  const RigSetupResult r = run(rig({s, p}, DdvSetup::PAN_TILT_AND_SLIDE));
  // An assertion that ends the test, because every expected packet below is built from this id. If
  // it were NO_GROUP, those packets would still match and hide the mistake.
  ASSERT_NE(r.group_id, DaderuvidSession::NO_GROUP);
  EXPECT_EQ(r.route, RigSetupRoute::WIRELESS);
  // Two modules were passed but one is counted: the slider is invited, while the pan module is
  // registered by another command and is no peer.
  EXPECT_EQ(r.peers_added, 1);
  EXPECT_FALSE(r.pairing);
  EXPECT_EQ(commands_sent(),
            (std::vector<Bytes>{commands().group_id_self_set(r.group_id).encode(),
                                commands().settings().configuration(DdvSetup::PAN_TILT_AND_SLIDE).encode(),
                                invitation(s, r.group_id), registration(p, r.group_id)}));
  EXPECT_EQ(r.reported_setup, DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(r.text(), fmt::format("RigSetup(wireless, PAN_TILT_AND_SLIDE, group 0x{:04x}, 1 peers)", r.group_id));
}

TEST_F(SetupRig, DeferredConfigurationAndTheFinalWaitPerInvitation) {
  // A recognised rig whose master has its pairing flag set goes by radio, but its
  // configuration waits for the modules and is never sent; the unit keeps reporting
  // a layout that lacks the modules, so the final wait runs its full length.
  struct Case {
    // The expected wait is 3 s plus 3 s for each invitation, and the pan module adds nothing. One
    // slider gives 3 + 3 = 6, two sliders give 3 + 6 = 9, and a pan module alone stays at 3.
    std::size_t sliders;
    bool with_pan_module;
    double wait;
  };
  for (const Case& c : {Case{1, true, 6.0}, Case{2, false, 9.0}, Case{0, true, 3.0}}) {
    SCOPED_TRACE(c.wait);
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    // The clock is replaced together with the transport, so each case starts its timing afresh.
    clock_ = VirtualClock();
    open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::PAN_TILT, true));
    std::vector<DeviceRef> modules;
    // Counting up from 0x20 gives each slider its own address, so two sliders are two different
    // modules.
    for (std::size_t i = 0; i < c.sliders; ++i) modules.push_back(slider(0x20 + static_cast<std::int64_t>(i)));
    if (c.with_pan_module) modules.push_back(pan_module());
    keep_reporting(DdvSetup::PAN_TILT);
    // The last argument marks the rig as recognised. Without it the same pairing flag leads to the
    // wired route, as WiredWithExactlyTheExpectedLayout shows.
    const RigSetupResult r = run(rig(modules, DdvSetup::PAN_TILT_AND_SLIDE, true));
    EXPECT_EQ(r.route, RigSetupRoute::WIRELESS);
    EXPECT_EQ(r.peers_added, static_cast<std::int64_t>(c.sliders));
    EXPECT_EQ(writes_of(commands().settings().configuration(DdvSetup::PAN_TILT_AND_SLIDE)), 0U);
    EXPECT_EQ(r.reported_setup, DdvSetup::PAN_TILT);
    EXPECT_GE(layout_wait_time(), c.wait);
    // A wait can overrun by at most one poll pause, because the time is checked between pauses.
    // The 1e-9 absorbs rounding in the summed seconds.
    EXPECT_LT(layout_wait_time(), c.wait + LAYOUT_POLL_PAUSE + 1e-9);
  }
}

// The second pan module gets neither a registration nor an invitation and causes no error.
TEST_F(SetupRig, OnlyTheFirstPanModuleIsRegisteredAndNoneIsInvited) {
  open(VirtualFamily::HEAD, master_adv(0x0042));
  const DeviceRef p1 = pan_module(0x0D), p2 = pan_module(0x0E);
  const RigSetupResult r = run(rig({p1, p2}, DdvSetup::PAN_TILT_AND_JIB_DARUVUZ));
  EXPECT_EQ(r.peers_added, 0);
  EXPECT_EQ(writes_of(commands().add_pan_module(p1->adv_data().mac, 0x42)), 1U);
  // No peer was invited, so this single entry is the registration of p1, which the virtual unit
  // keeps in the same list.
  EXPECT_EQ(unit_->model().invitations.size(), 1U);
}

// These masters have one possible layout, so the PAN_TILT_AND_JIB asked for is replaced by the
// family's own. The other module is still invited, but the pan module is passed over because the
// master is neither a head nor a jib.
TEST_F(SetupRig, FixedLayoutFamiliesAndPanModulesOutsideHeadsAndJibs) {
  struct Case {
    VirtualFamily family;
    DdvSetup fixed;
  };
  for (const Case& c : {Case{VirtualFamily::SLIDE_MODULE, DdvSetup::SLIDE_ONLY}, Case{VirtualFamily::DOLLY, DdvSetup::DOLLY_ONLY}}) {
    SCOPED_TRACE(std::string(c.fixed.name()));
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    open(c.family, master_adv(0x0042));
    // The module is of another kind than the master: a slider for the dolly and a dolly for the
    // slide module.
    const DeviceRef module = c.family == VirtualFamily::DOLLY ? slider() : dolly();
    const RigSetupResult r = run(rig({module, pan_module()}, DdvSetup::PAN_TILT_AND_JIB));
    EXPECT_EQ(r.setup, c.fixed);
    EXPECT_EQ(r.peers_added, 1);
    // A slide module has its own configuration command with its own layout enumeration, so the
    // shared command would be the wrong packet for it.
    const Bytes configuration = c.family == VirtualFamily::SLIDE_MODULE
                                    ? commands().settings().configuration_slide(LibSlideModuleDdvSetup::SLIDE_ONLY).encode()
                                    : commands().settings().configuration(DdvSetup::DOLLY_ONLY).encode();
    // No registration of the pan module and no invitation for it.
    EXPECT_EQ(commands_sent(), (std::vector<Bytes>{commands().group_id_self_set(0x42).encode(), configuration,
                                                   invitation(module, 0x42)}));
    EXPECT_EQ(r.reported_setup, c.fixed);
  }
}

TEST_F(SetupRig, AFamilyWithoutAConfigurationCommandFailsWhenOneIsDue) {
  open(VirtualFamily::TRIPOD, master_adv(0x0042, DdvSetup::PAN_TILT));
  EXPECT_EQ(session_error_of([&] { run(); }).failure(), SessionFailure::UNSUPPORTED);
  // The group id has already been written when the missing command is noticed, so this failure
  // leaves the unit with its group set and no configuration.
  EXPECT_EQ(commands_sent(), (std::vector<Bytes>{commands().group_id_self_set(0x42).encode()}));
}

// ---------------------------------------------------------------- wired

TEST_F(SetupRig, WiredCanbusMasterAlone) {
  // Advertising POSSIBLE_CANBUS_MASTER is enough for the wired route, even without the pairing
  // flag and without modules.
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::POSSIBLE_CANBUS_MASTER));
  report(DdvSetup::PAN_TILT);
  const RigSetupResult r = run();
  EXPECT_EQ(r.route, RigSetupRoute::WIRED);
  ASSERT_TRUE(r.pairing);
  EXPECT_EQ(r.pairing->outcome, CanbusPairOutcome::CONNECTED);
  EXPECT_EQ(r.setup, DdvSetup::POSSIBLE_CANBUS_MASTER);
  EXPECT_EQ(r.peers_added, 0);
  // A fresh id, not the advertised group; then the pairing's own; no configuration.
  EXPECT_EQ(writes_of(commands().ioctl_status_get()), 0U);
  // Two group ids are sent because the set-up and the pairing each send one. The second replaces
  // the first in the unit.
  EXPECT_EQ(commands_sent(), (std::vector<Bytes>{commands().group_id_self_set(r.group_id).encode(),
                                                 commands().group_id_self_set(r.pairing->group_id).encode(),
                                                 commands().canbus_auto_pair().encode()}));
  // No settle wait; the final wait has nothing to expect and ends at the first usable layout.
  EXPECT_EQ(r.reported_setup, DdvSetup::PAN_TILT);
  EXPECT_EQ(unit_->status_polls(), 1U);
  EXPECT_EQ(r.text(), fmt::format("RigSetup(wired, POSSIBLE_CANBUS_MASTER, group 0x{:04x}, connected)", r.group_id));
}

TEST_F(SetupRig, WiredWithExactlyTheExpectedLayout) {
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::PAN_TILT, true));
  // Stands for modules that have joined over the cable: the unit already reports the full layout
  // when the procedure first asks.
  report(DdvSetup::PAN_TILT_AND_SLIDE);
  const DeviceRef s = slider();
  const RigSetupResult r = run(rig({s}, DdvSetup::PAN_TILT_AND_SLIDE));
  EXPECT_EQ(r.route, RigSetupRoute::WIRED);
  EXPECT_EQ(r.setup, DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(r.peers_added, 0);
  EXPECT_EQ(writes_of(commands().settings().configuration(DdvSetup::PAN_TILT_AND_SLIDE)), 0U);
  EXPECT_TRUE(unit_->model().invitations.empty());
  // Both the message about keeping a wider layout and the one about falling back to radio start
  // this way, so its absence rules out both.
  EXPECT_TRUE(lines_starting("RireVEDO V3 reports").empty());
  EXPECT_EQ(r.reported_setup, DdvSetup::PAN_TILT_AND_SLIDE);
}

TEST_F(SetupRig, WiredKeepsAWiderLayout) {
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::PAN_TILT, true));
  report(DdvSetup::PAN_TILT_AND_SLIDE);
  const RigSetupResult r = run(rig({slider()}, DdvSetup::PAN_AND_SLIDE));
  // The result names the layout that was kept, not the PAN_AND_SLIDE asked for. Configuring the
  // narrower one would drop what is already connected.
  EXPECT_EQ(r.setup, DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(r.peers_added, 0);
  EXPECT_TRUE(logged(
      "RireVEDO V3 reports PAN_TILT_AND_SLIDE after the cable connection, which includes more modules than the "
      "PAN_AND_SLIDE requested; keeping PAN_TILT_AND_SLIDE"));
  EXPECT_EQ(writes_of(commands().settings().configuration(DdvSetup::PAN_AND_SLIDE)), 0U);
}

TEST_F(SetupRig, WiredFallsBackToRadioWhenNothingSettles) {
  open(VirtualFamily::HEAD, master_adv(0xFFFF, DdvSetup::PAN_TILT, true));
  // This value means that no layout has been settled, so the procedure treats it as none, and the
  // log line below says "None" for it.
  keep_reporting(DdvSetup::POSSIBLE_CANBUS_MASTER);
  const DeviceRef s = slider(), p = pan_module();
  const RigSetupResult r = run(rig({s, p}, DdvSetup::PAN_TILT_AND_SLIDE));
  ASSERT_TRUE(r.pairing);
  EXPECT_TRUE(logged("RireVEDO V3 reports None after the wired handshake, PAN_TILT_AND_SLIDE was expected; joining "
                     "the modules by radio"));
  // The invitation and the registration carry the pairing's group, the last one the master was given.
  const std::int64_t group = r.pairing->group_id;
  const std::vector<Bytes> sent = commands_sent();
  // Three packets belong to the wired attempt (group id, the pairing's group id, auto pair) and
  // three to the radio fallback. The test must stop on a shorter list, since begin() + 3 would
  // then point past its end.
  ASSERT_EQ(sent.size(), 6U);
  EXPECT_EQ(std::vector<Bytes>(sent.begin() + 3, sent.end()),
            (std::vector<Bytes>{commands().settings().configuration(DdvSetup::PAN_TILT_AND_SLIDE).encode(),
                                invitation(s, group), registration(p, group)}));
  EXPECT_EQ(r.peers_added, 1);
  // The whole settle wait ran; the final wait found the configured layout at once.
  EXPECT_EQ(r.reported_setup, DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_GE(layout_wait_time(), SETTLE_WAIT);
  EXPECT_LT(layout_wait_time(), SETTLE_WAIT + LAYOUT_POLL_PAUSE + 1e-9);
}

TEST_F(SetupRig, WiredFinalWaitIsTenSeconds) {
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::POSSIBLE_CANBUS_MASTER));
  keep_reporting(DdvSetup::POSSIBLE_CANBUS_MASTER);
  const RigSetupResult r = run();
  // The unit answers every poll, but never with a usable layout, so the result stays empty after
  // the full wait and the call still returns normally.
  EXPECT_FALSE(r.reported_setup);
  EXPECT_GE(layout_wait_time(), WIRED_FINAL_WAIT);
  EXPECT_LT(layout_wait_time(), WIRED_FINAL_WAIT + LAYOUT_POLL_PAUSE + 1e-9);
  EXPECT_FALSE(device_->setup());
}

TEST_F(SetupRig, WiredFallbackOnALayoutThatLacksAModule) {
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::PAN_TILT, true));
  // Reported once and not after every pause, so the configuration sent during the fallback can
  // take effect and the final wait can find it.
  report(DdvSetup::PAN_TILT_AND_JIB_DARUVUZ);
  const RigSetupResult r = run(rig({unit_record(VEV_ADA_V3(), adv_record(0x0A))}, DdvSetup::PAN_TILT_AND_JIB));
  EXPECT_TRUE(logged("RireVEDO V3 reports 19 after the wired handshake, PAN_TILT_AND_JIB was expected; joining the "
                     "modules by radio"));
  EXPECT_EQ(r.setup, DdvSetup::PAN_TILT_AND_JIB);
  EXPECT_EQ(r.peers_added, 1);
  EXPECT_EQ(r.reported_setup, DdvSetup::PAN_TILT_AND_JIB);  // configured during the fallback
}

TEST_F(SetupRig, SlideModuleFallbackConfiguresItsOwnLayout) {
  open(VirtualFamily::SLIDE_MODULE, master_adv(0x0042, DdvSetup::SLIDE_ONLY, true));
  keep_reporting(DdvSetup::POSSIBLE_CANBUS_MASTER);
  const RigSetupResult r = run(rig({dolly()}, DdvSetup::PAN_TILT_AND_DOLLY));
  // The rig asks for PAN_TILT_AND_DOLLY, but a slide module as master takes just SLIDE_ONLY, on
  // the fallback as on the direct radio route.
  EXPECT_EQ(r.setup, DdvSetup::SLIDE_ONLY);
  EXPECT_EQ(writes_of(commands().settings().configuration_slide(LibSlideModuleDdvSetup::SLIDE_ONLY)), 1U);
}

TEST_F(SetupRig, APairingThatDoesNotConnectIsNoFailure) {
  open(VirtualFamily::HEAD, master_adv(0x0042, DdvSetup::POSSIBLE_CANBUS_MASTER));
  // Silences the unit for the CAN bus information request, picked out by the second byte of its
  // packet. The pairing then ends as NOT_ANSWERED, which the result carries as an outcome instead
  // of an exception.
  unit_->silence(Channel::DATA, commands().canbus_info_get().encode().at(1));
  const RigSetupResult r = run();
  ASSERT_TRUE(r.pairing);
  EXPECT_EQ(r.pairing->outcome, CanbusPairOutcome::NOT_ANSWERED);
  EXPECT_EQ(r.text(), fmt::format("RigSetup(wired, POSSIBLE_CANBUS_MASTER, group 0x{:04x}, notAnswered)", r.group_id));
}

// ---------------------------------------------------------------- one invitation

TEST_F(SetupRig, InvitePeerUsesTheMastersLiveGroup) {
  open(VirtualFamily::HEAD, master_adv(0xFFFF));
  // The advertisement says "no group" while the unit itself holds 0x0BEE, so the right id can come
  // only from asking the unit.
  unit_->update_model([](VirtualModel& m) { m.group_id = 0x0BEE; });
  const DeviceRef p = pan_module();
  invite_peer(*session_, *p);  // a pan module is invited all the same
  // The invitation is the single command: a master that already has a group is not given a new
  // one.
  EXPECT_EQ(commands_sent(), (std::vector<Bytes>{invitation(p, 0x0BEE)}));
  EXPECT_TRUE(lines_starting("RireVEDO V3 keeps").empty());
}

}  // namespace
}  // namespace daderuvid::testing
