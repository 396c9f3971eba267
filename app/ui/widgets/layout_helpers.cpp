/*
 * Builds the shared Qt widgets and works out where a window goes and which font to paint with. The
 * builders fix sizes and margins in code and tag widgets with object names for style sheets to
 * select by, while the header bar, divider and verdict box get their rules from strings put
 * together here. Placement and font choice are each split in two: one function asks Qt for the
 * screen or the installed families, and a pure one decides from what it is given. No state is kept
 * between calls.
 */
#include "app/ui/widgets/layout_helpers.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWidget>
#include <QWindow>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"

namespace pivotta {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString text_of(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Division that rounds down, also for a window wider than the area.
int floor_div(int a, int b) {
  // C++ division rounds towards zero, so a remainder with operands of opposite sign needs one
  // less: -5 / 2 gives -2, and this returns -3. `b` must not be 0.
  const int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A scroll area that asks for its column's least width: a plain one asks for
// next to none, and the page would squeeze the column until its fields are cut.
class ColumnScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize minimumSizeHint() const override {
    QSize hint = QScrollArea::minimumSizeHint();
    // Until setWidget has run there is no column, and the plain hint stands. The scroll bar's
    // width is counted even while the bar is hidden, so its appearing does not cut the fields.
    if (const QWidget* column = widget()) {
      const int need = column->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
      hint.setWidth(std::max(hint.width(), need));
    }
    return hint;
  }
};

}  // namespace

QScrollArea* scroll_column(const std::function<QWidget*(QWidget* host)>& build, int min_width, QWidget* parent) {
  auto* area = new ColumnScrollArea(parent);
  // Lets the column follow the viewport's width; otherwise it would keep its own size.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (min_width > 0) area->setMinimumWidth(min_width);
  QWidget* column = build(area->viewport());
  // The area takes ownership of the column here. The call also turns on the column's background
  // fill, so switching that off has to come afterwards.
  area->setWidget(column);
  // The area fills its widget's background; the page is meant to show through.
  column->setAutoFillBackground(false);
  return area;
}

QFrame* header(const QString& title, const QString& version, QWidget* parent) {
  auto* bar = new QFrame(parent);
  bar->setObjectName("hdr");
  bar->setFixedHeight(46);
  // The rule is tied to the object name, so the border and background stay off the labels inside
  // the bar, which a bare rule would reach too.
  bar->setStyleSheet("QFrame#hdr { background:" + text_of(C_SURFACE) +
                     "; border:none; border-bottom:2px solid " + text_of(C_TEAL) + "; border-radius:4px; }");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 4, 12, 4);
  auto* name = new QLabel(title, bar);
  name->setObjectName("title");
  row->addWidget(name);
  row->addStretch();
  auto* badge = new QLabel("v" + version, bar);
  badge->setObjectName("badge");
  row->addWidget(badge);
  return bar;
}

QFrame* field_row(const QString& name, QWidget* editor, const QString& unit, QWidget* parent) {
  return field_row(field_frame(parent), name, editor, unit);
}

QFrame* field_frame(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName("fieldrow");
  return frame;
}

// `editor` must not be null; adding it to the row's layout makes it a child of `frame`, which then
// owns it.
QFrame* field_row(QFrame* frame, const QString& name, QWidget* editor, const QString& unit) {
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(14, 6, 10, 6);
  auto* label = new QLabel(name.toUpper(), frame);
  label->setObjectName("fieldname");
  row->addWidget(label, 1);
  // Replaces any minimum width set earlier, so an editor that needs more than 110 px must be given
  // it after this call.
  editor->setMinimumWidth(110);
  constexpr Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
  // These types share no base class with an alignment setter, so each is tried in turn. Date and
  // time boxes count as spin boxes; a combo box matches none and is left as it is.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
    spin->setAlignment(centred);
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setAlignment(centred);
  } else if (auto* text = qobject_cast<QLabel*>(editor)) {
    text->setAlignment(centred);
  }
  row->addWidget(editor);
  auto* unit_label = new QLabel(unit, frame);
  unit_label->setObjectName("unit");
  unit_label->setFixedWidth(34);
  row->addWidget(unit_label);
  return frame;
}

