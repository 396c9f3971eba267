// The window's own boxes -- a Help topic, About, the full photo view, the log's
// menu -- count as open boxes like the guard's questions: a RESUME search's
// answer that arrives while one is open waits until it has closed, so "Resume
// panorama" never opens inside it (where a yes would start the run under a box
// that covers STOP). The card import's report waits the same way for a
// question that is open when the import ends.
#include "tests/app/ui/scripted_units_window.h"

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "app/core/paths.h"
#include "app/core/texts.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "tests/app/ui/modal_util.h"
#include "tests/app/ui/photo_fixtures.h"

namespace pivotta::testing {
namespace {

// The window's action whose text starts with `text`.
QAction* action(MainWindow& w, const QString& text) {
  for (QAction* a : w.findChildren<QAction*>()) {
    if (a->text().startsWith(text)) return a;
  }
  return nullptr;
}

// Opens the box of `which` over `w` and runs `inside` while it is open;
// whether the box showed.
bool with_box(const std::string& which, MainWindow& w, const std::function<void()>& inside) {
  const auto act = [&inside](QWidget*) { inside(); };
  if (which == "HowTo") {
    QAction* topic = action(w, q(howto().front().title));
    if (topic == nullptr) return false;
    return with_modal<QMessageBox>([topic] { topic->trigger(); }, act);
  }
  if (which == "About") {
    QAction* about = action(w, QStringLiteral("&About "));
    if (about == nullptr) return false;
    return with_modal<QMessageBox>([about] { about->trigger(); }, act);
  }
  if (which == "PhotoView") {
    auto* preview = w.findChild<PanoPanel*>()->findChild<PreviewLabel*>();
    if (preview == nullptr) return false;
    const PhotoFixture p = photo("landscape.jpg");
    preview->show_photo(p.path, p.jpeg);
    return with_modal<FullViewDialog>([preview] { preview->open_full_view(); }, act);
  }
  if (which == "LogMenu") {
    QPlainTextEdit* log = MainWindowProbe::log_view(w);
    return with_modal<QMenu>([log] { emit log->customContextMenuRequested(QPoint(4, 4)); }, act);
  }
  return false;
}

class OwnBoxesTest : public ScriptedUnitsWindow, public ::testing::WithParamInterface<std::string> {};

TEST_P(OwnBoxesTest, AResumeAnswerArrivingInsideWaitsForTheBoxToClose) {
  const auto w = open_pano();
  PanoPanel* pano = panel<PanoPanel>(*w);
  w->resize(1100, 720);
  w->show();
  MainWindowProbe::show_tab(*w, "PANORAMA");
  stopped_pano(*pano);
  pano->on_resume();
  std::size_t asked_inside = 99;
  const bool shown = with_box(GetParam(), *w, [&] {
    // The search's answer comes while the box is open.
    ASSERT_TRUE(pano->search_posted()->wait(60.0));
    deliver();
    scheduler->run_due();
    deliver();
    asked_inside = prompter->log().count("ask");
  });
  ASSERT_TRUE(shown) << GetParam();
  EXPECT_EQ(asked_inside, 0U) << "the RESUME question opened inside the box";
  // Once the box has closed, the question is asked (and cancelled here).
  deliver();
  scheduler->run_due();
  deliver();
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Resume panorama");
  EXPECT_FALSE(pano->running());
  w->close();
}

INSTANTIATE_TEST_SUITE_P(EveryOwnBox, OwnBoxesTest, ::testing::Values("HowTo", "About", "PhotoView", "LogMenu"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---------------------------------------------------------------- the card import's report

using CardReportTest = ScriptedUnitsWindow;

// The import ends while PANORAMA START's question is open: its report box
// opens once that question has been answered, not inside it.
TEST_F(CardReportTest, TheReportOfAnImportEndingInsideAQuestionWaitsForIt) {
  const auto w = open_pano();
  PanoPanel* pano = panel<PanoPanel>(*w);
  tmp.write("card_session/card_shots.csv", "");
  const Json res{{"copied", 3}, {"matched", 3}, {"missing", Json::array()}, {"offset", nullptr},
                 {"session", path_to_utf8(tmp.path() / "card_session")}};
  std::size_t notices_inside = 99;
  BridgeSink& hub = MainWindowProbe::bridge(*w);
  prompter->meanwhile([&] {
    hub.card_import(res);
    deliver();
    scheduler->run_due();
    notices_inside = prompter->log().count("notice");
  });
  prompter->answer_ask(false);
  const std::size_t from = lines(*w).size();
  pano->on_start();
  ASSERT_EQ(prompter->log().count("ask"), 1U) << ::testing::PrintToString(texts(*w, from));
  EXPECT_EQ(notices_inside, 0U) << "the report opened inside the question";
  deliver();
  scheduler->run_due();
  deliver();
  ASSERT_EQ(prompter->log().count("notice"), 1U);
  EXPECT_EQ(prompter->log().calls("notice")[0].args[0], "Import Card Photos");
  EXPECT_EQ(prompter->log().calls("notice")[0].args[1],
            "3 file(s) copied into card_session for 3 photo(s); the card keeps its own copies.");
  EXPECT_FALSE(pano->running());
}

}  // namespace
}  // namespace pivotta::testing
