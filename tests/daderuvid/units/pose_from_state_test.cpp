// Absolute pose readings from a unit's state: per family which fields give
// which axes, axes that are not fitted, the live read-out index and trust, the
// slide fraction, the time stamp and its clock, and the jib test of a head.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/failures.h"
#include "daderuvid/motion/pose_from_state.h"
#include "daderuvid/session/state.h"
#include "tests/daderuvid/state/state_fixture.h"
#include "tests/daderuvid/units/units_fixture.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using HeadReadout = NumericReadout<LibHeadModuleMk2DigitalReadout>;

// A head read-out with every axis at a distinct value unless overridden.
LibHeadModuleMk2DigitalReadout head_values(double pan = 10.0, double tilt = 20.0, double slide = 30.0,
                                           double focus = 40.0, double jib_pan = 50.0, double jib_tilt = 60.0) {
  // The initialisers follow the record's field order, as C++ requires, so focus comes before the
  // slider although the parameters run slide, then focus. head_values(10, 20, 30, -1.0) therefore
  // sets the focus to the marker and leaves the slide at 30.
  return {.pan_deg = pan, .tilt_deg = tilt, .focus_cm = focus, .slider_cm = slide, .jib_pan_deg = jib_pan,
          .jib_tilt_deg = jib_tilt, .focus_percent = 0.0};
}

// The status fields the head reader looks at.
struct HeadStatus {
  // The defaults describe a head with a jib layout and no focus motor. A plain HeadStatus{} thus
  // keeps the jib values of a read-out and drops its focus, and a case names only what it changes.
  DdvSetup configuration = DdvSetup::PAN_TILT_AND_JIB;
  std::int64_t have_focus_module = 0;
  std::int64_t lens_calibrated = 0;
  double focus_cm = 0.0;
  std::int64_t a0_ind = 0;
  double estimation = 0.0;

  // Starts from a default record and sets only these six fields; the rest keep the record's own
  // defaults.
  LibHeadModuleMk2Status build() const {
    LibHeadModuleMk2Status s;
    s.configuration = configuration;
    s.have_focus_module = have_focus_module;
    s.lens_calibrated = lens_calibrated;
    s.current_focus_distance_cm = focus_cm;
    s.vev_ada_a0_ind = a0_ind;
    s.vevada_setup_angle_deg_estimation = estimation;
    return s;
  }
};

// Passed as the time of every reading made through read(), so whole readings can be compared for
// equality without depending on a clock.
constexpr double AT = 7.5;

// The index given here is the one the caller regards as live. It goes into the options and is
// separate from the index stored inside the read-out; the cases vary the two independently.
std::optional<AbsoluteReading> read(const DeviceState& state, std::int64_t current_index = LIVE_POSITION_INDEX) {
  return absolute_reading_of(state, {.current_index = current_index, .at = AT});
}

// Text for failure messages. It leaves out the time stamp, so two readings that differ only in
// time look the same here.
std::string shown(const std::optional<AbsoluteReading>& reading) {
  if (!reading) return "no reading";
  return reading->pose.text() + (reading->trusted ? " trusted" : " untrusted") +
         (reading->slide_fraction ? fmt::format(" fraction {}", *reading->slide_fraction) : "");
}

