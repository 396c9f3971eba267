// The pages made after the window's first paint: none is made before it; each
// way that reaches a page not made yet makes it once, with the same widgets as
// a page made at once after the window; the window's minimum and first size
// are those every made page gives; closing leaves an unmade page's settings as
// they were loaded; a making that throws is tried again. The tabs made late are
// those of the table of tabs: a new row is checked here without an edit.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "app/core/json_file.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/shell/page_slot.h"
#include "app/ui/shell/tab_table.h"
#include "app/units/gear.h"
#include "app/ui/tilt/tilt_reference.h"
#include "tests/support/app/by_text.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::ShellTest;
using testing::take_load;
using testing::turntable;
using testing::write_session;
using Probe = MainWindowProbe;

// The tabs whose pages are made after the first paint, in the tabs' order.
std::vector<std::string_view> later_tabs() {
  std::vector<std::string_view> out;
  for (const TabRow& row : TAB_TABLE) {
    if (row.made == Made::after_paint) out.push_back(row.title);
  }
  return out;
}
const std::vector<std::string_view> LATER = later_tabs();

// What a page is made of, in the order it was made: each widget's class, name,
// text, tooltip, and whether it is enabled and hidden.
void tree(const QWidget& w, int depth, std::vector<std::string>& out) {
  QString text;
  if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text();
  if (const auto* l = qobject_cast<const QLabel*>(&w)) text = l->text();
  if (const auto* e = qobject_cast<const QLineEdit*>(&w)) text = e->text();
  if (const auto* s = qobject_cast<const QAbstractSpinBox*>(&w)) text = s->text();
  if (const auto* c = qobject_cast<const QComboBox*>(&w)) text = c->currentText() + "|" + QString::number(c->count());
  out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + w.metaObject()->className() + " #" +
                w.objectName().toStdString() + " '" + text.toStdString() + "' tip='" + w.toolTip().toStdString() +
                "' " + (w.isEnabled() ? "on" : "off") + (w.isHidden() ? " hidden" : ""));
  for (const QObject* child : w.children()) {
    if (const auto* cw = qobject_cast<const QWidget*>(child); cw != nullptr && !cw->isWindow()) {
      tree(*cw, depth + 1, out);
    }
  }
}

std::vector<std::string> tree(const QWidget* page) {
  std::vector<std::string> out;
  if (page != nullptr) tree(*page, 0, out);
  return out;
}

int tab_index(MainWindow& w, std::string_view title) {
  QTabWidget* tabs = Probe::tabs(w);
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i) == QString::fromLatin1(title.data(), static_cast<int>(title.size()))) return i;
  }
  return -1;
}

// How many pages of the kind the tab titled `title` holds there are in the
// window (none while its page is not made). Each tab's page is of a class of
// its own (NoneIsMadeBeforeTheFirstPaint... holds them to it), so the pages of
// that class are the tab's.
std::size_t made_count(MainWindow& w, std::string_view title) {
  if (!w.page_made(title)) return 0;
  const QMetaObject* kind = w.page(title)->metaObject();
  const QList<QWidget*> all = w.findChildren<QWidget*>();
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [kind](const QWidget* x) { return x->metaObject() == kind; }));
}

class LaterPages : public ShellTest {
 protected:
  // A turntable session folder a card import hands on.
  fs::path session() {
    const fs::path folder = tmp.path() / "vase_20261217_090000";
    if (!fs::exists(folder)) write_session(folder, turntable({.rings = 1, .stops = 4}));
    return folder;
  }
  void card_import(MainWindow& w) {
    // The import's worker is TURNTABLE's: the page is made when it reports.
    (void)w.turntable_panel();
    emit Probe::hub(w).card_import(Json{{"copied", 4}, {"matched", 4}, {"session", path_to_utf8(session())}});
    if (auto* panel = w.findChild<ExportPanel*>()) take_load(*panel);
  }
};

