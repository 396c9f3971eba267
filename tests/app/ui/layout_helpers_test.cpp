// The layout and style helpers: window placement, the condensed family, the
// field row, the button polish, the header bar, the verdict style and dividers.
#include "app/ui/widgets/layout_helpers.h"

#include <memory>

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/core/identity.h"
#include "app/core/palette.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

using testing::colour_at;
using testing::hex;

// One row of the placement table: the window's present size, the size its content asks for, and
// the rectangle that must result on a 1920x1040 screen with the default margin.
struct FitCase {
  QSize current, hint;
  QRect expected;
};

// Each side is the larger of current and hint, capped at 40 less than the screen's width or 80
// less than its height. Hint 2000x1200 on 1920x1040 is cut to 1880x960, and x is half the spare
// width: (1920 - 1880) / 2 = 20. The default margin, 36, sets the distance from the top only.
TEST(FitRect, GrowsToTheHintWithinTheScreenCentredNearTheTop) {
  const QRect screen(0, 0, 1920, 1040);
  const FitCase cases[] = {
      {{800, 600}, {1000, 700}, {460, 36, 1000, 700}},
      {{800, 600}, {2000, 1200}, {20, 36, 1880, 960}},   // the screen wins over the hint
      {{1200, 900}, {1000, 700}, {360, 36, 1200, 900}},  // a larger window keeps its size
      {{1901, 600}, {0, 0}, {20, 36, 1880, 600}},
      {{801, 600}, {0, 0}, {559, 36, 801, 600}},  // an odd spare width rounds down
  };
  // On failure the message names the current size, which differs between the rows except the first
  // two, both 800x600.
  for (const FitCase& c : cases) {
    EXPECT_EQ(fit_rect(screen, c.current, c.hint), c.expected)
        << c.current.width() << "x" << c.current.height();
  }
  // Another screen's area and margin.
  EXPECT_EQ(fit_rect(QRect(1920, 40, 1280, 984), {800, 600}, {1000, 700}, 10), QRect(2060, 50, 1000, 700));
  // A screen narrower than the margins still centres by rounding down.
  EXPECT_EQ(fit_rect(QRect(0, 0, 30, 100), {10, 10}, {0, 0}), QRect(20, 36, -10, 10));
}

// The area is an optional, and an empty one gives an empty result rather than a rectangle, so a
// caller must test the result before using it.
TEST(FitRect, NoScreenLeavesTheWindowWhereItIs) {
  EXPECT_EQ(fit_rect(std::nullopt, {800, 600}, {1000, 700}), std::nullopt);
}

// Checks the widget-level helper against fit_rect itself, so both must agree on the default margin
// and on which sizes are passed in.
TEST(FitAndPlace, GrowsAWindowToItsHintOnItsScreen) {
  QWidget win;
  auto* column = new QVBoxLayout(&win);
  auto* content = new QWidget;
  content->setMinimumSize(300, 200);
  column->addWidget(content);
  win.resize(100, 100);
  // Read before fit_and_place, which resizes the window; the expected rectangle has to be worked
  // out from the old size.
  const QSize before = win.size();
  const QSize hint = win.minimumSizeHint();
  // The layout's own margins come on top of the 300 wide content, which shows that the hint is
  // taken from the whole window and not from the child.
  ASSERT_GT(hint.width(), 300);
  fit_and_place(&win);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(QRect(win.pos(), win.size()), *fit_rect(area, before, hint));
  EXPECT_EQ(win.size(), hint);
  EXPECT_EQ(win.y(), area.top() + 36);
}

// The families a machine reports and the family and stretch to be picked from them.
struct FamilyCase {
  QStringList installed;
  CondFamily expected;
};

// A family whose name already says it is narrow is used unstretched, while plain Bahnschrift and
// the Segoe UI fallback are narrowed by the stretch instead. Preference decides, not the order of
// the list: Arial Narrow wins although DejaVu Sans Condensed stands before it. Segoe UI is
// returned even when it isn't in the list, so the result always names a family.
TEST(CondFamily, TheFirstInstalledFamilyOrSegoeUiSemiCondensed) {
  const int semi = QFont::SemiCondensed;
  const int normal = QFont::Unstretched;
  const FamilyCase cases[] = {
      {{"Arial", "Bahnschrift SemiCondensed", "Bahnschrift"}, {"Bahnschrift SemiCondensed", normal}},
      {{"Arial", "Bahnschrift"}, {"Bahnschrift", semi}},
      {{}, {"Segoe UI", semi}},
      {{"Arial", "DejaVu Sans"}, {"Segoe UI", semi}},
      {{"DejaVu Sans Condensed", "Arial Narrow"}, {"Arial Narrow", normal}},  // order of preference
      {{"DejaVu Sans Condensed"}, {"DejaVu Sans Condensed", normal}},
      {{"bahnschrift"}, {"Segoe UI", semi}},  // names compare exactly
  };
  for (const FamilyCase& c : cases) {
    const CondFamily got = cond_family(c.installed);
    EXPECT_EQ(got.family.toStdString(), c.expected.family.toStdString())
        << c.installed.join(",").toStdString();
    EXPECT_EQ(got.stretch, c.expected.stretch) << c.installed.join(",").toStdString();
  }
}