// Runs the head reader over combinations of read-out and status. The two sources overlap on focus,
// and the status also decides whether jib values count, so the cases cover each source alone as
// well as both together.
TEST(PoseFromState, HeadReadings) {
  // The 87.5 cm differs from the 40 cm that head_values() puts in the read-out, so the expected
  // focus shows which source was used. Both flags are needed: the cases with only one of them set
  // give no reading.
  const HeadStatus calibrated_focus{.have_focus_module = 1, .lens_calibrated = 1, .focus_cm = 87.5};
  struct Case {
    const char* what;
    // An empty optional means the field is never stored in the state, which is not the same as
    // storing a default record.
    std::optional<HeadReadout> readout;
    std::optional<HeadStatus> status;
    std::optional<RigPose> pose;  // absent: no reading
    // Plays no part when no pose is expected, because the expected reading is then empty
    // altogether.
    bool trusted = true;
    std::int64_t current_index = LIVE_POSITION_INDEX;
  };
  // The -1 marker is not treated alike on all axes. With head_values(-1.0, -1.0, -1.0) pan and
  // tilt stay as real angles while the slide is dropped. On the jib one marker removes both axes:
  // jib pan -1 with jib tilt 10 leaves neither. Trust needs both indices to be live: read-out 255
  // asked under 3 is untrusted, and so is read-out 3 asked under 3.
  const Case cases[] = {
      {"nothing reported", {}, {}, {}},
      {"status only, focus calibrated", {}, calibrated_focus, RigPose{.focus_cm = 87.5}},
      {"status only, lens not calibrated", {}, HeadStatus{.have_focus_module = 1, .focus_cm = 87.5}, {}},
      {"status only, no focus motor", {}, HeadStatus{.lens_calibrated = 1, .focus_cm = 87.5}, {}},
      {"read-out on a jib layout, status focus wins",
       HeadReadout{255, head_values()}, calibrated_focus,
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30, .focus_cm = 87.5, .jib_pan_deg = 50, .jib_tilt_deg = 60}},
      {"focus motor not fitted drops the read-out's focus",
       HeadReadout{255, head_values()}, HeadStatus{},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30, .jib_pan_deg = 50, .jib_tilt_deg = 60}},
      {"no status: focus and jib from the read-out",
       HeadReadout{255, head_values()}, {},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30, .focus_cm = 40, .jib_pan_deg = 50, .jib_tilt_deg = 60}},
      {"no status: focus not fitted",
       HeadReadout{255, head_values(10, 20, 30, -1.0)}, {},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30, .jib_pan_deg = 50, .jib_tilt_deg = 60}},
      {"jib pan not fitted drops both jib axes",
       HeadReadout{255, head_values(10, 20, 30, 40, -1.0, 10.0)}, HeadStatus{},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30}},
      {"jib tilt not fitted drops both jib axes, without a status too",
       HeadReadout{255, head_values(10, 20, 30, 40, 5.0, -1.0)}, {},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30, .focus_cm = 40}},
      {"pan and tilt at exactly -1 degree stay",
       HeadReadout{255, head_values(-1.0, -1.0, -1.0)}, HeadStatus{},
       RigPose{.pan_deg = -1.0, .tilt_deg = -1.0, .jib_pan_deg = 50, .jib_tilt_deg = 60}},
      {"layout without a jib drops the jib values",
       HeadReadout{255, head_values()}, HeadStatus{.configuration = DdvSetup::PAN_TILT},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30}},
      {"layout NONE without jib signs",
       HeadReadout{255, head_values()}, HeadStatus{.configuration = DdvSetup::NONE},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30}},
      {"layout NONE with a set-up angle estimate",
       HeadReadout{255, head_values()}, HeadStatus{.configuration = DdvSetup::NONE, .estimation = 12.5},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30, .jib_pan_deg = 50, .jib_tilt_deg = 60}},
      {"live read-out asked under another index",
       HeadReadout{255, head_values()}, HeadStatus{.configuration = DdvSetup::PAN_TILT},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30}, false, 3},
      {"read-out under the index asked for, not the live one",
       HeadReadout{3, head_values()}, HeadStatus{.configuration = DdvSetup::PAN_TILT},
       RigPose{.pan_deg = 10, .tilt_deg = 20, .slide_cm = 30}, false, 3},
      {"status-only reading is trusted under any index", {}, calibrated_focus, RigPose{.focus_cm = 87.5}, true, 3},
  };
  for (const Case& c : cases) {
    // A new state for each case, so a read-out or status stored by one case cannot leak into the
    // next.
    HeadModuleState state(ZUDA_REZ());
    if (c.readout) state.numeric_readout.store(*c.readout);
    if (c.status) state.general_status.store(c.status->build());
    const std::optional<AbsoluteReading> reading = read(state, c.current_index);
    std::optional<AbsoluteReading> expected;
    // The slide fraction is left unset here, so a head reading that carried one would fail the
    // comparison.
    if (c.pose) expected = AbsoluteReading{.pose = *c.pose, .at = AT, .trusted = c.trusted};
    // Compares the optionals whole: a missing reading differs from a reading whose pose is empty,
    // and time and trust count as well as the axes.
    EXPECT_EQ(reading, expected) << c.what << ": " << shown(reading);
  }
}

