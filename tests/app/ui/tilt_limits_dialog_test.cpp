// The tilt limits window over a scripted owner: its layout and button heights,
// the live readout in each state, KEEP FOR THIS LENS, the buttons' keys, CLEAR
// through the owner's question, and the refresh timer across showing and hiding.
#include "app/ui/tilt/tilt_limits_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/tilt/tilt_limits.h"
#include "tests/app/ui/grab_util.h"
#include "tests/support/app/by_text.h"

namespace pivotta {
namespace {

using testing::by_text;

// The tests set the fields and read back what the window called. set_tilt_ref only records its key
// and leaves ref alone, so a click does not alter the limits the window reads next.
class ScriptedTiltOwner final : public TiltOwner {
 public:
  std::optional<double> raw;
  Json ref = Json::object();
  double focal = 0.0;
  bool answer = false;
  std::vector<std::string> keys;
  int clears = 0;
  // Counts refreshes, since one refresh reads the head once. It is mutable because tilt_raw is
  // const.
  mutable int reads = 0;

  std::optional<double> tilt_raw() const override {
    ++reads;
    return raw;
  }
  Json tilt_ref() const override { return ref; }
  // Uses the real text function with a margin of 3.0, which is where "Moves keep 3.0°" in the
  // expected state line comes from.
  std::string tilt_ref_text(bool short_form) const override { return pivotta::tilt_ref_text(true, ref, 3.0, short_form); }
  double pano_focal() const override { return focal; }
  void set_tilt_ref(const std::string& key) override { keys.push_back(key); }
  // The owner asks; `answer` is the user's.
  bool clear_tilt_ref() override {
    ++clears;
    if (answer) keys.push_back("clear");
    return answer;
  }
  // What the tabs read besides: the window never asks them.
  std::optional<PitchBand> tilt_pitch_limits() const override { return std::nullopt; }
  void open_tilt_limits() override {}
  Json ref_for(const std::string& /*mac*/) const override { return ref; }
  std::optional<PitchMap> tilt_map() const override { return std::nullopt; }
};

// The member order matters: dlg is declared last and destroyed first, which takes it off the
// parent's child list. Were the parent destroyed first, it would try to delete a member.
class TiltDialogTest : public ::testing::Test {
 protected:
  QString readout() { return dlg.findChild<QLabel*>("readout")->text(); }
  QString state() { return dlg.findChild<QLabel*>("stripteal")->text(); }
  // isHidden reads the button's own flag. isVisible would be false whenever the window is not
  // shown, as in the tests that only call refresh().
  bool lens_shown() { return !by_text(dlg, "KEEP FOR THIS LENS")->isHidden(); }

