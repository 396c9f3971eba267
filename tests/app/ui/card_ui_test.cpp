// The shutter cable's shared widgets and texts: the "After each photo" field
// (its range, decimals, step and tool tip, the setting written on a change
// only, one value for every tab) grabbed as a user sees it, the test photo's
// reports, the note after a run, and the engines' hints.

// Before any Qt header: Qt's keyword macros (slots, emit) would clash with its names.
#include "tests/support/app/scripted_unit_device.h"

#include "app/ui/widgets/card_ui.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/card/card_engine.h"
#include "app/core/errors.h"
#include "app/core/palette.h"
#include "app/ui/widgets/no_scroll.h"
#include "tests/app/ui/grab_util.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::RecordingBridge;
using testing::ScriptedLink;
using testing::ScriptedUnitDevice;

// ---------------------------------------------------------------- the field

TEST(CardWaitRow, TheFieldShowsTheSettingAndWritesItOnAChangeOnly) {
  Prefs prefs;
  // 500 lies above the field's maximum of 120, so one stored value tests two rules: the field
  // shows 120.0, while the setting keeps 500.0 until the user changes something.
  prefs.set("card_wait", 500.0);
  CardWaitRow made = card_wait_row(prefs);
  // The row comes back without a parent, so the test owns it. The field is a child of the row and
  // dies with it: `field` must not be used once `row` is gone.
  std::unique_ptr<QFrame> row(made.row);
  NoScrollDoubleSpinBox* field = made.field;
  EXPECT_EQ(field->parentWidget(), row.get());
  EXPECT_EQ(field->minimum(), 0.0);
  EXPECT_EQ(field->maximum(), 120.0);
  EXPECT_EQ(field->decimals(), 1);
  EXPECT_EQ(field->singleStep(), 0.5);
  EXPECT_EQ(field->toolTip().toStdString(),
            "How long the rig waits after firing before it moves on: the exposure time plus the time the camera "
            "needs to save the photo (longer for RAW, long exposures and slow cards). Shared by every tab.");
  EXPECT_EQ(field->value(), 120.0) << "held to the range";
  EXPECT_EQ(prefs.real("card_wait"), 500.0) << "showing the setting writes nothing";

  field->setValue(3.0);
  EXPECT_EQ(prefs.real("card_wait"), 3.0);
  // A key press takes the user's way through the spin box instead of setValue: one step of 0.5
  // from 3.0 gives 3.5, and that change must reach the setting too.
  QTest::keyClick(field, Qt::Key_Up);
  EXPECT_EQ(prefs.real("card_wait"), 3.5);
  // Zero is the low end of the range and a real choice, so it has to be stored as 0.0 and not be
  // taken for an unset value.
  field->setValue(0.0);
  EXPECT_EQ(prefs.real("card_wait"), 0.0);
}

TEST(CardWaitRow, AChangeOnOneTabShowsOnTheNext) {
  Prefs prefs;
  std::unique_ptr<QFrame> panorama(card_wait_row(prefs).row);
  panorama->findChild<NoScrollDoubleSpinBox*>()->setValue(3.0);
  // The second row reads the shared Prefs while it is built, which is how it comes to show 3.0.
  // The first row is still alive here; nothing in this test asks whether it would follow a later
  // change.
  CardWaitRow turntable = card_wait_row(prefs);
  std::unique_ptr<QFrame> owner(turntable.row);
  EXPECT_EQ(turntable.field->value(), 3.0);
  // A new Prefs still gives the default, so the 3.0 above was carried by the one `prefs` object
  // and not by some state shared across the program.
  EXPECT_EQ(Prefs().real("card_wait"), CARD_WAIT_DEFAULT);
}

TEST(CardWaitRow, TheRowAsAUserSeesIt) {
  Prefs prefs;
  QWidget tab;
  auto* layout = new QVBoxLayout(&tab);
  CardWaitRow made = card_wait_row(prefs);
  // The layout hands the row to `tab`, which deletes it, so no owning pointer is kept here as in
  // the tests above; a second owner would free the row twice.
  layout->addWidget(made.row);
  tab.resize(420, 60);
  tab.show();
  const QImage image = testing::grab(&tab, "card_wait_row");
  const auto labels = made.row->findChildren<QLabel*>();
  std::vector<std::string> texts;
  for (const QLabel* l : labels) texts.push_back(l->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"AFTER EACH PHOTO", "s"}));
  // With nothing stored the field shows the default to one decimal. The unit is not part of this
  // text: it is the separate label "s" found above.
  EXPECT_EQ(made.field->text().toStdString(), "1.5");
  // The black field row fills most of the grab.
  EXPECT_GT(testing::count_colour(image, QColor(0, 0, 0), 8), image.width() * image.height() / 3);
}

