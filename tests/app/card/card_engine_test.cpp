// The shutter-cable engine over scripted links that run their jobs on threads
// of their own against scripted units: firing through several links (the
// earliest send time, failing, dead, slow and shutterless links), the shot log
// and its rows, the placeholders, the wait after each photo with its cancel
// test, and the signal length each link asks once.

#include "app/card/card_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/palette.h"
#include "capture/errors.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/scripted_unit_device.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"

namespace pivotta {
namespace {

using testing::ScopedTimeZone;
using testing::ScriptedLink;
using testing::ScriptedUnitDevice;
using testing::ServeOptions;
using testing::TempDir;
using testing::VirtualClock;

// The first wait step: the time at which a link's job runs when the engine
// waits on it (an exact binary fraction, so the log's texts are exact).
constexpr double STEP = 0.125;
constexpr double WALL0 = 1700000000.0;  // 2023-11-14 23:13:20 in Central European time

// What one link of a case is.
struct LinkSpec {
  bool shutter = true;        // the unit has shutter calls
  double delay = 0.0;         // clock seconds before its job runs
  bool fails = false;         // the shutter signal fails
  const char* dead = nullptr;  // the link has ended for this reason
  std::string display = "ZudaREZ V2";
};

// Ties the virtual clock to the scripted links: when the clock advances, on_step_ runs first and
// then each link catches up. An engine that waits for a job thereby moves the time at which that
// job becomes due.
class CardEngineTest : public ::testing::Test {
 protected:
  CardEngineTest() {
    clock_->set_wait_step(STEP);
    clock_->on_advance([this](double) {
      // Runs before the links catch up, so a test can look at them while their jobs are still
      // waiting.
      if (on_step_) on_step_();
      for (const auto& link : links_) link->catch_up();
    });
  }
  // The callback captures this, and the clock is shared with links, units and engines; clearing it
  // keeps a later advance from reaching a destroyed fixture.
  ~CardEngineTest() override { clock_->on_advance({}); }

  // Builds a unit with a link that serves it. Both vectors grow together, so links_[i] belongs to
  // devices_[i] as long as a test does not replace one of them.
  std::shared_ptr<ScriptedUnitDevice> add(const LinkSpec& spec = {}) {
    auto dev = std::make_shared<ScriptedUnitDevice>(clock_);
    dev->script([&](testing::DeviceScript& s) { s.shutter = spec.shutter; });
    if (spec.fails) dev->fail("fire_shutter", std::make_exception_ptr(RuntimeError("no signal")), -1);
    auto link = std::make_shared<ScriptedLink>(clock_);
    link->script([&](testing::LinkScript& s) { s.display = spec.display; });
    if (spec.dead) link->die(spec.dead);
    link->serve(dev, ServeOptions{.delay = spec.delay});
    links_.push_back(link);
    devices_.push_back(dev);
    return dev;
  }

  std::vector<std::shared_ptr<ILink>> ilinks() const { return {links_.begin(), links_.end()}; }

  // Takes the links as they are at this moment, so add() has to come first; a link added later
  // reaches only engines built afterwards.
  CardEngine engine(double wait_s = 0.0) { return CardEngine(ilinks(), clock_, {.wait_s = wait_s}); }

  // The send time the job of link `i` returned.
  double sent_at(std::size_t i) const { return links_[i]->jobs().at(0).future.get().at("at").get<double>(); }