// Slide module, jib and focus motor share one case layout but have separate tables, since each
// family stores its read-out in a different record type.
TEST(PoseFromState, TravelAndFocusReadings) {
  using SlideReadout = NumericReadout<double>;
  // Each loop stores only the read-out of its own family, so a value put in another family's
  // column would have no effect. The focus loop does not store the relative position either.
  struct Case {
    const char* what;
    std::optional<SlideReadout> slide;
    std::optional<JibNumericReadout> jib;
    std::optional<FocusNumericReadout> focus;
    std::optional<double> relative;  // the general status's relative position
    // Spelled out as a full reading because these families may report a slide fraction without any
    // known axis, which a pose alone could not express.
    std::optional<AbsoluteReading> expected;
    std::int64_t current_index = LIVE_POSITION_INDEX;
  };
  // The tilt of -15 shows that a negative angle other than the marker is kept.
  const JibNumericReadout jib_all{.index = 255, .slide_cm = 12.0, .jib_pan_deg = 30.0, .jib_tilt_deg = -15.0};
  // Two markers and one real value. Unlike the jib axes of a head, those of a jib unit drop one at
  // a time, so the expected pose keeps the 4 degree tilt although the pan beside it is not fitted.
  const JibNumericReadout jib_fixed{.index = 255, .slide_cm = -1.0, .jib_pan_deg = -1.0, .jib_tilt_deg = 4.0};
  // A relative position alone is enough for a trusted reading, with an unknown pose and the
  // fraction 0.5. With the slide at -1 and a relative position of 0.0 the pose is unknown too, but
  // the fraction stays as 0.0, since zero is a position and not an absence. The trailing 4 is the
  // index asked for; it makes the live read-out untrusted.
  const Case slide_cases[] = {
      {"nothing", {}, {}, {}, {}, {}},
      {"relative position only", {}, {}, {}, 0.5,
       AbsoluteReading{.pose = RigPose::UNKNOWN, .at = AT, .slide_fraction = 0.5, .trusted = true}},
      {"read-out only", SlideReadout{255, 42.0}, {}, {}, {}, AbsoluteReading{.pose = {.slide_cm = 42.0}, .at = AT}},
      {"read-out and status", SlideReadout{255, 42.0}, {}, {}, 0.25,
       AbsoluteReading{.pose = {.slide_cm = 42.0}, .at = AT, .slide_fraction = 0.25}},
      {"slide at the marker", SlideReadout{255, -1.0}, {}, {}, 0.0,
       AbsoluteReading{.pose = RigPose::UNKNOWN, .at = AT, .slide_fraction = 0.0}},
      {"live read-out under another index", SlideReadout{255, 42.0}, {}, {}, {},
       AbsoluteReading{.pose = {.slide_cm = 42.0}, .at = AT, .trusted = false}, 4},
  };
  // The fraction comes from the status and the axes from the read-out, so either can be present
  // without the other. The trailing 2 in the last case is the index asked for, and it costs the
  // reading its trust but none of its axes.
  const Case jib_cases[] = {
      {"nothing", {}, {}, {}, {}, {}},
      {"relative position only", {}, {}, {}, 0.75,
       AbsoluteReading{.pose = RigPose::UNKNOWN, .at = AT, .slide_fraction = 0.75}},
      {"read-out with every axis", {}, jib_all, {}, 0.1,
       AbsoluteReading{.pose = {.slide_cm = 12.0, .jib_pan_deg = 30.0, .jib_tilt_deg = -15.0}, .at = AT,
                       .slide_fraction = 0.1}},
      {"axes not fitted each drop alone", {}, jib_fixed, {}, {},
       AbsoluteReading{.pose = {.jib_tilt_deg = 4.0}, .at = AT}},
      {"live read-out under another index", {}, jib_all, {}, {},
       AbsoluteReading{.pose = {.slide_cm = 12.0, .jib_pan_deg = 30.0, .jib_tilt_deg = -15.0}, .at = AT,
                       .trusted = false}, 2},
  };
  // Only the second value of the read-out reaches the pose; the 40.0 behind it never shows up. A
  // read-out of slot 2 is untrusted under the default index and also when slot 2 is the one asked
  // for. A focus at the marker still gives a reading, with an unknown pose, rather than none.
  const Case focus_cases[] = {
      {"nothing", {}, {}, {}, {}, {}},
      {"live read-out", {}, {}, FocusNumericReadout{255, 87.5, 40.0}, {},
       AbsoluteReading{.pose = {.focus_cm = 87.5}, .at = AT}},
      {"read-out of a stored slot", {}, {}, FocusNumericReadout{2, 87.5, 40.0}, {},
       AbsoluteReading{.pose = {.focus_cm = 87.5}, .at = AT, .trusted = false}},
      {"slot read-out asked for by its index", {}, {}, FocusNumericReadout{2, 87.5, 40.0}, {},
       AbsoluteReading{.pose = {.focus_cm = 87.5}, .at = AT, .trusted = false}, 2},
      {"focus not fitted", {}, {}, FocusNumericReadout{255, -1.0, 0.0}, {},
       AbsoluteReading{.pose = RigPose::UNKNOWN, .at = AT}},
  };

  for (const Case& c : slide_cases) {
    SlideModuleState state(SLIDE_MODULE());
    if (c.slide) state.numeric_readout.store(*c.slide);
    // Stored only when the case has a value, so that 0.0 from the unit and no status at all remain
    // two different inputs.
    if (c.relative) state.general_status.store(LibSlideModuleStatus{.position_relative = *c.relative});
    const auto reading = read(state, c.current_index);
    EXPECT_EQ(reading, c.expected) << "slide module, " << c.what << ": " << shown(reading);
  }
  // Same steps as for the slide module, but the status is a different record with its own field
  // for the relative position.
  for (const Case& c : jib_cases) {
    JibState state(VEV_ADA());
    if (c.jib) state.numeric_readout.store(*c.jib);
    if (c.relative) state.general_status.store(LibJibStatus{.poisiton_relative = *c.relative});
    const auto reading = read(state, c.current_index);
    EXPECT_EQ(reading, c.expected) << "jib, " << c.what << ": " << shown(reading);
  }
  for (const Case& c : focus_cases) {
    DorazOvirState state(DORAZ_OVIR_PRO());
    if (c.focus) state.numeric_readout.store(*c.focus);
    const auto reading = read(state, c.current_index);
    EXPECT_EQ(reading, c.expected) << "focus motor, " << c.what << ": " << shown(reading);
  }
}