// ---------------------------------------------------------------- the test photo

class CardTestJob : public ::testing::Test {
 protected:
  CardTestJob() {
    // Each advance of the virtual clock lets all links catch up, so a wait inside the job makes
    // the units work without real time. The list is read at the advance itself, so links added
    // after this point take part.
    clock_->on_advance([this](double) {
      for (const auto& l : links_) l->catch_up();
    });
  }
  // The handler holds `this`, and the clock is also shared with the devices and links. It is taken
  // off before the members go, so that no late advance can walk a destroyed list.
  ~CardTestJob() override { clock_->on_advance({}); }

  // Puts one more unit behind its own link. `shutter` sets the unit's shutter support in its
  // script; `fails` makes its fire_shutter throw "port dead". Order of calls is order in the list
  // the job gets.
  void add(bool shutter, bool fails = false) {
    auto dev = std::make_shared<ScriptedUnitDevice>(clock_);
    dev->script([&](testing::DeviceScript& s) { s.shutter = shutter; });
    if (fails) dev->fail("fire_shutter", std::make_exception_ptr(RuntimeError("port dead")), -1);
    auto link = std::make_shared<ScriptedLink>(clock_);
    link->serve(dev);
    links_.push_back(link);
  }
  std::vector<std::shared_ptr<ILink>> links() const { return {links_.begin(), links_.end()}; }
  // Gives the report's arguments only when there was exactly one, else a null Json. Comparing with
  // it therefore also proves that the job reported once: no report and two reports both fail the
  // test.
  Json status() const {
    const auto calls = bridge_.calls("engine_status");
    return calls.size() == 1 ? calls[0].args : Json();
  }

  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>();
  std::vector<std::shared_ptr<ScriptedLink>> links_;
  RecordingBridge bridge_;
};

TEST_F(CardTestJob, WithoutALinkItTellsThatNoUnitIsConnected) {
  card_test_job(bridge_, links(), clock_);
  EXPECT_EQ(status(), Json::array({"card", false, "Shutter cable: no unit is connected to fire the shutter"}));
}

TEST_F(CardTestJob, AUnitWithoutShutterCallsNamesTheLibrary) {
  add(false);
  card_test_job(bridge_, links(), clock_);
  EXPECT_EQ(status(), Json::array({"card", false, "Shutter cable: the shutter signal could not be sent: " +
                                              std::string(CARD_SDK_HINT)}));
}

TEST_F(CardTestJob, OneOfTwoFailingStillFires) {
  // The failing unit comes first, so the job must go on to the second after an error. One unit
  // that fires is enough for a good result.
  add(true, true);
  add(true);
  card_test_job(bridge_, links(), clock_);
  EXPECT_EQ(status(), Json::array({"card", true, std::string(CARD_TEST_FIRED)}));
  EXPECT_EQ(bridge_.names(), std::vector<std::string>{"engine_status"}) << "nothing else is reported";
}

TEST_F(CardTestJob, AFailingUnitAlone) {
  add(true, true);
  card_test_job(bridge_, links(), clock_);
  EXPECT_EQ(status(),
            Json::array({"card", false, "Shutter cable: the shutter signal could not be sent: RuntimeError: port dead"}));
}

// ---------------------------------------------------------------- the note

struct NoteCase {
  // Also becomes the end of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  int shots;
  bool run_folder;  // the run has a session folder; else the engine's (when prepared)
  bool prepared;
  const char* line;  // empty: no note
};