  // The log holds local times, so the zone is fixed for as long as the fixture lives.
  ScopedTimeZone zone_{testing::CET_ZONE};
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(1000.0, WALL0);
  std::vector<std::shared_ptr<ScriptedLink>> links_;
  std::vector<std::shared_ptr<ScriptedUnitDevice>> devices_;
  // Empty unless a test sets it; the clock callback checks before calling.
  std::function<void()> on_step_;
  TempDir dir_;
};

// ---------------------------------------------------------------- firing

struct FireCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and use only
  // letters, digits and underscores.
  const char* name;
  std::vector<LinkSpec> links;
  std::optional<std::size_t> earliest;  // the link whose time fire() returns; none: it fails
  const char* error;                    // the abort's text when it fails
};

// A parameterised fixture is built anew for each case, so no clock time, link or unit carries over
// from one case to the next.
class FireTest : public CardEngineTest, public ::testing::WithParamInterface<FireCase> {};

// Checks the returned time or the abort's text, then that the links had their jobs by the first
// wait, and last that each link, a dead one included, was asked for exactly one shutter job.
TEST_P(FireTest, EveryLinkFiresAndTheEarliestSendTimeWins) {
  const FireCase& c = GetParam();
  for (const LinkSpec& spec : c.links) add(spec);
  // Every link holds its job before the first result is awaited.
  std::vector<std::size_t> submitted_at_first_wait;
  on_step_ = [&] {
    // Only the first clock step is recorded; a filled vector marks that as done. An engine that
    // submitted to one link and awaited it before turning to the next would show a 0 here.
    if (!submitted_at_first_wait.empty()) return;
    for (const auto& link : links_) submitted_at_first_wait.push_back(link->count("submit"));
  };
  CardEngine e = engine();
  if (c.earliest) {
    const double at = e.fire();
    EXPECT_EQ(at, sent_at(*c.earliest));
    for (std::size_t i = 0; i < links_.size(); ++i) {
      // A link without a recorded job has no time to compare, and the winner was compared above.
      if (links_[i]->jobs().empty() || i == *c.earliest) continue;
      const JobFuture f = links_[i]->jobs()[0].future;
      // Only finished jobs are read; one still queued behind its delay has no send time yet.
      if (f.done() && !f.refused()) {
        try {
          EXPECT_LE(at, f.get().at("at").get<double>());
        } catch (...) {
          // a failed link has no time
        }
      }
    }
  } else {
    try {
      e.fire();
      // Records the failure without throwing, so a fire() that returns normally cannot pass as the
      // expected abort.
      ADD_FAILURE() << "fire() did not fail";
    } catch (const Abort& abort) {
      EXPECT_EQ(std::string(abort.what()), c.error);
    }
  }
  // Stays empty if the clock never moved or there is no link, and then there is nothing to
  // compare.
  if (!submitted_at_first_wait.empty()) {
    EXPECT_EQ(submitted_at_first_wait, std::vector<std::size_t>(links_.size(), 1));
  }
  for (const auto& link : links_) {
    EXPECT_EQ(link->count("submit"), 1U);
    for (const auto& call : link->calls("submit")) EXPECT_EQ(call.args, Json::array({"shutter"}));
  }
}

// An empty {} is a healthy link without delay. In EarliestOfTwo it can send at the first step,
// 0.125 s, while the other is not due before 0.5 s, so index 1 wins. The delay of 11 s lies beyond
// the 10 s named in the time-out text. One working link is enough for success; if all fail, the
// first failure in link order is told, so the shutterless link placed before the failing one
// decides the text.
INSTANTIATE_TEST_SUITE_P(
    Links, FireTest,
    ::testing::Values(
        FireCase{"EarliestOfTwo", {{.delay = 0.5}, {}}, 1, ""},
        FireCase{"EarliestIsTheFirst", {{}, {.delay = 0.5}}, 0, ""},
        FireCase{"OneOfTwoFails", {{.fails = true}, {}}, 1, ""},
        FireCase{"None", {}, std::nullopt, "no unit is connected to fire the shutter"},
        FireCase{"Dead", {{.dead = "link lost"}}, std::nullopt,
                 "the shutter signal could not be sent: the unit disconnected (link lost)"},
        FireCase{"DeadAndAlive", {{.dead = "link lost"}, {}}, 1, ""},
        FireCase{"SlowerThanTheTimeOut", {{.delay = 11.0, .display = "Tilt ZudaREZ"}}, std::nullopt,
                 "the shutter signal could not be sent: TimeoutError: Tilt ZudaREZ did not send the shutter "
                 "signal within 10 s"},
        FireCase{"SlowAndFast", {{.delay = 11.0}, {}}, 1, ""},
        FireCase{"Failing", {{.fails = true}}, std::nullopt,
                 "the shutter signal could not be sent: RuntimeError: no signal"},
        FireCase{"FirstFailureInLinkOrder", {{.shutter = false}, {.fails = true}}, std::nullopt,
                 "the shutter signal could not be sent: the daderuvid SDK installed with this build has no "
                 "shutter signal (it needs daderuvid 0.1.4 or newer)"},
        FireCase{"NoShutter", {{.shutter = false}}, std::nullopt,
                 "the shutter signal could not be sent: the daderuvid SDK installed with this build has no "
                 "shutter signal (it needs daderuvid 0.1.4 or newer)"}),
    [](const ::testing::TestParamInfo<FireCase>& info) { return std::string(info.param.name); });

TEST_F(CardEngineTest, AJobSlowerThanTheTimeOutStaysQueuedAndStillFires) {
  const auto slow = add({.delay = 11.0});
  CardEngine e = engine();
  EXPECT_THROW(e.fire(), Abort);
  EXPECT_EQ(slow->count("fire_shutter"), 0U);
  // fire() gave up after 10 s; another 1.5 s brings the clock past the 11 s at which the queued
  // job is due.
  clock_->advance(1.5);
  EXPECT_EQ(slow->count("fire_shutter"), 1U) << "the job was not withdrawn";
}

TEST_F(CardEngineTest, AFailedJobStopsItsUnitAndAShutterlessOneSendsNothing) {
  const auto failing = add({.fails = true});
  const auto shutterless = add({.shutter = false});
  CardEngine e = engine();
  EXPECT_THROW(e.fire(), Abort);
  EXPECT_EQ(failing->count("stop"), 1U);
  // The complete list of calls, so it also shows that neither the signal length nor the signal was
  // tried once has_shutter had answered no.
  EXPECT_EQ(shutterless->names(), (std::vector<std::string>{"has_shutter", "stop"}));
}

TEST_F(CardEngineTest, StatusTellsWhetherThereIsALinkAndSendsNothing) {
  // Null entries are dropped: this list counts as no link at all, and the one below, with a link
  // between two nulls, counts as one. A null clock is refused instead.
  CardEngine none({nullptr}, clock_);
  EXPECT_TRUE(none.links().empty());
  EXPECT_EQ(none.status(), (capture::EngineStatus{false, "Connect the unit the shutter cable is plugged into.", {}}));
  add();
  CardEngine one({nullptr, links_[0], nullptr}, clock_);
  EXPECT_EQ(one.links().size(), 1U);
  EXPECT_EQ(one.status(), (capture::EngineStatus{true, "Shutter cable: the photos stay on the camera card.", {}}));
  EXPECT_EQ(one.kind(), "card");
  EXPECT_EQ(links_[0]->count("submit"), 0U);
  EXPECT_THROW(CardEngine(ilinks(), nullptr), ValueError);
}

// ---------------------------------------------------------------- shooting and the shot log

TEST_F(CardEngineTest, TheFirstShotWithoutATargetIsPhoto0001WithItsRow) {
  add();
  CardEngine e = engine();
  e.prepare(dir_ / "session");
  // The session folder is not there beforehand, so prepare() has to create it as well as the
  // header. Lines end in CRLF.
  EXPECT_EQ(dir_.read("session/card_shots.csv"), "photo,fired_at,epoch\r\n");
  EXPECT_EQ(e.shoot({}), dir_ / "session" / "photo_0001.card");
  EXPECT_EQ(e.fired(), 1);
  // The time is WALL0 plus one STEP: the row carries the moment the job sent the signal, not the
  // moment shoot() was called.
  EXPECT_EQ(dir_.read("session/card_shots.csv"),
            "photo,fired_at,epoch\r\nphoto_0001,2023-11-14T23:13:20.125,1700000000.125\r\n");
  EXPECT_EQ(e.shoot({}), dir_ / "session" / "photo_0002.card");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "session" / "photo_0001.card")) << "a placeholder is no file";
}