  ScriptedTiltOwner owner;
  QWidget parent;
  TiltLimitsDialog dlg{owner, &parent};
};

TEST_F(TiltDialogTest, LaidOutWithItsButtonsAndLooksRight) {
  // The owner is filled before show(), because showing is what reads it. A focal of 35 against the
  // stored 50 brings up the lens button.
  owner.raw = 12.35;
  owner.ref = Json::parse(R"({"level": 0.0, "lowest": -40.0, "focal": 50.0})");
  owner.focal = 35.0;
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Tilt limits");
  EXPECT_FALSE(dlg.isModal());
  EXPECT_GE(dlg.width(), 560);
  for (const char* text : {"SET LEVEL", "SET LOWEST", "SET HIGHEST"}) {
    QPushButton* b = by_text(dlg, text);
    ASSERT_NE(b, nullptr) << text;
    EXPECT_GE(b->height(), 40) << text;
    EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
  }
  EXPECT_EQ(by_text(dlg, "SET LEVEL")->objectName(), "primary");
  EXPECT_EQ(by_text(dlg, "SET HIGHEST")->objectName(), "");
  for (const char* text : {"KEEP FOR THIS LENS", "CLEAR LIMITS", "CLOSE"}) {
    QPushButton* b = by_text(dlg, text);
    ASSERT_NE(b, nullptr) << text;
    EXPECT_GE(b->minimumHeight(), 30) << text;
    EXPECT_LT(b->minimumHeight(), 40) << text;
  }
  // The pitch is +12.3 and not +12.4 because the double nearest to 12.35 lies slightly below it.
  EXPECT_EQ(readout(), "12.35°   PITCH +12.3°");
  EXPECT_EQ(state(), "Level set. Lowest -40°, highest not set (camera pitch; head angle up = camera up, set with a "
                     "50 mm lens). Moves keep 3.0° inside these limits.");
  EXPECT_TRUE(lens_shown());
  QApplication::processEvents();
  testing::grab(&dlg, "tilt_limits_dialog");
}

TEST_F(TiltDialogTest, TheReadoutInEachState) {
  struct Case {
    std::optional<double> raw;
    const char* ref;
    const char* shown;
  };
  // 179 from a level of -179 is 358, which wraps to -2. A lowest limit only 1° from level still
  // gives FROM LEVEL, while one 40° away gives PITCH. There the lowest limit has the larger head
  // angle, so the sign turns and 20 becomes -20. Without a level only the raw angle is shown, and
  // -7.125, an exact tie, rounds to the even -7.12.
  const Case cases[] = {
      {std::nullopt, R"({"level": 0.0})", "NO TILT HEAD"},
      {179.0, R"({"level": -179.0})", "179.00°   FROM LEVEL -2.0°"},
      {179.0, R"({"level": -179.0, "lowest": -178.0})", "179.00°   FROM LEVEL -2.0°"},
      {-7.125, R"({})", "-7.12°"},
      {20.0, R"({"level": 0.0, "lowest": 40.0})", "20.00°   PITCH -20.0°"},
  };
  for (const Case& c : cases) {
    owner.raw = c.raw;
    owner.ref = Json::parse(c.ref);
    dlg.refresh();
    EXPECT_EQ(readout().toStdString(), c.shown);
  }
}

TEST_F(TiltDialogTest, KeepForThisLensOnlyForUsableLimitsOfAnotherFocalLength) {
  owner.ref = Json::parse(R"({"level": 0.0, "lowest": -40.0, "focal": 50.0})");
  owner.focal = 50.0;
  dlg.refresh();
  EXPECT_FALSE(lens_shown());
  owner.focal = 50.1;
  dlg.refresh();
  EXPECT_TRUE(lens_shown());
  // The focal lengths still differ, 50.1 against 50.0, but a level alone is no limit to keep, so
  // the button goes.
  owner.ref = Json::parse(R"({"level": 0.0, "focal": 50.0})");
  dlg.refresh();
  EXPECT_FALSE(lens_shown());
}

TEST_F(TiltDialogTest, EachButtonTeachesItsKeyAndRefreshes) {
  for (const char* text : {"SET LEVEL", "SET LOWEST", "SET HIGHEST", "KEEP FOR THIS LENS"}) {
    const int before = owner.reads;
    // click() works on an enabled button even while it is hidden, so the window need not be shown,
    // nor the lens button offered.
    by_text(dlg, text)->click();
    EXPECT_EQ(owner.reads, before + 1) << text;
  }
  EXPECT_EQ(owner.keys, (std::vector<std::string>{"level", "lowest", "highest", "focal"}));
}

// The scripted answer starts as false, which is the user's cancel: the owner is asked, but no key
// is recorded and the head is not read again.
TEST_F(TiltDialogTest, ClearAsksFirstAndCancelChangesAndRefreshesNothing) {
  const int before = owner.reads;
  by_text(dlg, "CLEAR LIMITS")->click();
  EXPECT_EQ(owner.clears, 1);
  EXPECT_TRUE(owner.keys.empty());
  EXPECT_EQ(owner.reads, before);
  owner.answer = true;
  by_text(dlg, "CLEAR LIMITS")->click();
  EXPECT_EQ(owner.keys, (std::vector<std::string>{"clear"}));
  EXPECT_EQ(owner.reads, before + 1);
}

TEST_F(TiltDialogTest, TheTimerRunsOnlyWhileShown) {
  QTimer* timer = dlg.findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 250);
  EXPECT_FALSE(timer->isActive());
  dlg.show();
  EXPECT_TRUE(timer->isActive());
  by_text(dlg, "CLOSE")->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(timer->isActive());
  // Showing it again reads the head at once.
  owner.raw = 3.0;
  dlg.show();
  EXPECT_EQ(readout(), "3.00°");
  EXPECT_TRUE(timer->isActive());
  // A second way out besides the CLOSE button; it must stop the timer as well.
  dlg.reject();  // Esc
  EXPECT_FALSE(timer->isActive());
}

}  // namespace
}  // namespace pivotta
