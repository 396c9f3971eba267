// The joystick pad: its geometry, value mapping and shaping, the signals of a
// drag, its size rules and its painting.
#include "app/ui/control/joy_pad.h"

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

using testing::colour_at;
using testing::count_colour;
using testing::hex;

TEST(JoyPadGeometry, RadiiAtTheSizesInUse) {
  struct Row {
    int side;
    double radius, well, travel, knob;
    int label_px;
  };
  // In these rows the radius is half the side less 3, the well 7 less than that, the travel 0.62
  // and the knob 0.4 of the radius. For 190: 95 - 3 = 92, then 85, 57.04 and 36.8. A change to one
  // ratio must be carried through the whole table.
  const Row rows[] = {{140, 67, 60, 41.54, 26.8, 13},
                      {150, 72, 65, 44.64, 28.8, 14},
                      {170, 82, 75, 50.84, 32.8, 16},
                      {190, 92, 85, 57.04, 36.8, 18}};
  for (const Row& r : rows) {
    const PadGeometry g = pad_geometry(QSizeF(r.side, r.side));
    EXPECT_EQ(g.centre, QPointF(r.side / 2.0, r.side / 2.0)) << r.side;
    EXPECT_DOUBLE_EQ(g.radius, r.radius) << r.side;
    EXPECT_DOUBLE_EQ(g.well, r.well) << r.side;
    EXPECT_NEAR(g.travel, r.travel, 1e-12) << r.side;
    EXPECT_NEAR(g.knob, r.knob, 1e-12) << r.side;
    EXPECT_EQ(g.label_px, r.label_px) << r.side;
  }
  // A wide pad is sized by its height and centred across.
  const PadGeometry wide = pad_geometry(QSizeF(300, 190));
  EXPECT_EQ(wide.centre, QPointF(150, 95));
  EXPECT_DOUBLE_EQ(wide.radius, 92);
  // The label never goes below 12 px.
  EXPECT_EQ(pad_geometry(QSizeF(60, 60)).label_px, 12);
}

struct ValueCase {
  const char* name;
  QPointF offset;  // from the centre, in travel radii, screen y down
  const char* axes;
  double x, y;  // what `moved` carries with the default response
};

TEST(JoyPadValue, PositionsGiveShapedValues) {
  const QSizeF size(190, 190);
  const PadGeometry g = pad_geometry(size);
  const double h = std::sqrt(0.5);
  // The squaring response explains the numbers. Half a travel below the centre is -0.5 once y is
  // turned to point up, and shapes to -0.25 with its sign kept. At 45 degrees beyond the rim each
  // part is cut to 0.7071, which squares to 0.5.
  const ValueCase cases[] = {
      {"centre", {0, 0}, "xy", 0, 0},
      {"right edge", {1, 0}, "xy", 1, 0},
      {"far right", {3, 0}, "xy", 1, 0},
      {"top", {0, -1}, "xy", 0, 1},
      {"half below", {0, 0.5}, "xy", 0, -0.25},
      {"beyond the rim at 45 degrees", {2, -2}, "xy", 0.5, 0.5},
      {"left and down inside", {-0.5, 0.5}, "xy", -0.25, -0.25},
      {"x only at 45 degrees", {2, -2}, "x", 1, 0},
      {"y only at 45 degrees", {2, -2}, "y", 0, 1},
      {"no axes", {0.7, -0.3}, "", 0, 0},
      {"x inside the dead zone", {0.05, -0.5}, "xy", 0, 0.25},
  };
  for (const ValueCase& c : cases) {
    const QPointF pos = g.centre + c.offset * g.travel;
    // An axis left out must be dropped before the cut to the unit circle. With "x" the offset (2,
    // -2) becomes (2, 0) and then 1; cut first, it would give 0.7071 and shape to 0.5.
    const QPointF v = pad_value(pos, size, c.axes);
    EXPECT_NEAR(shape(v.x(), 2.0), c.x, 1e-12) << c.name;
    EXPECT_NEAR(shape(v.y(), 2.0), c.y, 1e-12) << c.name;
  }
  // Beyond the rim the knob rests on the unit circle along its own direction.
  const QPointF rim = pad_value(g.centre + QPointF(2, -2) * g.travel, size, "xy");
  // The unshaped value is checked here, so a fault in the cut to the circle can be told from one
  // in the response curve.
  EXPECT_NEAR(rim.x(), h, 1e-12);
  EXPECT_NEAR(rim.y(), h, 1e-12);
}

