// The unit tile's painted tick box and elided label.
#include <memory>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/gear/big_check.h"
#include "app/ui/gear/elide_label.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

using testing::colour_at;
using testing::count_colour;
using testing::hex;

// One row per state. An empty outline means the edge is painted in the fill's colour, so the edge
// check falls back to fill through value_or.
struct CheckLook {
  const char* name;
  bool on, enabled;
  std::string_view fill;
  std::optional<std::string_view> outline;
};

// The rows are the four combinations of on and enabled. Every row gets its own fresh box, so no
// state carries over from the row before.
TEST(BigCheck, TheFourStatesOnAGrab) {
  const CheckLook looks[] = {
      {"on", true, true, C_TEAL, std::nullopt},
      {"on_disabled", true, false, C_TEAL_DEEP, std::nullopt},
      {"off", false, true, C_BLACK, C_TEAL_EDGE},
      {"off_disabled", false, false, C_BLACK, C_SURFACE},
  };
  for (const CheckLook& look : looks) {
    BigCheck check;
    check.set_checked(look.on);
    check.setEnabled(look.enabled);
    check.show();
    const QImage image = testing::grab(&check, QString("bigcheck_%1").arg(look.name));
    ASSERT_EQ(image.size(), QSize(34, 34));
    // Inside the box away from the tick, on its left edge, and in the middle.
    EXPECT_EQ(colour_at(image, 8, 27), hex(qcolor(look.fill))) << look.name;
    // For "on" this point must be C_TEAL like the inside. For "off" the inside is C_BLACK but this
    // point is C_TEAL_EDGE.
    EXPECT_EQ(colour_at(image, 2, 17), hex(qcolor(look.outline.value_or(look.fill)))) << look.name;
    const int white = count_colour(image, qcolor(C_TEXT));
    if (look.on) {
      // A lower bound, so the tick's exact pixel count is not fixed. An unticked box must not have
      // a single pixel of this colour.
      EXPECT_GE(white, 30) << look.name;  // the tick, in both states
      EXPECT_EQ(colour_at(image, 15, 23), hex(qcolor(C_TEXT))) << look.name;
    } else {
      EXPECT_EQ(white, 0) << look.name;
    }
  }
}

TEST(BigCheck, FixedSizeNoFocusAndEveryRepaintAsked) {
  BigCheck check;
  EXPECT_EQ(check.size(), QSize(34, 34));
  EXPECT_EQ(check.minimumSize(), check.maximumSize());
  EXPECT_EQ(check.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(check.testAttribute(Qt::WA_TransparentForMouseEvents));
  check.show();
  // Delivers the first paint from show() before the counter is installed; otherwise it would be
  // counted too.
  QCoreApplication::processEvents();
  int paints = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      // Returning false passes the event on, so the box still paints itself while being counted.
      return false;
    }
  } counter(&paints);
  check.installEventFilter(&counter);
  check.set_checked(true);
  QCoreApplication::processEvents();
  // The value does not change here, yet a second paint is expected. The event loop must run
  // between the two calls, because Qt merges pending updates into one paint and the count would be
  // 1.
  check.set_checked(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints, 2);
}

// A tile stand-in that counts the presses it receives.
class Tile : public QWidget {
 public:
  int presses = 0;
  QPoint last;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    last = event->position().toPoint();
  }
};

// The box lets mouse events through, so Qt delivers the press to its parent. The box covers 10 to
// 43 in both directions, which puts (27, 27) well inside it, and the tile is the window, so it
// sees the same coordinates.
TEST(BigCheck, AClickReachesTheTileAndChangesNothing) {
  Tile tile;
  auto* check = new BigCheck(&tile);
  check->move(10, 10);
  tile.resize(100, 60);
  tile.show();
  const QImage before = testing::grab(check, "bigcheck_before_click");
  // Through the window, as a real click arrives: Qt finds the widget under it.
  QTest::mouseClick(tile.windowHandle(), Qt::LeftButton, {}, QPoint(27, 27));
  EXPECT_EQ(tile.presses, 1);
  EXPECT_EQ(tile.last, QPoint(27, 27));
  EXPECT_EQ(testing::grab(check, "bigcheck_after_click"), before);
}

TEST(ElideLabel, CutsWhenNarrowRestoresWhenWideAndKeepsTheFullTextAsTip) {
  const QString full = "RIRE VEDO V3 at the far end of the studio";
  ElideLabel label(full);
  // With Ignored the layout disregards the text's width, so a long name cannot widen its tile.
  EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  EXPECT_EQ(label.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
  EXPECT_EQ(label.minimumWidth(), 40);
  EXPECT_EQ(label.toolTip(), full);
  label.show();  // a hidden window gets its resize events only when shown
  // The second round shows that narrowing starts from the full text again, after it has been cut
  // and restored once.
  for (int round = 0; round < 2; ++round) {
    label.resize(80, 20);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_LT(label.text().size(), full.size());
    // Without the closing ellipsis, what is left must be an unchanged beginning of the full text.
    EXPECT_TRUE(full.startsWith(label.text().chopped(1)));
    // The text stays two pixels narrower than the label's 80.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 78);
    label.resize(800, 20);
    EXPECT_EQ(label.text(), full);
    EXPECT_EQ(label.full_text(), full);
    EXPECT_EQ(label.toolTip(), full);
  }
  testing::grab(&label, "elide_wide");
}

TEST(ElideLabel, ANewTextFitsTheCurrentWidthAndAnEmptyOneHasNoTip) {
  QWidget tile;
  auto* column = new QVBoxLayout(&tile);
  auto* label = new ElideLabel;
  column->addWidget(label);
  tile.resize(120, 40);
  tile.show();
  EXPECT_TRUE(label->text().isEmpty());
  EXPECT_TRUE(label->toolTip().isEmpty());
  label->set_full_text("short");
  EXPECT_EQ(label->text(), "short");
  EXPECT_EQ(label->toolTip(), "short");
  // No resize happens here, so set_full_text itself must cut the text to the present width, while
  // the tip keeps all of it.
  label->set_full_text("a rather long unit name that cannot fit in the card");
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(label->toolTip(), "a rather long unit name that cannot fit in the card");
  testing::grab(&tile, "elide_card");
  label->set_full_text({});
  EXPECT_TRUE(label->text().isEmpty());
  EXPECT_TRUE(label->toolTip().isEmpty());
  EXPECT_TRUE(label->full_text().isEmpty());
}

TEST(ElideLabel, TheBudgetNeverFallsBelowTwentyPixels) {
  ElideLabel label("a long text for a tiny label");
  // The label's own minimum of 40 would stop the resize to 5, and the 20 pixel floor would never
  // be reached.
  label.setMinimumWidth(0);
  label.show();
  label.resize(5, 20);
  EXPECT_EQ(label.text(), label.fontMetrics().elidedText(label.full_text(), Qt::ElideRight, 20));
  EXPECT_FALSE(label.text().isEmpty());
}

}  // namespace
}  // namespace pivotta