class CardNoteTest : public CardTestJob, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(CardNoteTest, TellsWhereThePhotosAreAndRemembersTheSession) {
  const NoteCase& c = GetParam();
  testing::TempDir dir;
  add(true);
  // The engine takes its links when it is built, so the unit is added before this line. With
  // wait_s at 0 the shots below have no wait after each photo.
  CardEngine engine(links(), clock_, {.wait_s = 0.0});
  const fs::path engine_folder = dir / "pot_20240501_140307";
  if (c.prepared) engine.prepare(engine_folder);
  for (int i = 0; i < c.shots; ++i) engine.shoot({});
  Prefs prefs;
  // A marker value, so that a setting left alone can be told from one that was written.
  prefs.set("card_last_session", "before");
  std::vector<std::pair<std::string, std::string>> lines;
  const LogFn log = [&](const std::string& text, const std::string& colour) {
    lines.emplace_back(text, colour);
  };
  const fs::path run_folder = dir / "pano_20240502_090000";
  card_note(prefs, log, &engine, c.run_folder ? std::optional<fs::path>(run_folder) : std::nullopt);
  // Tests the first character of the line, which is the terminator in an empty one. NothingFired
  // has both folders but 0 shots: no note is logged and the session remembered before stays.
  if (!*c.line) {
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(prefs.text("card_last_session"), "before");
    return;
  }
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].first, c.line);
  EXPECT_EQ(lines[0].second, std::string(C_TEAL));
  // The run's folder wins over the engine's: OnePhoto has both and remembers pano_20240502_090000.
  // With neither, as in NoFolder, the note is still logged but the setting keeps "before".
  const std::string remembered =
      c.run_folder ? run_folder.string() : (c.prepared ? engine_folder.string() : std::string("before"));
  EXPECT_EQ(prefs.text("card_last_session"), remembered);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CardNoteTest,
    ::testing::Values(
        NoteCase{"OnePhoto", 1, true, true,
                 "1 photo is on the camera's card. Put the card in a card reader (or copy the photos to the PC), "
                 "then File > Import Card Photos puts them in pano_20240502_090000 with their positions."},
        NoteCase{"TwoPhotosInTheEnginesFolder", 2, false, true,
                 "2 photos are on the camera's card. Put the card in a card reader (or copy the photos to the "
                 "PC), then File > Import Card Photos puts them in pot_20240501_140307 with their positions."},
        NoteCase{"NoFolder", 3, false, false,
                 "3 photos are on the camera's card. Put the card in a card reader (or copy the photos to the "
                 "PC), then File > Import Card Photos puts them in the session folder with their positions."},
        NoteCase{"NothingFired", 0, true, true, ""}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST(CardNote, ARunWithoutTheShutterCableLogsNothing) {
  Prefs prefs;
  int logged = 0;
  const LogFn log = [&](const std::string&, const std::string&) { ++logged; };
  card_note(prefs, log, nullptr, fs::path("/s"));
  // An engine that exists but is of another kind must be as silent as the null one above, even
  // though a run folder is given.
  capture::WatchEngine watch("/nowhere");
  card_note(prefs, log, &watch, fs::path("/s"));
  EXPECT_EQ(logged, 0);
  EXPECT_EQ(prefs.text("card_last_session"), "");
}

// ---------------------------------------------------------------- the choice

TEST(CardChoice, TheEntryAndTheHints) {
  EXPECT_EQ(CARD_ITEM.key, "card");
  EXPECT_EQ(CARD_ITEM.label, "daderuvid shutter cable  (photos stay on the card)");
  EXPECT_EQ(engine_hint("card"), CARD_HINT);
  EXPECT_EQ(engine_hint("dcc"), capture::brand_hint("dcc"));
  EXPECT_EQ(engine_hint("watch"), capture::brand_hint("watch"));
  // No camera, and a kind the tab does not know, say what the rig does instead.
  EXPECT_EQ(engine_hint("none"), "The rig moves through every stop and pauses; no photos are taken.");
  EXPECT_EQ(engine_hint("polaroid"), NO_CAMERA_HINT);
  // Only the start, the end and one phrase of the hint are pinned, so the wording between them can
  // change without touching this test.
  EXPECT_TRUE(CARD_HINT.starts_with("The camera is fired through the shutter release cable"));
  EXPECT_TRUE(CARD_HINT.ends_with("and use File > Import Card Photos."));
  EXPECT_NE(CARD_HINT.find("(a daderuvid shutter cable, or a 2.5 mm cable"), std::string_view::npos) << CARD_HINT;
}

}  // namespace
}  // namespace pivotta