TEST_F(LaterPages, NoneIsMadeBeforeTheFirstPaintAndAllAreOneTurnAfterAnother) {
  const auto w = make();
  // The start's own queued work (the notices, the tooltip pass) makes none.
  scheduler->run_due();
  for (std::string_view title : LATER) EXPECT_FALSE(w->page_made(title)) << title;
  EXPECT_TRUE(w->page_made("CONTROL"));
  w->show();
  (void)w->grab();
  // The first paint queued the first page only; each made page queues the next.
  EXPECT_FALSE(w->page_made(LATER[0]));
  scheduler->run_due();
  std::vector<std::string> kinds;
  for (std::string_view title : LATER) {
    EXPECT_TRUE(w->page_made(title)) << title;
    EXPECT_EQ(made_count(*w, title), 1U) << title;
    if (QWidget* page = w->page(title)) kinds.emplace_back(page->metaObject()->className());
  }
  // Every page is of a class of its own, none a plain widget: made_count counts a tab's pages by it.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(std::adjacent_find(kinds.begin(), kinds.end()), kinds.end()) << ::testing::PrintToString(kinds);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "QWidget"), 0);
}

TEST_F(LaterPages, EachWayInMakesAnUnmadePageOnceAsAPageMadeAtOnce) {
  struct Case {
    const char* way;
    std::string_view title;
    // What reaches the page; also done to the window whose pages were made at once.
    std::function<void(MainWindow&)> reach;
  };
  const auto show_tab = [](std::string_view title) {
    return [title](MainWindow& w) { Probe::tabs(w)->setCurrentIndex(tab_index(w, title)); };
  };
  const auto read_tab = [](std::string_view title) {
    return [title](MainWindow& w) {
      (void)Probe::tab(w, QString::fromLatin1(title.data(), static_cast<int>(title.size())));
    };
  };
  // Every tab made late is made when it is brought to the front; the other ways in, by hand.
  std::vector<Case> cases;
  for (std::string_view title : LATER) cases.push_back({"its tab brought to the front", title, show_tab(title)});
  const std::vector<Case> others = {
      {"PHOTOGRAMMETRY's PLAN A CAPTURE, made with its page", "TURNTABLE", show_tab("PHOTOGRAMMETRY")},
      {"a test reading its widgets", "TURNTABLE", read_tab("TURNTABLE")},
      {"a finished ring check nobody routes yet", "PRECISION TUNING",
       [](MainWindow& w) { emit Probe::hub(w).job_done("AA:BB:CC:DD:EE:01", "ring check", Json::object()); }},
      {"a test reading its widgets", "MOTION", read_tab("MOTION")},
      {"the first paint, then the event loop", "FOCUS STACK",
       [this](MainWindow& w) {
         w.show();
         (void)w.grab();
         scheduler->run_due();
       }},
      {"a card import's turntable session", "PHOTOGRAMMETRY", [this](MainWindow& w) { card_import(w); }},
      // The entry is TURNTABLE's: its page is made, then asks for the session to fill.
      {"File > Import Card Photos", "TURNTABLE",
       [this](MainWindow& w) {
         const std::size_t before = prompter->log().calls("folder").size();
         testing::action(w, QStringLiteral("&Import Card Photos..."))->trigger();
         const auto asked = prompter->log().calls("folder");
         ASSERT_EQ(asked.size(), before + 1);
         EXPECT_EQ(asked.back().args[0], "Session to fill (the folder the run saved, with card_shots.csv)");
       }},
      {"the lens a tilt teach records", "PANORAMA",
       [](MainWindow& w) { EXPECT_DOUBLE_EQ(w.tilt_reference().pano_focal(), 24.0); }},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.way) + ", " + std::string(c.title));
    std::vector<std::string> want;
    {
      const auto at_once = make();
      at_once->build_pages();
      scheduler->run_due();
      c.reach(*at_once);
      want = tree(at_once->page(c.title));
    }
    const auto w = make();
    scheduler->run_due();
    ASSERT_FALSE(w->page_made(c.title));
    c.reach(*w);
    EXPECT_TRUE(w->page_made(c.title));
    EXPECT_EQ(made_count(*w, c.title), 1U);
    c.reach(*w);
    EXPECT_EQ(made_count(*w, c.title), 1U);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(tree(w->page(c.title)), want);
    // The page stands in its own tab, under its title.
    EXPECT_TRUE(Probe::tabs(*w)->widget(tab_index(*w, c.title))->isAncestorOf(w->page(c.title)));
  }
}

