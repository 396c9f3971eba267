// The curve graph: its scales, ranges and grid, picking, the three drags and
// their signals, and what a paint shows.
#include "app/ui/motion/graph_editor.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"
#include "tests/app/keyframes/fake_key_host.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

MotionKey key(double t, AxisValues v, std::string interp = "ease") {
  return testing::key_at(t, std::move(v), std::move(interp));
}

// Bundles the keys with the widget that edits them. The graph holds a pointer to `keys`, so a drag
// shows up in `keys` and a test can alter `keys` directly. `keys` is declared before `graph` so
// that it is built first and destroyed last, and the pointer never outlives its target.
struct Graph {
  explicit Graph(MotionKeys k = {}, std::vector<std::string> axes = {"PAN", "TILT"}, int sel = -1)
      : keys(std::move(k)) {
    // The pixel figures in these tests (plot 46..402 by 26..230) depend on this size. The widget
    // is never shown, but a resize takes effect at once on a hidden widget, so `geometry()` is
    // right straight away.
    graph.resize(420, 260);
    graph.set_data(&keys, std::move(axes), sel);
  }
  // Sends the event synchronously, so the keys, playhead and signal counts are up to date when
  // this returns. `button` is the one that caused the event, `held` those down after it; a move
  // has no causing button.
  void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at) {
    QMouseEvent event(type, at, graph.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&graph, &event);
  }
  void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, button, button, at);
  }
  // Reports the left button as held even when no press came before, so a graph that judged a drag
  // by the held buttons alone would fail the playhead test.
  void move(QPointF at) { mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at); }
  void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, at);
  }
  // Where key `i` sits on `axis`.
  QPointF at_key(std::size_t i, const std::string& axis = "PAN") const {
    const GraphGeometry g = graph.geometry();
    // The key must have a value on `axis`, as the optional is dereferenced unchecked. The position
    // is worked out anew on each call, so it follows keys that a drag has moved.
    return {g.x(keys[i].t), g.y(axis, *keys[i].value(axis), g.ranges())};
  }
  MotionKeys keys;
  GraphEditor graph;
};

// ---------------------------------------------------------------- scales

TEST(GraphScales, ThePlotTimeScaleAndValueScaleSpanTheWidget) {
  Graph g({key(0, {{"PAN", 0.0}}, "linear"), key(10, {{"PAN", 10.0}}, "linear")}, {"PAN"});
  const GraphGeometry geo = g.graph.geometry();
  EXPECT_EQ(geo.plot(), QRectF(46, 26, 356, 204));
  EXPECT_EQ(geo.length(), 10.0);
  EXPECT_DOUBLE_EQ(geo.x(0.0), 46.0);
  // The time scale runs 4 % past the last key: 10 s of keys fill 10.4 s of plot, so the key at 10
  // s sits at 46 + 10 / 10.4 * 356, about 388, and leaves room to drag it later.
  EXPECT_DOUBLE_EQ(geo.x(10.4), 402.0);
  EXPECT_DOUBLE_EQ(geo.t(geo.x(7.25)), 7.25);
  // The argument is a pixel, not a time: x = 10 lies 36 px left of the plot, which would read as
  // about -1.05 s without the clamp.
  EXPECT_EQ(geo.t(10.0), 0.0);  // never below 0
  const AxisRanges rng = geo.ranges();
  // Widget y grows downwards, so the low end of the range maps to the plot's bottom, 26 + 204 =
  // 230, and the high end to its top.
  EXPECT_NEAR(geo.y("PAN", rng[0].low, rng), 230.0, 1e-9);
  EXPECT_NEAR(geo.y("PAN", rng[0].high, rng), 26.0, 1e-9);
  EXPECT_EQ(g.graph.minimumSize(), QSize(420, 260));
  EXPECT_TRUE(g.graph.hasMouseTracking());
}