TEST_F(CardEngineTest, AShotWithATargetIsNamedAfterItAndReturnsItsPlaceholder) {
  add();
  CardEngine e = engine();
  e.prepare(dir_.path());
  // The target comes without an extension; the returned path gains .card, while the log row keeps
  // the bare name.
  EXPECT_EQ(e.shoot({.target = dir_ / "pot_r01_s003", .autofocus = true, .timeout = 90.0}),
            dir_ / "pot_r01_s003.card");
  const std::string log = dir_.read("card_shots.csv");
  // Cuts off the header, so the comparison also fails if there is more than one row.
  EXPECT_EQ(log.substr(log.find("\r\n") + 2), "pot_r01_s003,2023-11-14T23:13:20.125,1700000000.125\r\n");
}

TEST_F(CardEngineTest, AnEngineNeverPreparedFiresCountsAndWaitsButWritesNoRow) {
  add();
  CardEngine e = engine(0.2);
  EXPECT_EQ(e.shoot({.target = dir_ / "a" / "pot_r01_s001"}), dir_ / "a" / "pot_r01_s001.card");
  // The number counts the named shots too: this is the engine's second shot, hence 0002 although
  // there was no photo_0001. Without prepare() there is no session folder to put in front.
  EXPECT_EQ(e.shoot({}), std::filesystem::path("photo_0002.card")) << "in the current folder";
  EXPECT_EQ(e.fired(), 2);
  EXPECT_EQ(devices_[0]->count("fire_shutter"), 2U);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("card_shots.csv")));
}