TEST(JoyPadValue, DeadZoneAndResponse) {
  struct Row {
    double v, response, out;
  };
  // The dead zone ends at 0.06, which itself counts: 0.0599 gives 0 while 0.06 gives 0.0036.
  // Values past it are not rescaled, so 0.3 with response 1 stays 0.3. The power works on the
  // magnitude and the sign is put back, hence -1 squared is -1.
  const Row rows[] = {
      {0.05, 2.0, 0.0},  {0.06, 2.0, 0.0036}, {-0.06, 2.0, -0.0036}, {0.0599, 2.0, 0.0},
      {1.0, 2.0, 1.0},   {-1.0, 2.0, -1.0},   {0.5, 2.0, 0.25},      {0.3, 1.0, 0.3},
      {-0.7, 1.0, -0.7}, {0.05, 1.0, 0.0},    {0.5, 3.0, 0.125},     {0.0, 2.0, 0.0},
  };
  for (const Row& r : rows) EXPECT_NEAR(shape(r.v, r.response), r.out, 1e-15) << r.v << " ^ " << r.response;
}

// What a pad emitted, in order, as text: "moved(1, 0)", "released".
struct Recorder {
  std::vector<std::string> events;
  explicit Recorder(JoyPad& pad) {
    QObject::connect(&pad, &JoyPad::moved, [this](double x, double y) {
      // Four significant digits hide rounding, so 0.49999999999 reads 0.5. A negative zero would
      // still print as -0, so the expected texts also ask for a plain 0.
      events.push_back(fmt::format("moved({:.4g}, {:.4g})", x, y));
    });
    // Both lambdas keep this Recorder's address and no context object ends the connections, so a
    // Recorder must stay where it was built for as long as the pad emits.
    QObject::connect(&pad, &JoyPad::released, [this] { events.push_back("released"); });
  }
};

// A pad at its preferred size, shown; its centre is (95, 95), travel 57.04 px.
struct ShownPad {
  JoyPad pad;
  explicit ShownPad(const QString& axes = "xy") : pad("PAN\nTILT", axes) {
    // The pixel positions in the tests below count on this size: a press at an edge is 95 px from
    // the centre, past the 57.04 px of travel, and so reads as exactly 1.
    pad.resize(190, 190);
    pad.show();
  }
};

// `held` is the state after the event, as Qt reports it: a press includes its own button, a
// release leaves it out, and a move passes NoButton as `button`. Spelling it out allows mixes of
// buttons, and sendEvent returns only once the pad has handled the event.
void send_mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

