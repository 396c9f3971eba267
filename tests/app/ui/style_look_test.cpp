// The application's look on offscreen grabs, with the application style sheet
// that test_main installs: arrows, spin-box digits, buttons, the red slider and
// the stored-position buttons.
#include <functional>
#include <memory>

#include <QHBoxLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

using testing::colour_at;
using testing::count_colour;
using testing::grab;
using testing::hex;

// A widget shown at a fixed size, so its sub-controls sit where the sheet says.
template <class W>
std::unique_ptr<W> shown(std::unique_ptr<W> widget, QSize size) {
  // The widget is resized before it is shown, so its first layout is already at the test's size.
  // Ownership passes in and comes back out, and the caller must keep the returned pointer alive
  // while it grabs.
  widget->resize(size);
  widget->show();
  return widget;
}

// The right-hand strip of the widget where its arrows are drawn.
QRect arrow_strip(const QImage& image, int width) {
  // Full height, flush with the right edge: a 220 pixel wide image with width 24 gives columns 196
  // to 219.
  return QRect(image.width() - width, 0, width, image.height());
}

// One kind of input widget. It holds a factory and not a widget, because the test builds a fresh
// one for each state it grabs.
struct ArrowCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
  int strip;                // width of the arrow area at the right
  std::string_view normal;  // arrow colour when enabled
};

TEST(StyleLook, ArrowsAreWhiteOnCombosTealOnSpinBoxesAndGreyWhenDisabled) {
  const ArrowCase cases[] = {
      {"combo",
       [] {
         auto combo = std::make_unique<NoScrollComboBox>();
         combo->addItems({"Alpha", "Beta"});
         return std::unique_ptr<QWidget>(std::move(combo));
       },
       24, C_TEXT},
      {"spin", [] { return std::unique_ptr<QWidget>(std::make_unique<NoScrollSpinBox>()); }, 18, C_TEAL},
      {"double_spin", [] { return std::unique_ptr<QWidget>(std::make_unique<NoScrollDoubleSpinBox>()); }, 18,
       C_TEAL},
      {"date",
       [] { return std::unique_ptr<QWidget>(std::make_unique<NoScrollDateEdit>(QDate(2024, 6, 15))); }, 18,
       C_TEAL},
      {"time", [] { return std::unique_ptr<QWidget>(std::make_unique<NoScrollTimeEdit>(QTime(12, 30))); }, 18,
       C_TEAL},
      {"datetime", [] { return std::unique_ptr<QWidget>(std::make_unique<NoScrollDateTimeEdit>()); }, 18,
       C_TEAL},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(enabled ? "enabled" : "disabled");
      auto widget = shown(c.make(), QSize(220, 34));
      // The same widget kind is grabbed in both states, each on a new instance, so nothing carries
      // over from the enabled grab to the disabled one.
      widget->setEnabled(enabled);
      const QImage image = grab(widget.get(), QString("arrow_%1_%2").arg(c.name, enabled ? "on" : "off"));
      const QRect strip = arrow_strip(image, c.strip);
      const QColor want = enabled ? qcolor(c.normal) : qcolor(C_TEXT_MUTED);
      // The two colours swap with the state: an enabled spin box wants C_TEAL and must show no
      // C_TEXT_MUTED, a disabled one the reverse.
      const QColor other = enabled ? qcolor(C_TEXT_MUTED) : qcolor(c.normal);
      // A 10 x 7 triangle has a dozen fully covered pixels; spin boxes show two.
      EXPECT_GE(count_colour(image, strip, want), 8);
      // The count above would also pass if arrows of both colours were drawn, so the other state's
      // colour must be absent.
      EXPECT_EQ(count_colour(image, strip, other), 0);
      // This holds for the combo box alone. Its two colours are C_TEXT and C_TEXT_MUTED, so
      // without this check a teal pixel in its strip would go unnoticed in either state.
      if (c.normal == C_TEXT) {
        EXPECT_EQ(count_colour(image, strip, qcolor(C_TEAL)), 0);
      }
    }
  }
}

TEST(StyleLook, SpinBoxDigitsAreTealAndALineEditIsWhite) {
  auto spin = shown(std::make_unique<NoScrollSpinBox>(), QSize(220, 34));
  spin->setValue(88);
  const QImage image = grab(spin.get(), "spin_digits");
  // Leaves out the right 30 columns, more than the 18 of the spin box's arrow strip, so that its
  // teal arrows can't be counted as digits.
  const QRect text_area(0, 0, image.width() - 30, image.height());
  EXPECT_GE(count_colour(image, text_area, qcolor(C_TEAL), 8), 10);
  EXPECT_EQ(count_colour(image, text_area, qcolor(C_TEXT), 8), 0);
}

// The object name and the enabled state together select the fill expected from the style sheet.
struct ButtonCase {
  const char* name;
  const char* object_name;
  bool enabled;
  std::string_view fill;
};