TEST_F(CardEngineTest, AReopenedSessionKeepsItsLogWithoutASecondHeaderAndTrimsATornRow) {
  add();
  // The last row stops in the middle and has no line end. Unless prepare() removes it, the next
  // row would be glued to its remains.
  dir_.write("card_shots.csv", "photo,fired_at,epoch\r\nold_1,2023-11-14T23:00:00.000,1699999200.000\r\nold_2,20");
  CardEngine e = engine();
  e.prepare(dir_.path());
  // Preparing the same folder twice must neither repeat the header nor trim the complete row.
  e.prepare(dir_.path());
  e.shoot({.target = dir_ / "new_1"});
  EXPECT_EQ(dir_.read("card_shots.csv"),
            "photo,fired_at,epoch\r\nold_1,2023-11-14T23:00:00.000,1699999200.000\r\n"
            "new_1,2023-11-14T23:13:20.125,1700000000.125\r\n");
}

TEST_F(CardEngineTest, TheWaitAfterEachPhotoGoesInSlicesAndANegativeWaitIsNone) {
  add();
  CardEngine negative = engine(-3.0);
  EXPECT_EQ(negative.wait_s(), 0.0);
  negative.shoot({});
  // The shot did wait for its job, but that wait is not among sleeps(). The four sleeps found
  // below therefore belong to the wait after the photo alone.
  EXPECT_TRUE(clock_->sleeps().empty());

  CardEngine waiting = engine(0.2);
  const double before = clock_->now();
  int asked = 0;
  // Counts the question, then answers false through the comma operator.
  waiting.shoot({.cancelled = [&] { return ++asked, false; }});
  const std::vector<double> sleeps = clock_->sleeps();
  ASSERT_EQ(sleeps.size(), 4U);
  // The small allowance covers rounding in the floating-point slices.
  for (const double s : sleeps) EXPECT_LE(s, CARD_WAIT_SLICE + 1e-12);
  EXPECT_EQ(asked, 4);
  // One STEP until the job ran plus the wait of 0.2 s, 0.325 s together.
  EXPECT_NEAR(clock_->now() - before, STEP + 0.2, 1e-9);
}

