#pragma once
// The application's one look: the condensed display fonts, the main style sheet,
// the tool style sheet of the window's own widgets, the arrow images of spin
// boxes and combo boxes, and the joined text the shell installs once after making
// the QApplication with the "Fusion" style. The arrow images are painted in
// memory and named in the sheet by their place there (arrow_images.h): the
// start writes no file and loads no image-format plugin for them. GUI thread
// only (the arrow images are painted with Qt and held without a lock); no time
// is read.

#include <array>
#include <string_view>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

namespace pivotta {

// The condensed font families, most wanted first.
inline constexpr std::array<std::string_view, 6> COND_FAMILIES = {
    "Bahnschrift SemiCondensed", "Bahnschrift",  "Barlow Condensed",
    "Roboto Condensed",          "Arial Narrow", "DejaVu Sans Condensed"};

// The font-family value of the style rules for condensed texts: the six families
// quoted, then the generic sans-serif for a machine that has none of them.
inline constexpr std::string_view COND_QSS =
    "\"Bahnschrift SemiCondensed\", \"Bahnschrift\", \"Barlow Condensed\", \"Roboto Condensed\", "
    "\"Arial Narrow\", \"DejaVu Sans Condensed\", sans-serif";

// A palette colour ("#RRGGBB") as a QColor; painted widgets take every colour
// through it.
QColor qcolor(std::string_view hex);

// The main style sheet: every standard widget, and the rules picked by the object
// names "section", "fieldname", "hint", "title", "badge", "strip", "stripteal",
// "unit", "fieldrow", "primary", "stop", "position", "mode" and the slider "red".
// Ends with a line feed.
const QString& stylesheet();

// The rules of the window's own widgets on top of the main sheet: button edges,
// readouts, chips, the stored-position buttons ("stored", "armed"), SET, combo
// boxes, small buttons, the strip, unit tiles ("checked"), the canvas, menus.
// Ends with a line feed.
const QString& tool_qss();

// The three corners of an arrow triangle, in a box 10 wide and 7 high.
using ArrowPoints = std::array<QPointF, 3>;
inline constexpr ArrowPoints ARROW_DOWN = {QPointF(1, 1), QPointF(9, 1), QPointF(5, 6)};
inline constexpr ArrowPoints ARROW_UP = {QPointF(1, 6), QPointF(9, 6), QPointF(5, 1)};

// Paints one arrow: the triangle through `pts`, filled in `colour` with smooth
// edges, on a transparent picture of 10 x 7 pixels times `scale`, eight bits a
// channel and not premultiplied (Format_ARGB32), as a PNG file would hold it.
QImage arrow_image(const ArrowPoints& pts, std::string_view colour, int scale);

// Paints the down and up arrows in `colour` (state "n") and `disabled` (state
// "d"), each at 1x, 2x and 3x, holds them in memory under ARROW_ROOT as
// "<shape>_<state>_<colour's six hex digits>[@2x|@3x].arrow" (in place of
// pictures of the same name), and returns the rules that draw them: the combo
// box's down arrow, the up and down buttons and arrows of the spin, date and
// time boxes, and scroll bars without arrow buttons. The text starts with a
// line feed and ends each of its eight lines with one. Needs the QApplication.
QString arrow_qss(std::string_view colour, std::string_view disabled);

// The combo box's two down-arrow rules in white (muted when disabled), so combo
// boxes show white arrows on their deep-teal tab while spin boxes keep teal ones;
// only those down arrows are painted. No line feed at either end. Needs the
// QApplication.
QString combo_arrow_qss();

// The application's style sheet: the main sheet, the tool sheet, the arrow rules
// in C_ARROW and C_ARROW_DIM and the white combo arrows, joined in that order.
// Needs the QApplication.
QString application_style_sheet();

}  // namespace pivotta
