#pragma once
// Small builders and utilities that give the windows and panels their common look
// and place: the header bar, the black field row, the button polish, a window's
// first size and place on its screen, the condensed font of painted texts, the
// verdict-box style and a thin divider. The builders make their widgets on the
// `parent` they are given (the widget they will live in), so the application
// style sheet reaches each widget once, as it is made; a widget made without a
// parent is styled again, with all it holds, when it joins its place. GUI thread
// only; fit_rect and cond_family are pure and safe anywhere. No time is read.

#include <functional>
#include <optional>

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QFrame;
class QScrollArea;
class QWidget;

class QLabel;
class QSlider;

namespace pivotta {

// The header bar ("hdr", 46 px high): `title` at the left in a label "title",
// and "v" + `version` at the right in a label "badge".
QFrame* header(const QString& title, const QString& version, QWidget* parent = nullptr);

// The black field row ("fieldrow"): `name` in capitals in a label "fieldname"
// taking the spare width, then `editor` (at least 110 px wide, its text centred
// where it has a text alignment of its own, as spin boxes, line edits and labels
// do), then `unit` in a label "unit" of 34 px, reserved even when empty.
QFrame* field_row(const QString& name, QWidget* editor, const QString& unit = {}, QWidget* parent = nullptr);

// The same row in a `frame` from field_frame, for an editor made on the frame
// itself: an editor that joins its row later is styled again then (a combo box
// rebuilds its list's look each time).
QFrame* field_frame(QWidget* parent);
QFrame* field_row(QFrame* frame, const QString& name, QWidget* editor, const QString& unit = {});

// A captioned slider in the field-row look: `name` in capitals in a 150 px
// "fieldname" label, the slider taking the spare width, `value_label` (a
// "value", 52 px, right-aligned) showing its value.
QFrame* slider_row(const QString& name, QSlider* slider, QLabel* value_label, QWidget* parent = nullptr);

// Every push button under `root`, at any depth, takes focus by Tab only and is
// raised to at least `min_h` px high (0 leaves the heights alone).
void polish_buttons(QWidget* root, int min_h = 30);

// Where a window of size `current` with minimum size hint `hint` goes on a screen
// whose available area is `available`: grown to the hint, kept 40 px narrower and
// 80 px lower than the area (the screen wins over the hint), centred across and
// `top_margin` px down. None without a screen.
std::optional<QRect> fit_rect(const std::optional<QRect>& available, QSize current, QSize hint,
                              int top_margin = 36);

// Sizes and places `win` by fit_rect on its own screen (else the primary one);
// does nothing when there is no screen.
void fit_and_place(QWidget* win, int top_margin = 36);

// A column in a frameless area on `parent` that scrolls up and down only: on a
// short screen the column keeps the height its content needs and scrolls, so a
// page asks no more height of the window than a few lines. The area is never
// narrower than the column's own least width (plus its scroll bar), nor than
// `min_width`. `build` makes the column on the host it is handed (the area's
// viewport), so the column is styled once there. The column paints no
// background of its own (the page shows through).
QScrollArea* scroll_column(const std::function<QWidget*(QWidget* host)>& build, int min_width, QWidget* parent);

// The condensed family to paint with and its stretch.
struct CondFamily {
  QString family;
  int stretch = QFont::Unstretched;
  bool operator==(const CondFamily&) const = default;
};

// The first of COND_FAMILIES among `installed`, else "Segoe UI"; "Bahnschrift"
// and "Segoe UI" are made semi-condensed, the others are condensed already.
CondFamily cond_family(const QStringList& installed);

// The condensed display font at `px` pixels and `weight`, from the families
// installed now (asked anew on every call).
QFont cond_font(int px, QFont::Weight weight = QFont::DemiBold);

// The style of a status or verdict box: `colour` text on black in a thin rule.
QString verdict_style(const QString& colour);

// A thin line in `colour`: `thickness` px wide when `vertical`, else high.
QFrame* divider(const QString& colour, bool vertical = false, int thickness = 1, QWidget* parent = nullptr);

}  // namespace pivotta
