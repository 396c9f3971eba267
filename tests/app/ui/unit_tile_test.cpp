// The unit tile, the status battery and the name window, offscreen: what they
// emit for the user's actions and never for the program's, and what they paint.
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/bridge.h"
#include "app/core/palette.h"
#include "app/ui/gear/big_check.h"
#include "app/ui/gear/elide_label.h"
#include "app/ui/shell/name_dialog.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/gear/status_battery.h"
#include "app/ui/widgets/style.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/grab_util.h"



namespace pivotta {
namespace {

using testing::count_colour;
using testing::grab;

ScanRow head_row() {
  ScanRow r;
  r.mac = "02:5A:11:00:00:A1";
  r.name = "ZudaREZ V2";
  r.id = "00:A1";
  r.role = "pan";
  return r;
}

ScanRow slider_row() {
  ScanRow r = head_row();
  r.mac = "02:5A:11:00:00:C3";
  r.name = "ZuvovaZUV V3";
  r.role = "-";
  return r;
}

// Restores the shared blink phase after a test that changes it.
struct BlinkPhase {
  ~BlinkPhase() { StatusBattery::blink_on = true; }
};

TEST(UnitTile, AHeadTileBuildsSilentlyAndSetUseAsNeverEmits) {
  UnitTile tile(head_row());
  ASSERT_NE(tile.use, nullptr);
  QSignalSpy changed(&tile, &UnitTile::use_as_changed);
  EXPECT_EQ(tile.use->count(), 4);
  EXPECT_EQ(tile.use->itemData(3).toString(), "tilt");
  EXPECT_EQ(tile.use->itemText(0), "As detected");
  for (const char* key : {"auto", "tilt", "nonsense", "pan"}) tile.set_use_as(key);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(tile.use->currentData().toString(), "pan");
  tile.set_use_as("nonsense");
  EXPECT_EQ(tile.use->currentIndex(), 0);
  // One emit per choice of another entry by the user; none for the same entry.
  tile.use->setCurrentIndex(2);
  tile.use->setCurrentIndex(2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<std::string>(), "02:5A:11:00:00:A1");
  EXPECT_EQ(changed[0][1].value<std::string>(), "pan");
}

TEST(UnitTile, OnlyHeadsHaveTheUseAsBox) {
  for (const char* name : {"ZuvovaZUV V3", "Slider head", "", "?"}) {
    ScanRow r = head_row();
    r.name = name;
    UnitTile tile(r);
    EXPECT_EQ(tile.use, nullptr) << name;
    tile.set_use_as("pan");  // nothing to show it in
  }
}

TEST(UnitTile, ALeftPressTogglesOnceRightPressDisabledAndNameDoNot) {
  UnitTile tile(slider_row());
  tile.resize(480, 60);
  tile.show();
  QSignalSpy toggled(&tile, &UnitTile::toggled);
  QSignalSpy renamed(&tile, &UnitTile::rename);
  QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_TRUE(toggled[0][1].toBool());
  EXPECT_TRUE(tile.is_checked());
  EXPECT_EQ(tile.property("checked").toString(), "true");
  // A press on the painted tick box reaches the tile too.
  QTest::mousePress(tile.check, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(toggled.count(), 2);
  EXPECT_FALSE(toggled[1][1].toBool());
  EXPECT_EQ(tile.property("checked").toString(), "false");
  QTest::mousePress(&tile, Qt::RightButton, {}, QPoint(20, 20));
  tile.setEnabled(false);
  QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(toggled.count(), 2);
  EXPECT_FALSE(tile.is_checked());
  tile.setEnabled(true);
  QTest::mouseClick(tile.btn_name, Qt::LeftButton);
  ASSERT_EQ(renamed.count(), 1);
  EXPECT_EQ(renamed[0][0].value<std::string>(), "02:5A:11:00:00:C3");
  EXPECT_EQ(toggled.count(), 2);
  // The program's tick emits nothing.
  tile.set_checked(true);
  EXPECT_EQ(toggled.count(), 2);
  EXPECT_TRUE(tile.is_checked());
}

TEST(UnitTile, BatteryTextAndColourInBothBlinkPhases) {
  BlinkPhase restore;
  UnitTile tile(head_row());
  tile.show();
  tile.set_battery(std::nullopt);
  EXPECT_FALSE(tile.batt->isVisible());
  EXPECT_FALSE(tile.batt_lab->isVisible());
  struct Case {
    double pct;
    const char* text;
    std::string_view on, off;  // the colour in the two blink phases
  };
  const std::vector<Case> cases = {
      {0.0, "0%", C_RED, C_TEXT_MUTED},     {9.6, "10%", C_RED, C_TEXT_MUTED}, {20.0, "20%", C_WARN, C_WARN},
      {50.0, "50%", C_WARN, C_WARN},        {50.4, "50%", C_GREEN, C_GREEN},   {57.4, "57%", C_GREEN, C_GREEN},
  };
  for (const Case& c : cases) {
    for (const bool phase : {true, false}) {
      StatusBattery::blink_on = phase;
      tile.set_battery(c.pct);
      EXPECT_TRUE(tile.batt->isVisible());
      EXPECT_EQ(tile.batt_lab->text().toStdString(), c.text);
      EXPECT_EQ(tile.batt_lab->styleSheet().toStdString(), "color:" + std::string(phase ? c.on : c.off) + ";")
          << c.pct << " " << phase;
    }
  }
  tile.set_battery(std::nullopt);
  EXPECT_FALSE(tile.batt_lab->isVisible());
  EXPECT_EQ(tile.batt_lab->text(), "57%");  // the last reading is left as it was
}

TEST(UnitTile, LongTextsNeverWidenTheCard) {
  UnitTile tile(head_row());
  tile.resize(420, 64);
  tile.show();
  const QString name(200, QChar('W'));
  const QString detail = QStringLiteral("Pan ZudaREZ  \u00B7  ID 00:A1  \u00B7  -48 dBm  \u00B7  firmware sim  \u00B7  tuned");
  tile.set_text(name, detail);
  tile.set_state(QStringLiteral("CONNECTED"), std::string(C_TEAL));
  QCoreApplication::processEvents();
  EXPECT_LE(tile.minimumSizeHint().width(), 420);
  EXPECT_LE(tile.title->width(), 420);
  EXPECT_EQ(tile.title->text(), name);  // clipped, not cut
  EXPECT_EQ(tile.sub->full_text(), detail);
  EXPECT_EQ(tile.sub->toolTip(), detail);
  EXPECT_NE(tile.sub->text(), detail);
  EXPECT_TRUE(tile.sub->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(tile.chip->styleSheet(), "color:#0C9CA9;");
  // Names are plain text: markup shows as typed.
  EXPECT_EQ(tile.title->textFormat(), Qt::PlainText);
  EXPECT_EQ(tile.sub->textFormat(), Qt::PlainText);
  tile.set_checked(true);
  tile.set_battery(57.4);
  QCoreApplication::processEvents();
  grab(&tile, "unit_card_long");
}

TEST(StatusBattery, ColourRuleAndBlink) {
  BlinkPhase restore;
  EXPECT_EQ(batt_colour(std::nullopt), C_TEXT_DIM);
  struct Case {
    double pct;
    std::string_view on, off;
  };
  const std::vector<Case> cases = {
      {50.0, C_WARN, C_WARN}, {50.5, C_GREEN, C_GREEN}, {19.9, C_RED, C_RED},
      {10.0, C_RED, C_RED},   {9.9, C_RED, C_TEXT_MUTED},
  };
  StatusBattery glyph;
  glyph.show();
  for (const Case& c : cases) {
    EXPECT_EQ(batt_colour(c.pct), std::string(c.on)) << c.pct;
    for (const bool phase : {true, false}) {
      StatusBattery::blink_on = phase;
      glyph.set_percent(c.pct);
      const QImage image = grab(&glyph, "status_battery");
      // The fill is solid in the glyph's one colour.
      EXPECT_GE(count_colour(image, QRect(4, 5, 1, 4), qcolor(phase ? c.on : c.off), 8), 4) << c.pct << " " << phase;
      if (!phase && c.on != c.off) {
        EXPECT_EQ(count_colour(image, qcolor(C_RED), 30), 0) << "no red in the muted phase";
      }
    }
  }
}

TEST(StatusBattery, WithoutAReadingADashedQuestionAndAtZeroAOnePixelBar) {
  // The lit phase of the blink, whatever a window before this case left.
  StatusBattery::blink_on = true;
  StatusBattery glyph;
  glyph.show();
  glyph.set_percent(std::nullopt);
  QImage image = grab(&glyph, "status_battery_unknown");
  const QColor muted = qcolor(C_TEXT_MUTED);
  // Dashed: the top edge has gaps; the "?" sits in the middle.
  int top = 0;
  for (int x = 3; x < 24; ++x) top += count_colour(image, QRect(x, 1, 1, 1), muted, 40) > 0 ? 1 : 0;
  EXPECT_GT(top, 3);
  EXPECT_LT(top, 21);
  EXPECT_GT(count_colour(image, QRect(9, 4, 9, 8), muted, 60), 3);
  EXPECT_EQ(count_colour(image, qcolor(C_GREEN), 20), 0);

  glyph.set_percent(0.0);
  image = grab(&glyph, "status_battery_empty");
  // The inner rectangle starts at x 3.5: a bar one pixel wide (shared by two
  // pixel columns when smoothed), nothing right of it.
  const auto reddish = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor p(image.pixel(x, y));
        n += p.red() > p.green() + 40 ? 1 : 0;
      }
    }
    return n;
  };
  EXPECT_GE(reddish(QRect(3, 5, 2, 4)), 4);
  EXPECT_EQ(reddish(QRect(6, 5, 18, 4)), 0);
}

TEST(NameDialog, FortyCharactersRestoreEnterTrimAndMarkup) {
  {
    NameDialog d("Pan ZudaREZ 00:A1", "<b>ZudaREZ</b> V2", "", nullptr);
    EXPECT_EQ(d.windowTitle(), "Name this unit");
    EXPECT_FALSE(d.btn_restore->isEnabled());
    EXPECT_EQ(d.btn_restore->toolTip(), "Show it as Pan ZudaREZ 00:A1 again.");
    EXPECT_EQ(d.field->placeholderText(), "Pan ZudaREZ 00:A1");
    EXPECT_TRUE(d.btn_ok->isDefault());
    // The unit's own name shows as typed, not as markup.
    const auto* text = d.findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("&lt;b&gt;ZudaREZ&lt;/b&gt; V2"));
    d.show();
    QTest::keyClicks(d.field, QString(45, QChar('n')));
    EXPECT_EQ(d.field->text().size(), 40);
    d.field->setText(QStringLiteral("  Left rail  "));
    QTest::keyClick(d.field, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.name(), "Left rail");
    grab(&d, "name_dialog");
  }
  {
    // A pasted name of characters outside the basic plane is cut whole, never in half.
    NameDialog d("ZudaREZ 00:B2", "ZudaREZ V2", "Old", nullptr);
    EXPECT_TRUE(d.btn_restore->isEnabled());
    QString wide;
    for (int i = 0; i < 41; ++i) wide += QString::fromUcs4(U"\U0001F600");
    d.field->setText(wide);
    EXPECT_EQ(d.field->text().size(), 80);
    QTest::mouseClick(d.btn_ok, Qt::LeftButton);
    ASSERT_TRUE(d.name());
    EXPECT_EQ(QString::fromStdString(*d.name()).size(), 80);
  }
  {
    NameDialog d("ZudaREZ 00:B2", "ZudaREZ V2", "Old", nullptr);
    QTest::mouseClick(d.btn_restore, Qt::LeftButton);
    EXPECT_EQ(d.name(), "");
  }
  {
    NameDialog d("ZudaREZ 00:B2", "ZudaREZ V2", "Old", nullptr);
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.name(), std::nullopt);
    NameDialog c("ZudaREZ 00:B2", "ZudaREZ V2", "Old", nullptr);
    QTest::mouseClick(c.btn_cancel, Qt::LeftButton);
    EXPECT_EQ(c.name(), std::nullopt);
  }
}

}  // namespace
}  // namespace pivotta