// The font is the family chosen among whatever this machine has installed (the
// choice itself is the table above), at the size and weight asked for.
TEST(CondFont, TheChosenFamilyAtTheSizeAndWeightAskedFor) {
  const CondFamily chosen = cond_family(QFontDatabase::families());
  const QFont font = cond_font(16);
  EXPECT_EQ(font.family().toStdString(), chosen.family.toStdString());
  // An unstretched choice reads back as AnyStretch, the value a QFont has when no stretch was set;
  // other choices read back as they are.
  EXPECT_EQ(font.stretch(), chosen.stretch == QFont::Unstretched ? int{QFont::AnyStretch} : chosen.stretch);
  EXPECT_EQ(font.pixelSize(), 16);
  EXPECT_EQ(font.weight(), QFont::DemiBold);
  EXPECT_EQ(cond_font(12, QFont::Normal).weight(), QFont::Normal);
}

// The row comes back without a parent and holds the editor, so the unique_ptr owns both until the
// form takes them over. The first half checks one row's parts, the second how three rows sit
// together.
TEST(FieldRow, NameInCapitalsEditorCentredAndAUnitColumnAlways) {
  auto* spin = new NoScrollSpinBox;
  std::unique_ptr<QFrame> row(field_row("Speed", spin, "%"));
  EXPECT_EQ(row->parent(), nullptr);
  EXPECT_EQ(row->objectName(), "fieldrow");
  auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(14, 6, 10, 6));
  ASSERT_EQ(layout->count(), 3);
  auto* name = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->objectName(), "fieldname");
  EXPECT_EQ(name->text(), "SPEED");
  // The name takes the spare width, which pushes the editor and the unit to the right edge.
  EXPECT_EQ(layout->stretch(0), 1);
  EXPECT_EQ(layout->itemAt(1)->widget(), spin);
  EXPECT_EQ(spin->minimumWidth(), 110);
  EXPECT_EQ(spin->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
  auto* unit = qobject_cast<QLabel*>(layout->itemAt(2)->widget());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->objectName(), "unit");
  EXPECT_EQ(unit->text(), "%");
  EXPECT_EQ(unit->minimumWidth(), 34);
  EXPECT_EQ(unit->maximumWidth(), 34);

  // Rows with and without a unit line their editors up.
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  auto* line = new QLineEdit("abc");
  auto* combo = new NoScrollComboBox;
  // Only an editable combo box has a line edit; without this the next line would go through a null
  // pointer.
  combo->setEditable(true);
  // Noted before field_row sees the combo, to show below that centring reaches spin boxes and line
  // edits but leaves a combo's inner editor alone.
  const Qt::Alignment combo_alignment = combo->lineEdit()->alignment();
  // The form's layout makes the row a child of the form, which then deletes it, so the unique_ptr
  // must let go here or the row would be freed twice.
  column->addWidget(row.release());
  column->addWidget(field_row("mixed Case name", line));
  column->addWidget(field_row("Mode", combo));
  form.resize(420, 200);
  form.show();
  const QImage image = testing::grab(&form, "field_rows");
  EXPECT_EQ(line->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(combo->lineEdit()->alignment(), combo_alignment);
  EXPECT_EQ(form.findChildren<QLabel*>("fieldname")[1]->text(), "MIXED CASE NAME");
  const QList<QLabel*> units = form.findChildren<QLabel*>("unit");
  ASSERT_EQ(units.size(), 3);
  EXPECT_TRUE(units[1]->text().isEmpty());
  EXPECT_EQ(units[1]->width(), 34);
  // Each geometry is relative to its own row; the edges compare because the column gives the rows
  // the same left edge and width.
  EXPECT_EQ(spin->geometry().right(), line->geometry().right());
  EXPECT_EQ(line->geometry().right(), combo->geometry().right());
  // The row is black.
  const QPoint inside = units[1]->mapTo(&form, QPoint(17, 2));
  // The sampled point lies in the empty unit label, 17 of its 34 pixels across, where no text can
  // cover the background.
  EXPECT_EQ(colour_at(image, inside.x(), inside.y()), hex(qcolor(C_BLACK)));
}