// The dolly gets a read-out, a status and an update time, all that would give a slide module a
// reading. The empty result thus comes from the family and not from missing data.
TEST(PoseFromState, DollyAndTripodGiveNoReading) {
  DollyState dolly(DUZAZ_IZ());
  dolly.numeric_readout.store(NumericReadout<double>{255, 42.0});
  dolly.general_status.store(LibDollyStatus{});
  dolly.last_update.store(3.0);
  TripodState tripod(DORIRO_Z());
  tripod.general_status.store(LibTripodStatus{});
  EXPECT_EQ(absolute_reading_of(dolly), std::nullopt);
  EXPECT_EQ(absolute_reading_of(tripod), std::nullopt);
}

// Replies as a unit sends them, through the real decoders: the head's live
// read-out lands where the reader finds it, and the focus motor files a slot's
// read-out in the same field, so it reads as untrusted.
TEST(PoseFromState, ReadingsOfDecodedReplies) {
  statetest::Unit head(DeviceFamily::HEAD_MODULE);
  // Fatal on failure, because the comparison below means nothing unless the reply was accepted and
  // stored.
  ASSERT_TRUE(head.apply(testsupport::hex_bytes(
                             "12 FF 00 01 5F 90 FF FF C3 74 00 01 E2 40 00 00 61 A8 FF FF FC 18 00 00 2E E0 00 00 C3 50 0C 95"))
                  .applied);
  // No status was applied, so the focus comes from the read-out itself. The values -15.5 and
  // 123.456 show that sign and fraction survive the decoding, and the absent jib axes are part of
  // the comparison.
  EXPECT_EQ(absolute_reading_of(*head.state, {.at = AT}),
            (AbsoluteReading{.pose = {.pan_deg = 90.0, .tilt_deg = -15.5, .slide_cm = 25.0, .focus_cm = 123.456},
                             .at = AT}));

  statetest::Unit focus(DeviceFamily::DORAZ_OVIR);
  // The last two entries, 0x03 and 0xE8, together make 0x03E8, which is 1000; the expected pose
  // holds it as 1.0 cm. The 2 in the first entry is a slot index rather than the live one, hence
  // the lost trust.
  ASSERT_TRUE(focus.apply(statetest::reply(5, 10, {{1, 2}, {4, 0x03}, {5, 0xE8}})).applied);
  EXPECT_EQ(absolute_reading_of(*focus.state, {.at = AT}),
            (AbsoluteReading{.pose = {.focus_cm = 1.0}, .at = AT, .trusted = false}));
}

