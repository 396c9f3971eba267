// The battery glyph: where its fill lies, how it clamps, what it paints.
#include "app/ui/gear/battery_glyph.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

using testing::count_colour;

// What the status battery sees of the glyph: its stored level.
class ReadGlyph : public BatteryGlyph {
 public:
  using BatteryGlyph::level;
};

struct FillCase {
  std::optional<double> level;
  std::optional<double> width;  // none: no fill at all
  bool low;
};

TEST(BatteryGlyph, FillGrowsFromTheLeftRedBelowOneFifth) {
  const FillCase cases[] = {
      {0.19, 3.8, true}, {0.2, 4.0, false},  {1.0, 20.0, false},
      {0.0, 0.0, true},  {0.5, 10.0, false}, {std::nullopt, std::nullopt, false},
  };
  for (const FillCase& c : cases) {
    const BatteryParts parts = battery_parts(QSizeF(30, 14), c.level);
    EXPECT_EQ(parts.body, QRectF(1, 1, 25, 12));
    EXPECT_EQ(parts.tip, QRectF(27, 4.5, 2.5, 5));
    ASSERT_EQ(parts.fill.has_value(), c.width.has_value()) << c.level.value_or(-1);
    if (!c.width) continue;
    EXPECT_DOUBLE_EQ(parts.fill->width(), *c.width) << *c.level;
    EXPECT_EQ(parts.fill->topLeft(), QPointF(3.5, 3.5));
    EXPECT_EQ(parts.fill->height(), 7);
    EXPECT_EQ(parts.low, c.low) << *c.level;
  }
}

TEST(BatteryGlyph, LevelsAreClampedAndNoneIsUnknown) {
  ReadGlyph glyph;
  EXPECT_EQ(glyph.level(), std::nullopt);
  EXPECT_EQ(glyph.size(), QSize(30, 14));
  EXPECT_EQ(glyph.minimumSize(), glyph.maximumSize());
  const std::pair<std::optional<double>, std::optional<double>> cases[] = {
      {-0.5, 0.0}, {1.7, 1.0}, {0.42, 0.42}, {0.0, 0.0}, {1.0, 1.0}, {std::nullopt, std::nullopt}};
  for (const auto& [given, stored] : cases) {
    glyph.set_level(0.3);
    glyph.set_level(given);
    EXPECT_EQ(glyph.level(), stored) << given.value_or(-9);
  }
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(BatteryGlyph, EverySetLevelRepaintsEvenWithTheSameValue) {
  BatteryGlyph glyph;
  glyph.show();
  QCoreApplication::processEvents();
  PaintCounter counter;
  glyph.installEventFilter(&counter);
  for (int i = 0; i < 3; ++i) {
    glyph.set_level(0.5);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(counter.paints, 3);
}

TEST(BatteryGlyph, PaintsOutlineTipAndTheFillColour) {
  struct Look {
    const char* name;
    std::optional<double> level;
    int red, teal;  // fully covered fill pixels at least
  };
  const Look looks[] = {{"none", std::nullopt, 0, 0},
                        {"low", 0.1, 6, 0},
                        {"full", 1.0, 0, 19 * 6},
                        {"empty", 0.0, 0, 0},
                        {"half", 0.5, 0, 9 * 6}};
  for (const Look& look : looks) {
    BatteryGlyph glyph;
    glyph.set_level(look.level);
    glyph.show();
    const QImage image = testing::grab(&glyph, QString("battery_%1").arg(look.name));
    EXPECT_EQ(image.size(), QSize(30, 14));
    const int red = count_colour(image, qcolor(C_RED));
    const int teal = count_colour(image, qcolor(C_TEAL_LT));
    // None of a colour where none belongs, else at least the fully covered pixels.
    EXPECT_TRUE(look.red == 0 ? red == 0 : red >= look.red) << look.name << " red " << red;
    EXPECT_TRUE(look.teal == 0 ? teal == 0 : teal >= look.teal) << look.name << " teal " << teal;
    // The tip: 2 x 4 pixels fully covered in the dimmed text colour.
    EXPECT_EQ(count_colour(image, QRect(27, 5, 2, 4), qcolor(C_TEXT_DIM)), 8) << look.name;
    // The outline's top edge: a 1.4 px line between two pixel rows, so a lighter
    // grey of the dimmed text over the background along its whole length.
    for (int x = 4; x < 24; ++x) {
      const QColor edge(image.pixel(x, 1));
      EXPECT_TRUE(edge.red() > 0x60 && std::abs(edge.red() - edge.blue()) <= 2) << look.name << " " << x;
    }
  }
}

}  // namespace
}  // namespace pivotta