// The height is a floor, not a fixed size: with the default of 30 a button at 0 goes up to 30 and
// one at 40 stays. The nested button sits two widgets down, so the search must go through the
// whole tree and not just the direct children.
TEST(PolishButtons, TabFocusAndAMinimumHeightEverywhereUnderTheRoot) {
  QWidget root;
  auto* low = new QPushButton("low", &root);
  auto* tall = new QPushButton("tall", &root);
  tall->setMinimumHeight(40);
  auto* inner = new QWidget(&root);
  auto* deeper = new QWidget(inner);
  auto* nested = new QPushButton("nested", deeper);
  ASSERT_EQ(low->minimumHeight(), 0);

  // A height of 0 changes the focus policy alone. This has to run before the default call, which
  // would raise the low button for good.
  polish_buttons(&root, 0);
  for (QPushButton* b : {low, tall, nested}) EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(low->minimumHeight(), 0);
  EXPECT_EQ(tall->minimumHeight(), 40);

  polish_buttons(&root);
  EXPECT_EQ(low->minimumHeight(), 30);
  EXPECT_EQ(tall->minimumHeight(), 40);
  EXPECT_EQ(nested->minimumHeight(), 30);
  EXPECT_EQ(nested->focusPolicy(), Qt::TabFocus);
}

// The bar has equal minimum and maximum heights, so a layout can't stretch it. Its colours are
// read from a rendered image, because the style sheet decides them.
TEST(Header, TitleAtTheLeftAndTheVersionBadgeAtTheRight) {
  std::unique_ptr<QFrame> bar(header(QString::fromUtf8(TOOL_NAME.data(), TOOL_NAME.size()),
                                     QString::fromUtf8(VERSION.data(), VERSION.size())));
  EXPECT_EQ(bar->parent(), nullptr);
  EXPECT_EQ(bar->objectName(), "hdr");
  EXPECT_EQ(bar->minimumHeight(), 46);
  EXPECT_EQ(bar->maximumHeight(), 46);
  auto* title = bar->findChild<QLabel*>("title");
  auto* badge = bar->findChild<QLabel*>("badge");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(badge, nullptr);
  // The shown texts are spelled out here, so a change to TOOL_NAME or VERSION needs these two
  // lines changed as well.
  EXPECT_EQ(title->text(), "Pivotta");
  EXPECT_EQ(badge->text(), "v1.2.0");
  bar->resize(500, 46);
  bar->show();
  const QImage image = testing::grab(bar.get(), "header");
  EXPECT_LT(title->geometry().left(), 20);
  EXPECT_GT(badge->geometry().right(), 470);
  // The bar, its teal bottom line and the teal badge.
  EXPECT_EQ(colour_at(image, 250, 20), hex(qcolor(C_SURFACE)));
  // Row 45 is the last of the bar's 46 pixel rows, where the bottom line is drawn.
  EXPECT_EQ(colour_at(image, 250, 45), hex(qcolor(C_TEAL)));
  const QPoint in_badge = badge->geometry().topLeft() + QPoint(3, 3);
  EXPECT_EQ(colour_at(image, in_badge.x(), in_badge.y()), hex(qcolor(C_TEAL)));
}

// The texts are compared whole, so even a changed space fails. Only the text colour of the verdict
// follows the argument; its background and border are fixed. A divider is horizontal and 1 pixel
// thick unless told otherwise.
TEST(VerdictAndDivider, TheirStyleTexts) {
  EXPECT_EQ(verdict_style("#E0A030").toStdString(),
            "color:#E0A030; background:#000000; border:1px solid #07575F; border-radius:4px; padding:8px;");
  std::unique_ptr<QFrame> across(divider("#07575F"));
  EXPECT_EQ(across->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(across->maximumHeight(), 1);
  EXPECT_EQ(across->styleSheet(), "background:#07575F; border:none;");
  // True makes the line vertical, and the thickness then limits the width from both sides.
  std::unique_ptr<QFrame> down(divider("#0C9CA9", true, 3));
  EXPECT_EQ(down->maximumWidth(), 3);
  EXPECT_EQ(down->minimumWidth(), 3);
  // QWIDGETSIZE_MAX is Qt's value for no limit: a vertical divider stays free to grow along its
  // length.
  EXPECT_EQ(down->maximumHeight(), QWIDGETSIZE_MAX);
}

}  // namespace
}  // namespace pivotta