TEST(PoseFromState, TimeStamp) {
  const testing::TestClock clock;
  // The clock time, the last update and the given time all differ (250, 12.25 and 3), so each
  // result shows which source supplied it.
  clock.set(250.0);
  SlideModuleState state(SLIDE_MODULE());
  // Without a stored read-out there would be no reading, and the dereferences below would act on
  // an empty optional.
  state.numeric_readout.store(NumericReadout<double>{255, 42.0});

  // Neither a time nor an update: the clock, read once.
  EXPECT_EQ(absolute_reading_of(state, {.clock = clock.fn()})->at, 250.0);
  // Counting the calls catches an implementation that reads the clock more than once for a single
  // reading.
  EXPECT_EQ(*clock.reads, 1);

  // The state's last update beats the clock, and a given time beats both; the
  // clock is not read for either.
  state.last_update.store(12.25);
  EXPECT_EQ(absolute_reading_of(state, {.clock = clock.fn()})->at, 12.25);
  EXPECT_EQ(absolute_reading_of(state, {.at = 3.0, .clock = clock.fn()})->at, 3.0);
  EXPECT_EQ(absolute_reading_of(state, {.at = 0.0, .clock = clock.fn()})->at, 0.0);  // 0 is a time too
  // Still one after three more readings, so the clock is consulted only once both other sources
  // turn out empty, not up front.
  EXPECT_EQ(*clock.reads, 1);

  // Without a clock of its own the reading takes the monotonic clock.
  SlideModuleState fresh(SLIDE_MODULE());
  fresh.numeric_readout.store(NumericReadout<double>{255, 42.0});
  // The reading's time is bracketed by two readings of the same clock. Equality is allowed at both
  // ends because neighbouring calls can return the same value.
  const double before = monotonic_now();
  const double at = absolute_reading_of(fresh)->at;
  EXPECT_LE(before, at);
  EXPECT_LE(at, monotonic_now());
}

// A record whose family tag names another record class.
class MislabelledState final : public DeviceState {
 public:
  // The base always gets the same model, whichever family is passed, so the tag is the only thing
  // that changes between the cases.
  explicit MislabelledState(DeviceFamily family) : DeviceState(ZUDA_REZ()), family_(family) {}
  // Returns the tag given at construction, so the reader is led to expect a record class that this
  // object is not.
  DeviceFamily family() const noexcept override { return family_; }
  std::string_view type_name() const noexcept override { return "MislabelledState"; }

 protected:
  void add_family_fields(std::vector<std::string>&) const override {}

 private:
  DeviceFamily family_;
};