TEST(GraphScales, EachAxisGetsItsOwnRangePaddedByItsPosition) {
  struct Case {
    const char* name;
    MotionKeys keys;
    std::vector<std::string> axes;
    // Holds only the axes that have values, in the order of `axes`. In the first case PAN is at
    // position 1: 10 +-1 spans 2, and 20 % of that adds 0.4 on both sides, giving 8.6..11.4. The
    // padding repeats after three positions, so SLIDE at position 3 is back at 8 %: 1..3 becomes
    // 0.84..3.16.
    AxisRanges want;
  };
  const Case cases[] = {
      {"one key: value +-1, then 8, 20, 32 % by position; an empty axis still counts",
       {key(0, {{"PAN", 10.0}, {"TILT", 5.0}, {"SLIDE", 2.0}})},
       {"TURN", "PAN", "TILT", "SLIDE"},
       {{"PAN", 8.6, 11.4}, {"TILT", 3.36, 6.64}, {"SLIDE", 0.84, 3.16}}},
      {"a linear move on the first axis", {key(0, {{"PAN", 0.0}}, "linear"), key(10, {{"PAN", 10.0}}, "linear")},
       {"PAN"}, {{"PAN", -0.8, 10.8}}},
      {"a flat axis", {key(0, {{"TILT", -3.0}}), key(4, {{"TILT", -3.0}})}, {"PAN", "TILT"}, {{"TILT", -4.4, -1.6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph g(c.keys, c.axes);
    const AxisRanges got = g.graph.geometry().ranges();
    // Must stop the test on a mismatch, because the loop below indexes `c.want` by the positions
    // of `got`.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].axis, c.want[i].axis);
      EXPECT_NEAR(got[i].low, c.want[i].low, 1e-9);
      EXPECT_NEAR(got[i].high, c.want[i].high, 1e-9);
    }
  }
}

TEST(GraphScales, TheRangeHoldsTheCurvesOvershootBetweenKeys) {
  // The last two keys are only 0.2 s apart, after a steep climb from 0 to 10, so the smooth curve
  // swings above 10.5 between them. A range taken from the key values would end at 11.34 and cut
  // that swing off.
  Graph g({key(0, {{"PAN", 0.0}}), key(1, {{"PAN", 10.0}}, "smooth"), key(1.2, {{"PAN", 10.5}})}, {"PAN"});
  const AxisRanges rng = g.graph.geometry().ranges();
  // The keys alone would give 0..10.5 and 8 % of that on top.
  EXPECT_GT(rng[0].high, 10.5 * 1.08 + 1e-3);
}

TEST(GraphScales, TheGridStepKeepsAtMostTenStepsInTheLabelledSpan) {
  struct Case {
    const char* name;
    double last_key;  // 0: no keys
    // Multiplies the move's seconds before the step is chosen: 10 s at 360 is labelled as 3600 s,
    // so a step of 600 gives 6 steps. Unset and 0 both leave plain seconds.
    std::optional<double> clock;
    double step;
  };
  const Case cases[] = {
      {"no keys", 0, std::nullopt, 1},      {"10 s", 10, std::nullopt, 1},
      {"100 s", 100, std::nullopt, 10},     {"3600 s with clock factor 1", 3600, 1.0, 600},
      {"clock 360 on 10 s", 10, 360.0, 600}, {"clock 0 reads as seconds", 10, 0.0, 1},
      {"30 s", 30, std::nullopt, 5},        {"above 216000 s", 216001, std::nullopt, 43200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    if (c.last_key > 0) keys = {key(0, {{"PAN", 0.0}}), key(c.last_key, {{"PAN", 1.0}})};
    Graph g(keys);
    g.graph.set_clock(c.clock);
    EXPECT_EQ(g.graph.geometry().grid_step(), c.step);
  }
}

// ---------------------------------------------------------------- picking

TEST(GraphPicking, HandlesOfTheSelectedKeyThenMarkersThenColumns) {
  // Key 0 is the selected one, which makes its handles the only ones that can be hit. The wide 10
  // s spacing keeps the markers and columns of different keys from overlapping.
  Graph g({key(0, {{"PAN", 0.0}}), key(10, {{"PAN", 20.0}}), key(20, {{"PAN", 0.0}})}, {"PAN"}, 0);
  const GraphGeometry geo = g.graph.geometry();
  const AxisRanges rng = geo.ranges();
  const Curves curves = motion_curves(g.keys, {"PAN"});
  const std::vector<QPointF> h0 = geo.handles(0, "PAN", curves[0].second, rng);
  ASSERT_EQ(h0.size(), 1u);  // the first key has its outgoing handle only
  EXPECT_EQ(geo.handles(1, "PAN", curves[0].second, rng).size(), 2u);
  EXPECT_TRUE(geo.handles(0, "TILT", curves[0].second, rng).empty());
  const QPointF h = h0[0];
  const QPointF k1 = g.at_key(1);
  struct Case {
    const char* name;
    QPointF at;
    GraphHit want;
  };
  // The limits are exclusive and apply to x and y separately, so the reach is a square: under 8 px
  // for a handle, under 9 px for a marker. A column reaches under 6 px sideways at any height. The
  // last case is outside both: 7 px is too wide for the column and 9 px too high for the marker.
  const Case cases[] = {
      {"a handle 7.9 px off both ways", h + QPointF(7.9, -7.9), {GraphHit::HANDLE, 0}},
      {"8 px off in x misses", h + QPointF(8, 0), {}},
      {"8 px off in y misses", h + QPointF(0, 8), {}},
      {"a marker 8.9 px off", k1 + QPointF(8.9, -8.9), {GraphHit::KEY, 1}},
      {"the column 5 px beside, at any height", QPointF(k1.x() - 5, 30), {GraphHit::KEY, 1}},
      {"exactly 6 px beside misses the column", QPointF(k1.x() + 6, 30), {}},
      {"7 px beside and 9 px above misses", k1 + QPointF(7, -9), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(geo.hit(c.at), c.want);
  }

  // An unselected key's handle is nothing.
  const std::vector<QPointF> h1 = geo.handles(1, "PAN", curves[0].second, rng);
  EXPECT_EQ(geo.hit(h1[1]), GraphHit{});
}

TEST(GraphPicking, AnEarlierKeyWinsOverALaterKeysMarker) {
  Graph g({key(0, {{"PAN", 0.0}}), key(5, {{"PAN", 0.0}}), key(5.1, {{"PAN", 30.0}}), key(10, {{"PAN", 0.0}})},
          {"PAN"});
  // Keys are tried in order, each with its marker and its column. At 356 / 10.4 px per second, 0.1
  // s is about 3.4 px, so the pointer on key 2's marker is already inside key 1's 6 px column.
  EXPECT_EQ(g.graph.geometry().hit(g.at_key(2)), (GraphHit{GraphHit::KEY, 1}));
}

// ---------------------------------------------------------------- drags

struct Spies {
  // Build it after the graph under test and before the events to be counted: a spy records only
  // what is emitted after it connects.
  explicit Spies(GraphEditor& g)
      : selected(&g, &GraphEditor::selected),
        changed(&g, &GraphEditor::keys_changed),
        moved(&g, &GraphEditor::playhead_moved),
        started(&g, &GraphEditor::edit_started),
        released(&g, &GraphEditor::playhead_released) {}
  QSignalSpy selected, changed, moved, started, released;
};

TEST(GraphDrag, AKeyDragRetimesItBetweenItsNeighbours) {
  struct Case {
    const char* name;
    std::vector<double> times;
    std::size_t dragged;
    double to;  // the time under the pointer
    std::vector<double> want;
  };
  // Limits are 0.1 s from both neighbours. In the third case they cross, 2.0 + 0.1 = 2.1 against
  // 2.15 - 0.1 = 2.05, and the lower limit wins. The last key has no upper limit.
  const Case cases[] = {
      {"an inner key, rounded to hundredths", {0, 4, 10}, 1, 6.123, {0, 6.12, 10}},
      {"stops 0.1 s before the next key", {0, 4, 10}, 1, 10.3, {0, 9.9, 10}},
      {"between 2.0 and 2.15 it sits at 2.1", {0, 2.0, 2.05, 2.15}, 2, 2.13, {0, 2.0, 2.1, 2.15}},
      {"the first key never moves", {0, 4, 10}, 0, 3.0, {0, 4, 10}},
      {"the last key extends the move", {0, 4, 10}, 2, 10.35, {0, 4, 10.35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    for (double t : c.times) keys.push_back(key(t, {{"PAN", t}}));
    Graph g(keys, {"PAN"});
    Spies s(g.graph);
    const double x = g.graph.geometry().x(c.to);
    // At y = 10, above the plot, only the column can be hit. The half pixel proves that the key
    // takes the pointer's own time: a drag relative to the press would be about 0.015 s short and
    // give 6.11 instead of 6.12.
    g.press(QPointF(g.at_key(c.dragged).x() + 0.5, 10));  // the key's column
    g.move(QPointF(x, 100));
    g.release(QPointF(x, 100));
    std::vector<double> got;
    for (const MotionKey& k : g.keys) got.push_back(k.t);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(g.graph.sel(), static_cast<int>(c.dragged));
    EXPECT_EQ(s.selected.count(), 1);
    EXPECT_EQ(s.selected.at(0).at(0).toInt(), static_cast<int>(c.dragged));
    EXPECT_EQ(s.started.count(), 1);
    // Pressing the first key still selects it and starts an edit, but as it stays at 0 no change
    // is reported.
    EXPECT_EQ(s.changed.count(), c.dragged == 0 ? 0 : 1);
    EXPECT_EQ(s.moved.count(), 0);
    EXPECT_EQ(s.released.count(), 0);
  }
}

TEST(GraphDrag, AHandleDragSetsTheWeightAgainstTheNearerGap) {
  struct Case {
    const char* name;
    std::size_t sel;
    std::string interp;
    double to;  // the time under the pointer
    double want_w;
  };
  // The weight is the pointer's distance from the key divided by the smaller neighbouring gap,
  // rounded to thousandths and held within 0.05..0.95. For the inner key the gaps are 10 and 5, so
  // 2.2345 / 5 = 0.4469 becomes 0.447.
  const Case cases[] = {
      {"the first key against the gap to the second", 0, "ease", 3.0, 0.3},
      {"onto its key gives 0.05", 0, "ease", 0.0, 0.05},
      {"past the neighbour gives 0.95", 0, "ease", 30.0, 0.95},
      {"an inner key against the smaller gap", 1, "ease", 10.0 + 2.2345, 0.447},
      {"the last key against the gap before", 2, "ease", 15.0 - 2.0, 0.4},
      {"a linear key becomes an ease key", 1, "linear", 11.0, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph g({key(0, {{"PAN", 0.0}}), key(10, {{"PAN", 20.0}}, c.interp), key(15, {{"PAN", 0.0}})}, {"PAN"},
            static_cast<int>(c.sel));
    Spies s(g.graph);
    const GraphGeometry geo = g.graph.geometry();
    const Curves curves = motion_curves(g.keys, {"PAN"});
    // Needs at least one handle, so a linear key must offer them too; otherwise it could not be
    // turned into an ease key by dragging.
    const QPointF h = geo.handles(static_cast<int>(c.sel), "PAN", curves[0].second, geo.ranges()).back();
    g.press(h);
    g.move(QPointF(geo.x(c.to), 0));  // only the time counts
    g.release(QPointF(geo.x(c.to), 0));
    EXPECT_NEAR(*g.keys[c.sel].w, c.want_w, 1e-12);
    EXPECT_EQ(g.keys[c.sel].interp, "ease");
    EXPECT_EQ(s.selected.count(), 0);  // the selection stays
    EXPECT_EQ(s.started.count(), 1);
    EXPECT_EQ(s.changed.count(), 1);
    EXPECT_EQ(s.released.count(), 0);
  }
}

TEST(GraphDrag, ThePlayheadFollowsThePointerWithinTheMove) {
  Graph g({key(0, {{"PAN", 0.0}}), key(10, {{"PAN", 20.0}})}, {"PAN"});
  Spies s(g.graph);
  const GraphGeometry geo = g.graph.geometry();
  g.press(QPointF(geo.x(4.0), 20));
  EXPECT_NEAR(g.graph.playhead(), 4.0, 1e-9);
  g.move(QPointF(geo.x(10.3), 20));
  EXPECT_EQ(g.graph.playhead(), 10.0);  // not past the last key
  g.release(QPointF(geo.x(10.3), 20));
  // One from the press and one from the move; the release reports through its own signal instead.
  EXPECT_EQ(s.moved.count(), 2);
  ASSERT_EQ(s.released.count(), 1);
  EXPECT_EQ(s.released.at(0).at(0).toDouble(), 10.0);
  EXPECT_EQ(s.started.count() + s.selected.count() + s.changed.count(), 0);

  // A move without a drag changes nothing; so does a right press.
  g.move(QPointF(geo.x(2.0), 20));
  g.press(QPointF(geo.x(2.0), 20), Qt::RightButton);
  EXPECT_EQ(g.graph.playhead(), 10.0);
  EXPECT_EQ(s.moved.count(), 2);

  // A right release ends a left drag.
  g.press(QPointF(geo.x(3.0), 20));
  g.release(QPointF(geo.x(3.0), 20), Qt::RightButton);
  EXPECT_EQ(s.released.count(), 2);
  g.move(QPointF(geo.x(6.0), 20));
  EXPECT_NEAR(g.graph.playhead(), 3.0, 1e-9);
}

TEST(GraphDrag, APressAndReleaseOnAKeyOnlySelectsIt) {
  Graph g({key(0, {{"PAN", 0.0}}), key(10, {{"PAN", 20.0}})}, {"PAN"});
  Spies s(g.graph);
  const MotionKeys before = g.keys;
  g.press(g.at_key(1));
  g.release(g.at_key(1));
  EXPECT_EQ(s.selected.count(), 1);
  // The edit is announced on the press, before it is known whether the key will move, so a
  // listener can get a start with no change after it.
  EXPECT_EQ(s.started.count(), 1);
  EXPECT_EQ(s.changed.count() + s.moved.count() + s.released.count(), 0);
  EXPECT_EQ(g.keys, before);

  Graph empty;
  Spies e(empty.graph);
  empty.press(QPointF(300, 100));
  ASSERT_EQ(e.moved.count(), 1);
  // With no keys the playhead's upper limit is 0, so a press anywhere in the plot gives 0.
  EXPECT_EQ(e.moved.at(0).at(0).toDouble(), 0.0);
}

// ---------------------------------------------------------------- painting

TEST(GraphPaint, TheSelectedKeyIsRedThePlainKeysWhiteAndThePlayheadALine) {
  Graph g({key(0, {{"PAN", -20.0}, {"TILT", 5.0}}), key(6, {{"PAN", 15.0}, {"TILT", 12.0}}, "smooth"),
           key(10, {{"PAN", 40.0}, {"TILT", 0.0}}), key(14, {{"PAN", 30.0}, {"TILT", 8.0}, {"SLIDE", 4.0}})},
          {"PAN", "TILT", "SLIDE"}, 1);
  // 8 s lies midway between the keys at 6 and 10 s, so no white diamond falls in the strip counted
  // for the playhead line.
  g.graph.set_playhead(8.0);
  QImage image(420, 260, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  g.graph.render(&image);
  testing::grab(&g.graph, "graph_editor");

  const QPointF sel = g.at_key(1, "TILT");
  EXPECT_EQ(testing::colour_at(image, qRound(sel.x()), qRound(sel.y())), testing::hex(qcolor(C_RED)));
  const QPointF plain = g.at_key(2, "PAN");
  EXPECT_EQ(testing::colour_at(image, qRound(plain.x()), qRound(plain.y())), "#ffffff");
  // The diamonds: the selected one 8 px, the others 6 px.
  EXPECT_EQ(testing::colour_at(image, qRound(sel.x()), qRound(sel.y()) - 5), testing::hex(qcolor(C_RED)));
  // The tip of a 6 px diamond is not fully white 6 px above the centre, while the larger selected
  // one is still solid red 5 px up.
  EXPECT_NE(testing::colour_at(image, qRound(plain.x()), qRound(plain.y()) - 6), "#ffffff");

  const GraphGeometry geo = g.graph.geometry();
  const int px = static_cast<int>(geo.x(8.0));
  // Three pixels wide because the line's x is fractional, about 241.6, and may be spread over
  // neighbouring columns. The tolerance of 80 accepts the blended shades.
  const QRect strip(px - 1, 30, 3, 196);
  EXPECT_GT(testing::count_colour(image, strip, QColor("#ffffff"), 80), 60);
  EXPECT_EQ(testing::colour_at(image, 2, 2), "#000000");

  // As the tab shows it: wider, a slide curve, labels in shoot time.
  g.keys[2].v.set("SLIDE", 12.0);
  g.graph.set_clock(360.0);
  g.graph.resize(900, 340);
  testing::grab(&g.graph, "graph_editor_wide");

  // The graph without keys shows its hint and no playhead.
  Graph empty;
  empty.graph.set_playhead(0.5);
  QImage blank(420, 260, QImage::Format_ARGB32);
  empty.graph.render(&blank);
  testing::grab(&empty.graph, "graph_editor_empty");
  const int hx = static_cast<int>(empty.graph.geometry().x(0.5));
  // Looks only at y 30..69, above the band where the next check finds the hint, so the text cannot
  // be counted as a playhead.
  EXPECT_EQ(testing::count_colour(blank, QRect(hx - 1, 30, 3, 40), QColor("#ffffff"), 80), 0);
  EXPECT_GT(testing::count_colour(blank, QRect(46, 100, 356, 60), qcolor(C_TEXT_DIM), 40), 20);
}

}  // namespace
}  // namespace pivotta