TEST_F(CardEngineTest, ACancelDuringTheWaitComesAfterTheShotWasSentCountedAndLogged) {
  add();
  CardEngine e = engine(1.5);
  e.prepare(dir_.path());
  int asked = 0;
  try {
    // The third question is answered yes. The question comes before each slice, so two slices have
    // been slept by then, as the last check of this test confirms.
    e.shoot({.target = dir_ / "pot_r01_s001", .cancelled = [&] { return ++asked == 3; }});
    ADD_FAILURE() << "not cancelled";
  } catch (const capture::CaptureCancelled& stop) {
    EXPECT_EQ(std::string(stop.what()), "stopped");
  }
  // The signal had already gone out when the cancel came, so the photo keeps its count and its
  // row.
  EXPECT_EQ(e.fired(), 1);
  EXPECT_EQ(devices_[0]->count("fire_shutter"), 1U);
  EXPECT_NE(dir_.read("card_shots.csv").find("pot_r01_s001,"), std::string::npos);
  EXPECT_EQ(clock_->sleeps().size(), 2U);
}

TEST_F(CardEngineTest, AFailedFireLogsAndCountsNothing) {
  add({.fails = true});
  CardEngine e = engine();
  e.prepare(dir_.path());
  EXPECT_THROW(e.shoot({}), Abort);
  EXPECT_EQ(e.fired(), 0);
  // Only the header: a row is written after a signal was sent, and none was.
  EXPECT_EQ(dir_.read("card_shots.csv"), "photo,fired_at,epoch\r\n");
}

TEST_F(CardEngineTest, ALogRowThatCannotBeWrittenEndsTheShotAfterItWasCounted) {
  add();
  CardEngine e = engine();
  e.prepare(dir_ / "session");
  // A folder in the log's place makes opening the file for writing fail without any change to
  // permissions.
  std::filesystem::remove(dir_ / "session" / "card_shots.csv");
  std::filesystem::create_directory(dir_ / "session" / "card_shots.csv");
  EXPECT_THROW(e.shoot({}), OsError);
  // Counting comes before logging, so a photo that was taken is counted even if its row is lost.
  EXPECT_EQ(e.fired(), 1);
}

// ---------------------------------------------------------------- the signal length

TEST_F(CardEngineTest, TheLengthIsAskedOncePerLinkAndAgainOnANewLink) {
  const auto dev = add();
  CardEngine e = engine();
  e.fire();
  e.fire();
  EXPECT_EQ(dev->calls("shutter_duration").size(), 1U);
  // 0.25 is the length an engine uses when its options name none.
  EXPECT_EQ(dev->calls("shutter_duration")[0].args, Json::array({0.25}));
  // The length is remembered on the link, not in the engine or the unit. That is why the new link
  // further down is asked again although its unit is the same.
  EXPECT_EQ(links_[0]->card_hold(), 0.25);
  EXPECT_EQ(dev->count("fire_shutter"), 2U);

  // Another length on the same link is asked.
  CardEngine longer(ilinks(), clock_, {.wait_s = 0.0, .hold_s = 0.5});
  longer.fire();
  EXPECT_EQ(dev->calls("shutter_duration").size(), 2U);

  // A reconnection is a new link over the same unit: asked again.
  auto again = std::make_shared<ScriptedLink>(clock_);
  again->serve(dev);
  // Replaces the list, so the next engine() sees only the new link. The unit keeps its record of
  // calls, which makes the new question the third.
  links_ = {again};
  engine().fire();
  EXPECT_EQ(dev->calls("shutter_duration").size(), 3U);
  EXPECT_EQ(dev->calls("shutter_duration")[2].args, Json::array({0.25}));
}