TEST(PoseFromState, FamilyThatDoesNotMatchTheRecord) {
  const std::pair<DeviceFamily, const char*> cases[] = {
      {DeviceFamily::HEAD_MODULE, "HeadModuleState"},
      {DeviceFamily::SLIDE_MODULE, "SlideModuleState"},
      {DeviceFamily::JIB, "JibState"},
      {DeviceFamily::DORAZ_OVIR, "DorazOvirState"},
  };
  // Each family whose reader needs fields of its own record class must notice the mismatch and
  // throw, instead of treating the object as that class.
  for (const auto& [family, expected_class] : cases) {
    const MislabelledState state(family);
    try {
      absolute_reading_of(state, {.at = AT});
      // Reached only when nothing was thrown. It records a failure without ending the test, so the
      // remaining families are still checked.
      ADD_FAILURE() << expected_class << ": no error";
    } catch (const StateError& e) {
      // The message has to name both sides: the class handed in, taken from type_name(), and the
      // class the family tag calls for.
      EXPECT_EQ(std::string(e.what()), std::string("MislabelledState given, ") + expected_class +
                                           " expected: the family tag and the state class do not match");
    }
  }
  // A dolly tag gives no reading whatever the record is, so here the mismatch raises no error.
  EXPECT_EQ(absolute_reading_of(MislabelledState(DeviceFamily::DOLLY), {.at = AT}), std::nullopt);
}

TEST(PoseFromState, HeadHasJib) {
  // No status means the question cannot be answered, which is kept apart from false, the answer
  // for a head without a jib.
  EXPECT_EQ(head_has_jib(nullptr), std::nullopt);

  // Listed in the order in which DdvSetup::members() yields them, because the comparison at the
  // end is between ordered lists. A jib layout added to the enumeration has to be added here at
  // the matching place.
  const std::vector<std::string> jib_layouts = {
      "PAN_AND_JIB",         "TILT_AND_JIB",         "PAN_TILT_AND_JIB",         "JIB_ONLY",
      "PAN_AND_JIB_DARUVUZ", "TILT_AND_JIB_DARUVUZ", "PAN_TILT_AND_JIB_DARUVUZ", "JIB_DARUVUZ_ONLY",
      "PAN_TILT_DOLLY_AND_JIB_DARUVUZ"};
  std::vector<std::string> found;
  for (const DdvSetup layout : DdvSetup::members()) {
    // For these two layouts the advertised value does not settle the question, so the status is
    // searched for signs of a jib.
    const bool undecided = layout == DdvSetup::NONE || layout == DdvSetup::POSSIBLE_CANBUS_MASTER;
    // Without jib signs, then with both (the signs decide only for an undecided layout).
    LibHeadModuleMk2Status quiet = HeadStatus{.configuration = layout}.build();
    LibHeadModuleMk2Status signalled = HeadStatus{.configuration = layout, .a0_ind = 3, .estimation = 12.5}.build();
    const std::optional<bool> plain = head_has_jib(&quiet);
    // Comparing the optional with true is false for an empty one as well, so only a definite yes
    // enters the list.
    if (plain == true) found.emplace_back(layout.name());
    if (undecided) {
      EXPECT_EQ(plain, false) << layout.name();
      EXPECT_EQ(head_has_jib(&signalled), true) << layout.name();
    } else {
      // For a layout that settles the matter, the signs must not change the answer in either
      // direction.
      EXPECT_EQ(head_has_jib(&signalled), plain) << layout.name();
    }
  }
  EXPECT_EQ(found, jib_layouts);

  // Either sign alone is enough for an undecided layout, a negative estimate too.
  struct Sign {
    std::int64_t a0_ind;
    double estimation;
    bool jib;
  };
  // The estimate counts as a sign when it is not equal to zero. So -1.0 counts, without being
  // taken for a not-fitted marker, and -0.0 does not, since it compares equal to 0.0.
  const Sign signs[] = {{0, 0.0, false}, {1, 0.0, true}, {0, 12.5, true}, {0, -1.0, true}, {0, -0.0, false}};
  for (const DdvSetup layout : {DdvSetup::NONE, DdvSetup::POSSIBLE_CANBUS_MASTER}) {
    for (const Sign& s : signs) {
      const LibHeadModuleMk2Status status =
          HeadStatus{.configuration = layout, .a0_ind = s.a0_ind, .estimation = s.estimation}.build();
      // The result is an optional, so an empty one would fail even where false is expected.
      EXPECT_EQ(head_has_jib(&status), s.jib) << layout.name() << " " << s.a0_ind << " " << s.estimation;
    }
  }
}

}  // namespace
}  // namespace daderuvid