TEST(StyleLook, ButtonFillsFollowTheirNamesAndStates) {
  const ButtonCase cases[] = {
      {"plain", "", true, C_ELEVATED},      {"plain_disabled", "", false, C_SURFACE},
      {"primary", "primary", true, C_TEAL}, {"primary_disabled", "primary", false, C_TEAL_DEEP},
      {"stop", "stop", true, C_RED},        {"position", "position", true, C_RED_BLOCK},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = std::make_unique<QPushButton>("GO");
    // Set before the button is shown: Qt matches a sheet's name selectors when it polishes the
    // widget, and a later rename would need a repolish.
    button->setObjectName(c.object_name);
    button->setEnabled(c.enabled);
    button = shown(std::move(button), QSize(160, 40));
    const QImage image = grab(button.get(), QString("button_%1").arg(c.name));
    // Halfway down the 40 pixel height and 8 pixels in, which is past the edge and left of the
    // centred text.
    EXPECT_EQ(colour_at(image, 8, 20), hex(qcolor(c.fill)));
  }
}

TEST(StyleLook, EveryButtonHasAnEdgeButStop) {
  for (const char* name : {"", "stop"}) {
    auto button = std::make_unique<QPushButton>("STOP");
    button->setObjectName(name);
    button = shown(std::move(button), QSize(160, 40));
    const QImage image = grab(button.get(), QString("edge_%1").arg(*name ? name : "plain"));
    // The stop button's outermost pixels must have C_RED, the same colour as its fill in the test
    // above, so no separate edge shows.
    const QColor edge = *name ? qcolor(C_RED) : qcolor(C_BTN_EDGE);
    // The middle of the top side, then the middle of the left side, both away from the corners.
    EXPECT_EQ(colour_at(image, 80, 0), hex(edge)) << name;
    EXPECT_EQ(colour_at(image, 0, 20), hex(edge)) << name;
  }
}

TEST(StyleLook, AStoredPositionButtonWithoutAPositionIsTheDarkestRed) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  QPushButton* buttons[3];
  // The property is compared as text, so these are strings and not booleans. The null entry leaves
  // the property unset on the third button.
  const char* stored[] = {"false", "true", nullptr};
  for (int i = 0; i < 3; ++i) {
    buttons[i] = new QPushButton(QString("P%1").arg(i + 1));
    buttons[i]->setObjectName("position");
    if (stored[i]) buttons[i]->setProperty("stored", stored[i]);
    buttons[i]->setFixedSize(70, 50);
    // The layout gives the button to the row as its parent, and the row deletes it; the array
    // holds plain pointers that are valid while the row lives.
    layout->addWidget(buttons[i]);
  }
  row.show();
  grab(&row, "position_row");
  EXPECT_EQ(colour_at(grab(buttons[0], "position_unstored"), 6, 25), "#3a1a1a");
  EXPECT_EQ(colour_at(grab(buttons[1], "position_stored"), 6, 25), hex(qcolor(C_RED_BLOCK)));
  // A button that never had the property looks like a stored one: the darkest red needs an
  // explicit "false".
  EXPECT_EQ(colour_at(grab(buttons[2], "position_plain"), 6, 25), hex(qcolor(C_RED_BLOCK)));
}

TEST(StyleLook, TheRedSliderChangesOnlyItsColours) {
  struct Look {
    const char* name;
    std::string_view groove;
  };
  int heights[2] = {0, 0};
  int i = 0;
  for (const Look look : {Look{"", C_TEAL_TRACK}, Look{"red", C_RED_TRACK}}) {
    auto slider = std::make_unique<NoScrollSlider>(Qt::Horizontal);
    slider->setObjectName(look.name);
    slider->setRange(0, 100);
    // A value of 20 in 0 to 100 puts the handle about a fifth of the way along, near x 60 of 300,
    // so x 20 falls on the filled part and x 280 on the bare groove.
    slider->setValue(20);
    slider = shown(std::move(slider), QSize(300, slider->sizeHint().height()));
    // Read after the slider is shown, when the sheet's rules for its name are in force; the
    // comparison after the loop needs both passes.
    heights[i++] = slider->sizeHint().height();
    const QImage image = grab(slider.get(), QString("slider_%1").arg(*look.name ? look.name : "plain"));
    // Right of the handle the groove shows, left of it the filled part.
    const int mid = image.height() / 2;
    EXPECT_EQ(colour_at(image, 280, mid), hex(qcolor(look.groove))) << look.name;
    EXPECT_EQ(colour_at(image, 20, mid), *look.name ? "#4a1515" : hex(qcolor(C_TEAL_DEEP))) << look.name;
  }
  // The red rules may change colours but not the size: a differing height would shift the layout
  // around the slider.
  EXPECT_EQ(heights[0], heights[1]);
}

}  // namespace
}  // namespace pivotta