TEST_F(CardEngineTest, ARefusedLengthIsWarnedOnceAndThePhotoStillFires) {
  const auto dev = add();
  dev->fail("shutter_duration", std::make_exception_ptr(ValueError("length out of range")), -1);
  CardEngine e = engine();
  e.fire();
  e.fire();
  // A refusal is remembered like an accepted length, so the second fire() neither asks nor warns
  // again.
  EXPECT_EQ(dev->count("shutter_duration"), 1U);
  EXPECT_EQ(dev->count("fire_shutter"), 2U);
  const auto logs = links_[0]->calls("log");
  ASSERT_EQ(logs.size(), 1U);
  EXPECT_EQ(logs[0].args,
            Json::array({"the shutter signal length was not accepted (ValueError: length out of range); the unit "
                         "keeps its own.",
                         std::string(C_WARN)}));
}

TEST_F(CardEngineTest, TheJobStampsTheWallTimeRightBeforeTheSignal) {
  const auto dev = add();
  auto link = links_[0];
  // Calls the job directly, without engine or queue. The clock does not move meanwhile, so the
  // stamp must equal the present wall time.
  const Json result = job_fire_shutter(*link, *dev, 0.25);
  EXPECT_EQ(result, (Json{{"at", clock_->wall()}}));
  // The order matters: the length has to be set before the signal that uses it.
  EXPECT_EQ(dev->names(), (std::vector<std::string>{"has_shutter", "shutter_duration", "fire_shutter"}));
}

// ---------------------------------------------------------------- names and times

TEST(CardNames, PlaceholdersAndStems) {
  EXPECT_FALSE(is_card(std::nullopt));
  EXPECT_TRUE(is_card("pot_r01_s003.card"));
  EXPECT_TRUE(is_card(std::filesystem::path("/s/pot_r01_s003.card")));
  // The extension is compared with its case.
  EXPECT_FALSE(is_card("pot_r01_s003.CARD"));
  EXPECT_FALSE(is_card("pot_r01_s003.jpg"));
  // Folders go and only the last extension is cut, so a.b.jpg keeps a.b. The bare .card gives an
  // empty stem, unlike std::filesystem's stem(), which treats a leading dot as part of the name.
  const std::pair<const char*, const char*> stems[] = {
      {"pot_r01_s003.card", "pot_r01_s003"}, {"/s/pot_r01_s003.jpg", "pot_r01_s003"},
      {"a.b.jpg", "a.b"},                    {".card", ""},
      {"/s/backlit/x_backlit.card", "x_backlit"}, {"noext", "noext"},
  };
  for (const auto& [name, stem] : stems) EXPECT_EQ(card_stem(name), stem) << name;
}

TEST(CardTimes, MillisecondsAreCutAndTheEpochHasThreeDecimals) {
  // The zone has to cover both halves of the year: the May time is 12:03:21 UTC and reads two
  // hours later, the November ones read one hour later.
  ScopedTimeZone zone(testing::CET_ZONE);
  // The time is first rounded to microseconds and then cut to milliseconds. A fraction of .9999 is
  // 999900 microseconds and gives .999, while .9999997 rounds up to a full second and gives
  // 21.000.
  const std::pair<double, const char*> fired[] = {
      {1700000000.9999, "2023-11-14T23:13:20.999"},  // cut, not rounded
      {1700000000.0, "2023-11-14T23:13:20.000"},
      {1715947401.25, "2024-05-17T14:03:21.250"},  // summer time
      {1700000000.9999997, "2023-11-14T23:13:21.000"},  // the microsecond carries
  };
  for (const auto& [t, text] : fired) EXPECT_EQ(card_fired_at(t), text) << t;
  // The epoch is rounded instead of cut, so the two columns of one row can differ: the same
  // instant reads 20.999 as local time and 1700000001.000 here.
  EXPECT_EQ(card_epoch(1700000000.9999), "1700000001.000");
  EXPECT_EQ(card_epoch(1700000000.125), "1700000000.125");
}

}  // namespace
}  // namespace pivotta