QFrame* slider_row(const QString& name, QSlider* slider, QLabel* value_label, QWidget* parent) {
  auto* row = new QFrame(parent);
  row->setObjectName("fieldrow");
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(14, 2, 10, 2);
  auto* label = new QLabel(name.toUpper(), row);
  label->setObjectName("fieldname");
  // Fixed widths on both sides make the sliders of stacked rows start and end in line.
  label->setFixedWidth(150);
  lay->addWidget(label);
  lay->addWidget(slider, 1);
  value_label->setObjectName("value");
  value_label->setFixedWidth(52);
  value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lay->addWidget(value_label);
  return row;
}

void polish_buttons(QWidget* root, int min_h) {
  // Finds only the buttons that exist now; those added later need another call.
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    button->setFocusPolicy(Qt::TabFocus);
    if (min_h != 0 && button->minimumHeight() < min_h) button->setMinimumHeight(min_h);
  }
}

std::optional<QRect> fit_rect(const std::optional<QRect>& available, QSize current, QSize hint,
                              int top_margin) {
  if (!available) return std::nullopt;
  const QRect& area = *available;
  // The outer min lets the screen win. On a 1920 x 600 area, a window of 800 x 500 with hint 1000
  // x 700 becomes 1000 x 520, its left edge 460 px in; with a top margin of 36 that leaves 44 px
  // below.
  const int w = std::min(std::max(current.width(), hint.width()), area.width() - 40);
  const int h = std::min(std::max(current.height(), hint.height()), area.height() - 80);
  return QRect(area.left() + floor_div(area.width() - w, 2), area.top() + top_margin, w, h);
}

void fit_and_place(QWidget* win, int top_margin) {
  QScreen* screen = nullptr;
  // A window not yet created natively has no handle, hence the fallback to the primary screen.
  if (const QWindow* native = win->windowHandle()) screen = native->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const std::optional<QRect> available =
      screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
  const std::optional<QRect> place = fit_rect(available, win->size(), win->minimumSizeHint(), top_margin);
  if (!place) return;
  win->resize(place->size());
  win->move(place->topLeft());
}

CondFamily cond_family(const QStringList& installed) {
  // Stands when no wanted family is installed. The order of COND_FAMILIES decides, not that of
  // `installed`.
  QString family = "Segoe UI";
  for (const std::string_view wanted : COND_FAMILIES) {
    if (installed.contains(text_of(wanted))) {
      family = text_of(wanted);
      break;
    }
  }
  const bool widen = family == "Bahnschrift" || family == "Segoe UI";
  return {family, widen ? int(QFont::SemiCondensed) : int(QFont::Unstretched)};
}

QFont cond_font(int px, QFont::Weight weight) {
  const CondFamily chosen = cond_family(QFontDatabase::families());
  QFont font(chosen.family);
  // An unstretched family is left at the font's default, which accepts any stretch, instead of
  // asking for exactly the normal width.
  if (chosen.stretch != QFont::Unstretched) font.setStretch(chosen.stretch);
  font.setPixelSize(px);
  font.setWeight(weight);
  return font;
}

QString verdict_style(const QString& colour) {
  return "color:" + colour + "; background:" + text_of(C_BLACK) + "; border:1px solid " +
         text_of(C_TEAL_RULE) + "; border-radius:4px; padding:8px;";
}

QFrame* divider(const QString& colour, bool vertical, int thickness, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::NoFrame);
  // Only the thickness is fixed; the line's length is left to the layout it joins.
  if (vertical) {
    line->setFixedWidth(thickness);
  } else {
    line->setFixedHeight(thickness);
  }
  line->setStyleSheet("background:" + colour + "; border:none;");
  return line;
}

}  // namespace pivotta