// The tab widget's minimum is its made pages' largest: a window whose pages
// were made one by one after its first paint ends with the minimum and the
// first size of one whose pages were all made at once.
TEST_F(LaterPages, TheMinimumAndFirstSizeAreThoseOfEveryMadePage) {
  // Pages are measured as the style sheet gives them: the reference window is
  // shown, then has every page made at once.
  const auto at_once = make();
  const QSize first = at_once->size();
  at_once->show();
  (void)at_once->grab();
  at_once->build_pages();
  const int every_page = at_once->minimumSizeHint().height();
  EXPECT_EQ(at_once->minimumSize(), QSize(1100, every_page));
  // The first size was taken before the pages were made: it is above what they need.
  EXPECT_GE(first.height(), every_page + 30);
  EXPECT_EQ(first, QSize(1160, 880));

  const auto later = make();
  EXPECT_EQ(later->size(), first);
  later->show();
  (void)later->grab();
  scheduler->run_due();
  for (std::string_view title : LATER) ASSERT_TRUE(later->page_made(title)) << title;
  EXPECT_EQ(later->minimumSize(), at_once->minimumSize());
  // Shown alike, the two ask the same of the screen.
  EXPECT_EQ(later->minimumSizeHint(), at_once->minimumSizeHint());
}

TEST_F(LaterPages, ClosingLeavesAnUnmadePagesSettingsAsLoaded) {
  struct Case {
    const char* what;
    bool made;
    double focal_after;
  };
  // A focal length the page's field cannot hold: a made page writes its field's.
  const std::vector<Case> cases = {{"made", true, 600.0}, {"not made", false, 1e6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(paths.prefs_file.parent_path());
    // TURNTABLE's positions per turn, below what its field holds.
    ASSERT_FALSE(
        save_json(paths.prefs_file, Json{{"pano_focal", 1e6}, {"motion_frames", 0}, {"stops", -5}}).has_value());
    const auto w = make();
    if (c.made) {
      w->page("PANORAMA");
      w->page("TURNTABLE");
    }
    w->close();
    const Json saved = load_json_file(paths.prefs_file).value;
    EXPECT_EQ(saved["pano_focal"].get<double>(), c.focal_after);
    EXPECT_EQ(saved["stops"] == -5, !c.made) << saved["stops"].dump();
    EXPECT_FALSE(w->page_made("MOTION"));
    EXPECT_EQ(saved["motion_frames"], 0);
  }
}

// The folder a link writes its traces to comes from TURNTABLE's output folder
// field: asked before the page is made, the answer is the field as it would be
// loaded, and asking makes nothing.
TEST_F(LaterPages, TheTraceFolderOfAnUnmadeTurntableIsItsFieldAsLoaded) {
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  fs::create_directories(paths.prefs_file.parent_path());
  ASSERT_FALSE(save_json(paths.prefs_file, Json{{"out_folder", "  " + path_to_utf8(out) + "  "}}).has_value());
  std::string want;
  {
    const auto made = make();
    ASSERT_NE(made->turntable_panel(), nullptr);
    // A setting changed since the start does not change what the field shows.
    made->prefs().set("out_folder", path_to_utf8(tmp.path()));
    want = made->gear().trace_dir();
  }
  const auto w = make();
  w->prefs().set("out_folder", path_to_utf8(tmp.path()));
  EXPECT_EQ(w->gear().trace_dir(), want);
  EXPECT_NE(want.find("out"), std::string::npos) << want;
  EXPECT_FALSE(w->page_made("TURNTABLE"));
}

// A page whose making throws (its folder's factory failed half way) leaves
// nothing in its holder and is made by the next call that reaches it; the
// exception reaches the caller of the first.
TEST(PageSlotMaking, AMakingThatThrowsLeavesTheHolderEmptyAndTheNextCallMakesThePage) {
  QWidget stack;
  int makings = 0;
  std::vector<QWidget*> built;
  PageSlot slot(
      &stack,
      [&](QWidget* host) -> QWidget* {
        auto* page = new QLabel(QStringLiteral("page"), host);
        if (++makings == 1) throw std::runtime_error("the factory failed");
        return page;
      },
      [&](QWidget& page) { built.push_back(&page); });
  EXPECT_THROW(slot.ensure(), std::runtime_error);
  EXPECT_FALSE(slot.built());
  EXPECT_TRUE(slot.tab()->findChildren<QWidget*>().empty());
  EXPECT_TRUE(built.empty());

  QWidget* page = slot.ensure();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(makings, 2);
  EXPECT_TRUE(slot.built());
  EXPECT_EQ(slot.tab()->findChildren<QWidget*>(), QList<QWidget*>{page});
  EXPECT_EQ(built, std::vector<QWidget*>{page});
  EXPECT_EQ(slot.ensure(), page);
  EXPECT_EQ(makings, 2);
}

}  // namespace
}  // namespace pivotta