TEST(JoyPadDrag, ADragEmitsEveryStepThenZeroThenReleased) {
  ShownPad p;
  Recorder r(p.pad);
  EXPECT_EQ(p.pad.cursor().shape(), Qt::OpenHandCursor);
  QTest::mousePress(&p.pad, Qt::LeftButton, {}, QPoint(190, 95));
  EXPECT_TRUE(p.pad.dragging());
  EXPECT_EQ(p.pad.cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseMove(&p.pad, QPoint(95, 0));
  QTest::mouseMove(&p.pad, QPoint(95, 0));  // unchanged, emitted again
  QTest::mouseMove(&p.pad, QPoint(95, 95));
  QTest::mouseRelease(&p.pad, Qt::LeftButton, {}, QPoint(95, 95));
  EXPECT_FALSE(p.pad.dragging());
  EXPECT_EQ(p.pad.cursor().shape(), Qt::OpenHandCursor);
  // The press gives the first value and the three moves the next three. The release adds a zero of
  // its own before "released", so the zero appears twice here.
  const std::vector<std::string> expected = {"moved(1, 0)", "moved(0, 1)", "moved(0, 1)",
                                             "moved(0, 0)", "moved(0, 0)", "released"};
  EXPECT_EQ(r.events, expected);
}

TEST(JoyPadDrag, OnlyTheLeftButtonStartsAndAnyButtonEnds) {
  ShownPad p;
  Recorder r(p.pad);
  // A right press does nothing, nor do moves and a release after it.
  send_mouse(&p.pad, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(190, 95));
  send_mouse(&p.pad, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(150, 95));
  send_mouse(&p.pad, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(150, 95));
  EXPECT_FALSE(p.pad.dragging());
  EXPECT_TRUE(r.events.empty());

  // A right release ends a left drag although the left button is still down.
  send_mouse(&p.pad, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(0, 95));
  send_mouse(&p.pad, QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton,
             QPoint(0, 95));
  send_mouse(&p.pad, QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, QPoint(0, 95));
  EXPECT_FALSE(p.pad.dragging());
  send_mouse(&p.pad, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(95, 0));
  send_mouse(&p.pad, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(95, 0));
  // The right press during the drag adds nothing. The right release happens at the left edge yet
  // reports 0, not -1: the zero does not depend on where the pointer is. The move and left release
  // after it find no drag to continue or end.
  const std::vector<std::string> expected = {"moved(-1, 0)", "moved(0, 0)", "released"};
  EXPECT_EQ(r.events, expected);
}

TEST(JoyPadDrag, AStrayReleaseOrMoveIsSilent) {
  ShownPad p;
  Recorder r(p.pad);
  QTest::mouseMove(&p.pad, QPoint(10, 10));
  send_mouse(&p.pad, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(10, 10));
  EXPECT_TRUE(r.events.empty());
}

TEST(JoyPadDrag, AxesLimitWhatIsReported) {
  struct Row {
    const char* axes;
    QPoint press;
    std::string first;
  };
  // (190, 0) is the upper right corner, so a single axis reads a full 1 there. A pad with no axes
  // still reports its drag, as zeros.
  const Row rows[] = {{"x", QPoint(190, 0), "moved(1, 0)"},
                      {"y", QPoint(190, 0), "moved(0, 1)"},
                      {"", QPoint(190, 0), "moved(0, 0)"},
                      {"xy", QPoint(95, 95), "moved(0, 0)"}};
  for (const Row& row : rows) {
    ShownPad p(row.axes);
    Recorder r(p.pad);
    QTest::mousePress(&p.pad, Qt::LeftButton, {}, row.press);
    QTest::mouseMove(&p.pad, QPoint(0, 190));
    QTest::mouseRelease(&p.pad, Qt::LeftButton, {}, QPoint(0, 190));
    // Press, move, the closing zero and "released" make four; the assertion stops the test before
    // the indexing below could run past the end.
    ASSERT_EQ(r.events.size(), 4u) << row.axes;
    EXPECT_EQ(r.events[0], row.first) << row.axes;
    // Down and left, beyond the rim.
    const std::string second = std::string(row.axes) == "x"   ? "moved(-1, 0)"
                               : std::string(row.axes) == "y" ? "moved(0, -1)"
                               : std::string(row.axes) == ""  ? "moved(0, 0)"
                                                              : "moved(-0.5, -0.5)";
    EXPECT_EQ(r.events[1], second) << row.axes;
  }
  // Axes changed after construction count from the next value on.
  ShownPad p;
  p.pad.set_axes("x");
  Recorder r(p.pad);
  // The top edge would read moved(0, 1) with both axes, so the zero shows that the new axes are in
  // force.
  QTest::mousePress(&p.pad, Qt::LeftButton, {}, QPoint(95, 0));
  EXPECT_EQ(r.events.front(), "moved(0, 0)");
}

TEST(JoyPadSize, SquareAndExpandingFromOneHundredFifty) {
  JoyPad pad;
  EXPECT_EQ(pad.label(), "PAN\nTILT");
  EXPECT_EQ(pad.axes(), "xy");
  EXPECT_EQ(pad.response(), 2.0);
  EXPECT_EQ(pad.sizeHint(), QSize(190, 190));
  EXPECT_EQ(pad.minimumSize(), QSize(150, 150));
  EXPECT_TRUE(pad.hasHeightForWidth());
  // The height follows the width even below the minimum of 150: a width of 0 gives 0.
  for (const int w : {0, 150, 171, 400}) EXPECT_EQ(pad.heightForWidth(w), w);
  EXPECT_EQ(pad.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(pad.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(pad.focusPolicy(), Qt::NoFocus);
  JoyPad slide("SLIDE", "x", 1.0);
  EXPECT_EQ(slide.label(), "SLIDE");
  EXPECT_EQ(slide.response(), 1.0);
}

TEST(JoyPadPaint, RingWellGuidesKnobAndLabel) {
  for (const char* axes : {"xy", "x"}) {
    ShownPad p(axes);
    const QImage idle = testing::grab(&p.pad, QString("joypad_idle_%1").arg(axes));
    // Outer ring teal at the rim, the well deep teal, the knob light teal.
    EXPECT_EQ(colour_at(idle, 95, 95 - 92), hex(qcolor(C_TEAL))) << axes;
    // This point is about 67 px from the centre, between the knob's 36.8 and the well's 85, and
    // off both guides. The next is 32 px out, on the knob but beside its label.
    EXPECT_EQ(colour_at(idle, 95 - 60, 95 - 30), hex(qcolor(C_TEAL_DEEP))) << axes;
    EXPECT_EQ(colour_at(idle, 95 - 25, 95 + 20), hex(qcolor(C_TEAL_LT))) << axes;
    // The horizontal guide always; the vertical one only with a y axis.
    EXPECT_EQ(colour_at(idle, 95 - 60, 95), hex(qcolor(C_BG))) << axes;
    // 60 px above the centre is clear of the knob, so without a y axis the bare well shows.
    EXPECT_EQ(colour_at(idle, 95, 95 - 60), hex(qcolor(std::string(axes) == "xy" ? C_BG : C_TEAL_DEEP)))
        << axes;
    // The white label on the knob.
    EXPECT_GE(count_colour(idle, QRect(60, 60, 70, 70), qcolor(C_TEXT), 30), 20) << axes;
  }
  // While dragged the knob is teal and sits under the pointer.
  ShownPad p;
  // The knob's centre stops at the travel limit, about x = 152, so the first sample below lies on
  // it, 25 px under its centre, and the spot it covered at rest shows the well.
  QTest::mousePress(&p.pad, Qt::LeftButton, {}, QPoint(190, 95));
  const QImage dragged = testing::grab(&p.pad, "joypad_dragged");
  EXPECT_EQ(colour_at(dragged, 95 + 57, 95 + 25), hex(qcolor(C_TEAL)));
  EXPECT_EQ(colour_at(dragged, 95 - 25, 95 + 20), hex(qcolor(C_TEAL_DEEP)));
  QTest::mouseRelease(&p.pad, Qt::LeftButton, {}, QPoint(190, 95));
  // The pointer is still at the edge on release, so the light knob at the old spot shows that it
  // springs back by itself.
  EXPECT_EQ(colour_at(testing::grab(&p.pad, "joypad_back"), 95 - 25, 95 + 20), hex(qcolor(C_TEAL_LT)));
}

}  // namespace
}  // namespace pivotta
