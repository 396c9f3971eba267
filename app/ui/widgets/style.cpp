/*
 * Builds the Qt style sheet text for the whole application and paints the small arrow pictures
 * that the sheet refers to. Two rule texts written with palette names go through expand(), which
 * puts the colour values in, and the results are kept for the life of the program. The arrow rules
 * are put together at run time instead, because their urls name pictures that arrow_urls() paints
 * and hands over to be held in memory. application_style_sheet() joins the four parts, and their
 * order matters: between rules of equal weight Qt lets the later one win.
 */
#include "app/ui/widgets/style.h"

#include <cctype>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "app/core/palette.h"
#include "app/ui/widgets/arrow_images.h"

namespace pivotta {
namespace {

// The sheets are written as their rules read, with palette names and COND_QSS
// standing for their values; expand() puts the values in.
constexpr std::pair<std::string_view, std::string_view> PALETTE[] = {
    {"C_BG", C_BG},
    {"C_SURFACE", C_SURFACE},
    {"C_ELEVATED", C_ELEVATED},
    {"C_HOVER", C_HOVER},
    {"C_BLACK", C_BLACK},
    {"C_TEAL", C_TEAL},
    {"C_TEAL_LT", C_TEAL_LT},
    {"C_TEAL_DEEP", C_TEAL_DEEP},
    {"C_TEAL_RING", C_TEAL_RING},
    {"C_TEAL_EDGE", C_TEAL_EDGE},
    {"C_TEAL_RULE", C_TEAL_RULE},
    {"C_TEAL_TRACK", C_TEAL_TRACK},
    {"C_MENU_EDGE", C_MENU_EDGE},
    {"C_COMBO", C_COMBO},
    {"C_COMBO_EDGE", C_COMBO_EDGE},
    {"C_RED_BLOCK", C_RED_BLOCK},
    {"C_RED_BLOCK_HI", C_RED_BLOCK_HI},
    {"C_RED", C_RED},
    {"C_RED_TRACK", C_RED_TRACK},
    {"C_GREEN", C_GREEN},
    {"C_WARN", C_WARN},
    {"C_TEXT", C_TEXT},
    {"C_TEXT_DIM", C_TEXT_DIM},
    {"C_TEXT_MUTED", C_TEXT_MUTED},
    {"C_ARROW", C_ARROW},
    {"C_ARROW_DIM", C_ARROW_DIM},
    {"C_BTN_EDGE", C_BTN_EDGE},
    {"C_BTN_EDGE_OFF", C_BTN_EDGE_OFF},
    {"COND_QSS", COND_QSS},
};

// The underscore counts as part of a word, so C_TEAL_LT is read as one name and not as C_TEAL with
// a tail. The cast is needed because std::isalnum is undefined for a negative char.
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Replaces every whole word that names a palette colour or COND_QSS by its value.
// A word that looks like a colour name but is none is a slip in the sheet below.
QString expand(std::string_view sheet) {
  // One pass from left to right: characters outside words are copied as they are, and words are
  // looked up or copied whole. In "color: C_TEAL;" the word "color" is copied, then ": ", then
  // C_TEAL is replaced by its value, then ";" is copied. Values go straight to the output and are
  // not scanned again, so a value may itself hold text that looks like a name.
  std::string out;
  out.reserve(sheet.size() * 2);
  std::size_t i = 0;
  while (i < sheet.size()) {
    // A hyphen ends a word, so "background-color" passes through as two words with the hyphen
    // copied between them.
    if (!is_word_char(sheet[i])) {
      out += sheet[i++];
      continue;
    }
    // The character at i is already known to belong to a word, so the inner loop moves at least
    // one place and the outer loop cannot stall.
    std::size_t end = i;
    while (end < sheet.size() && is_word_char(sheet[end])) ++end;
    const std::string_view word = sheet.substr(i, end - i);
    // Only these words are looked up. A hex colour written directly in a sheet, such as #3A1A1A,
    // reaches the output unchanged, since its word "3A1A1A" does not start with "C_".
    if (word.starts_with("C_") || word == "COND_QSS") {
      bool found = false;
      // The whole word must be equal, so the order of the table does not matter and C_RED cannot
      // be taken for the start of C_RED_BLOCK.
      for (const auto& [name, value] : PALETTE) {
        if (name == word) {
          out += value;
          found = true;
          break;
        }
      }
      // A new palette colour must be added to PALETTE before a sheet can use it. Otherwise the
      // first call of stylesheet() or tool_qss() throws here, instead of Qt being given a rule it
      // cannot read.
      if (!found) throw std::logic_error("style sheet names an unknown colour: " + std::string(word));
    } else {
      out += word;
    }
    i = end;
  }
  return QString::fromStdString(out);
}

// The base rules. "#name" selectors match a widget's objectName, so renaming a widget in code
// takes its look away without any error. Some sizes depend on each other: the slider handle is
// 26px plus two 3px borders, 32px in all, which equals the 14px groove widened by the -9px margin
// above and below; its 16px radius is half of that, and the 34px minimum height leaves room for
// it. The combo box's 30px right padding keeps its text clear of the 24px drop-down.
constexpr std::string_view STYLESHEET_RULES =
    R"(QMainWindow, QWidget { background-color: C_BG; color: C_TEXT; font-family: "Segoe UI", Arial, sans-serif; font-size: 12px; }
QLabel { background: transparent; }
QLabel#section { color: C_TEAL; font-family: COND_QSS; font-size: 15px; font-weight: 600; }
QLabel#fieldname { font-family: COND_QSS; font-size: 15px; font-weight: 600; }
QLabel#hint { color: C_TEXT_DIM; }
QLabel#title { font-family: COND_QSS; font-size: 22px; font-weight: 600; }
QLabel#badge { background: C_TEAL; color: C_TEXT; padding: 2px 10px; border-radius: 3px; font-family: COND_QSS; font-size: 14px; font-weight: 600; }
QLabel#strip { font-family: COND_QSS; font-size: 15px; font-weight: 600; }
QLabel#stripteal { color: C_TEAL; font-family: COND_QSS; font-size: 15px; font-weight: 600; }
QLabel#unit { font-family: COND_QSS; font-size: 15px; }
QFrame#fieldrow { background: C_BLACK; border-radius: 4px; }
QGroupBox { background: C_SURFACE; border: 1px solid C_TEAL_RULE; border-radius: 4px; margin-top: 20px; padding: 10px 8px 8px 8px; font-family: COND_QSS; font-size: 14px; font-weight: 600; }
QGroupBox::title { subcontrol-origin: margin; left: 4px; padding: 0 2px; color: C_TEAL; }
QGroupBox:disabled { border-color: C_SURFACE; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit { background: C_BLACK; color: C_TEXT; border: 1px solid C_TEAL_EDGE; border-radius: 3px; padding: 4px 6px; min-height: 30px; selection-background-color: C_TEAL; }
QSpinBox, QDoubleSpinBox { color: C_TEAL; font-family: COND_QSS; font-size: 16px; font-weight: 600; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus, QTimeEdit:focus { border-color: C_TEAL; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled { color: C_TEXT_MUTED; border-color: C_SURFACE; }
QComboBox { background: C_COMBO; border: 1px solid C_COMBO_EDGE; padding: 4px 30px 4px 8px; }
QComboBox:hover, QComboBox:focus, QComboBox:on { border-color: C_TEAL; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; border: none; border-left: 1px solid C_TEAL_RULE; background: C_TEAL_DEEP; border-top-right-radius: 3px; border-bottom-right-radius: 3px; }
QComboBox::drop-down:hover { background: C_TEAL; }
QComboBox:disabled { background: C_BLACK; border-color: C_SURFACE; }
QComboBox::drop-down:disabled { background: C_SURFACE; border-left-color: C_SURFACE; }
QComboBox QAbstractItemView { background: C_SURFACE; color: C_TEXT; border: 1px solid C_TEAL_RULE; selection-background-color: C_TEAL; selection-color: C_TEXT; }
QPushButton { background: C_ELEVATED; color: C_TEXT; border: none; border-radius: 3px; padding: 6px 16px; min-width: 60px; font-family: COND_QSS; font-size: 14px; font-weight: 600; outline: none; }
QPushButton:hover { background: C_HOVER; }
QPushButton:pressed { background: C_TEAL_DEEP; }
QPushButton:checked { background: C_TEAL; }
QPushButton:disabled { background: C_SURFACE; color: C_TEXT_MUTED; }
QPushButton#primary { background: C_TEAL; font-size: 16px; }
QPushButton#primary:hover { background: C_TEAL_LT; }
QPushButton#primary:pressed { background: C_TEAL_DEEP; }
QPushButton#primary:disabled { background: C_TEAL_DEEP; color: C_TEXT_DIM; }
QPushButton#stop { background: C_RED; font-size: 20px; border-radius: 4px; }
QPushButton#stop:hover { background: #D35554; }
QPushButton#stop:pressed { background: #8E2E2D; }
QPushButton#position { background: C_RED_BLOCK; font-size: 24px; border-radius: 0; padding: 4px; }
QPushButton#position:hover { background: C_RED_BLOCK_HI; }
QPushButton#position:checked { background: C_RED; }
QPushButton#position:disabled { background: #3A1A1A; color: C_TEXT_MUTED; }
QPushButton#mode { background: C_SURFACE; color: C_TEAL; border-radius: 0; font-size: 16px; padding: 10px 6px; }
QPushButton#mode:hover { color: C_TEAL_LT; background: C_ELEVATED; }
QPushButton#mode:checked { background: C_TEAL; color: C_TEXT; }
QTabWidget::pane { border: none; border-top: 1px solid C_TEAL_RULE; }
QTabBar::tab { background: C_ELEVATED; color: C_TEXT_DIM; border: none; border-bottom: 3px solid C_ELEVATED; padding: 8px 22px; margin-right: 3px; font-family: COND_QSS; font-size: 15px; font-weight: 600; }
QTabBar::tab:hover { color: C_TEXT; }
QTabBar::tab:selected { color: C_TEXT; border-bottom: 3px solid C_TEAL; }
QSlider { min-height: 34px; background: transparent; }
QSlider::groove:horizontal { height: 14px; background: C_TEAL_TRACK; border-radius: 7px; }
QSlider::sub-page:horizontal { background: C_TEAL_DEEP; border-radius: 7px; }
QSlider::handle:horizontal { background: C_TEAL_LT; border: 3px solid C_TEAL_RING; width: 26px; height: 26px; margin: -9px 0; border-radius: 16px; }
QSlider#red::groove:horizontal { background: C_RED_TRACK; }
QSlider#red::sub-page:horizontal { background: #4A1515; }
QSlider#red::handle:horizontal { background: C_RED; border-color: #8E2E2D; }
QCheckBox, QRadioButton { spacing: 7px; background: transparent; }
QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid C_TEAL_EDGE; border-radius: 2px; background: C_BLACK; }
QCheckBox::indicator:hover { border-color: C_TEAL; }
QCheckBox::indicator:checked { background: C_TEAL; border-color: C_TEAL; }
QCheckBox::indicator:disabled { border-color: C_SURFACE; }
QRadioButton::indicator { width: 13px; height: 13px; border: 2px solid C_TEAL_EDGE; border-radius: 8px; background: C_BLACK; }
QRadioButton::indicator:checked { background: C_TEAL; border-color: C_TEAL; }
QTextEdit, QPlainTextEdit { background: C_BLACK; color: C_TEXT_DIM; border: 1px solid C_TEAL_RULE; border-radius: 3px; font-family: Consolas, "Courier New", monospace; font-size: 11px; }
QListWidget, QTreeWidget, QTableWidget, QListView, QTreeView, QTableView { background: C_BLACK; color: C_TEXT; border: 1px solid C_TEAL_RULE; border-radius: 3px; selection-background-color: C_TEAL_DEEP; selection-color: C_TEXT; gridline-color: C_SURFACE; }
QHeaderView::section { background: C_ELEVATED; color: C_TEXT; border: none; padding: 4px 6px; font-family: COND_QSS; font-size: 13px; font-weight: 600; }
QProgressBar { background: C_TEAL_TRACK; border: none; border-radius: 3px; color: C_TEXT; text-align: center; min-height: 18px; }
QProgressBar::chunk { background: C_TEAL; border-radius: 3px; }
QMenuBar { background: C_BG; color: C_TEXT; border-bottom: 1px solid C_TEAL_RULE; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: C_TEAL; }
QMenu { background: C_SURFACE; color: C_TEXT; border: 1px solid C_MENU_EDGE; padding: 3px 0px; }
QMenu::item { padding: 4px 24px 4px 12px; }
QMenu::item:selected { background: C_TEAL; }
QMenu::separator { height: 1px; background: C_TEAL_RULE; margin: 4px 8px; }
QScrollBar:vertical { background: C_BG; width: 8px; border: none; }
QScrollBar::handle:vertical { background: C_ELEVATED; border-radius: 4px; min-height: 20px; }
QScrollBar::handle:vertical:hover { background: C_TEAL; }
QScrollBar:horizontal { background: C_BG; height: 8px; border: none; }
QScrollBar::handle:horizontal { background: C_ELEVATED; border-radius: 4px; min-width: 20px; }
QScrollBar::handle:horizontal:hover { background: C_TEAL; }
QSplitter::handle { background: C_TEAL_RULE; }
QToolTip { background: C_SURFACE; color: C_TEXT; border: 1px solid C_TEAL; }
)";

// Rules added after the base sheet, so they win ties with it. For example,
// #position[stored="false"] weighs as much as the base #position:hover and comes later, so it
// needs a hover rule of its own. The selectors in square brackets read dynamic properties (stored,
// armed, checked) that are compared as text. Qt does not restyle a widget when such a property
// changes, so the code that sets one must have the widget polished again.
constexpr std::string_view TOOL_QSS_RULES = R"(QPushButton { border: 1px solid C_BTN_EDGE; }
QPushButton:hover, QPushButton:pressed { border-color: C_TEAL; }
QPushButton:checked { border-color: C_TEAL_LT; }
QPushButton:disabled { border-color: C_BTN_EDGE_OFF; }
QPushButton#stop { border: none; }
QLabel#readout { color: C_TEAL; font-family: COND_QSS; font-size: 20px; font-weight: 600; }
QLabel#value { color: C_TEAL; font-family: COND_QSS; font-size: 15px; font-weight: 600; }
QLabel#big { color: C_TEXT; font-family: COND_QSS; font-size: 30px; font-weight: 600; }
QLabel#bigteal { color: C_TEAL; font-family: COND_QSS; font-size: 30px; font-weight: 600; }
QLabel#cardtitle { font-family: COND_QSS; font-size: 18px; font-weight: 600; }
QLabel#chip { font-family: COND_QSS; font-size: 13px; font-weight: 600; padding: 2px 8px; border-radius: 3px; background: C_SURFACE; }
QPushButton#position[stored="false"] { background: #3A1A1A; color: C_TEXT_DIM; }
QPushButton#position[stored="false"]:hover { background: C_RED_BLOCK; }
QPushButton#set { background: transparent; color: #E06B6A; border: 2px solid C_RED; padding: 4px 12px; }
QPushButton#set:hover { background: #3A1A1A; }
QPushButton#set:checked { background: C_RED; color: C_TEXT; border: 2px solid C_TEXT; }
QPushButton#set:disabled { color: C_TEXT_MUTED; border-color: C_SURFACE; }
QPushButton#position[armed="true"] { border: 2px dashed C_TEXT; }
QComboBox { background: C_COMBO; border: 1px solid C_COMBO_EDGE; border-radius: 3px; padding: 4px 30px 4px 8px; }
QComboBox:hover { border-color: C_TEAL; }
QComboBox:focus, QComboBox:on { border-color: C_TEAL; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; border: none; border-left: 1px solid C_TEAL_RULE; background: C_TEAL_DEEP; border-top-right-radius: 3px; border-bottom-right-radius: 3px; }
QComboBox::drop-down:hover { background: C_TEAL; }
QComboBox:disabled { background: C_BLACK; border-color: C_SURFACE; color: C_TEXT_MUTED; }
QComboBox::drop-down:disabled { background: C_SURFACE; border-left-color: C_SURFACE; }
QPushButton#small { font-size: 12px; padding: 3px 10px; min-width: 40px; }
QMessageBox QPushButton:default, QDialog QPushButton:default { border: 2px solid C_TEAL; }
QFrame#strip { background: C_BLACK; border-radius: 4px; }
QFrame#unitcard { background: C_BLACK; border: 2px solid C_SURFACE; border-radius: 6px; }
QFrame#unitcard[checked="true"] { border-color: C_TEAL; }
QFrame#unitcard:disabled { border-color: C_BG; }
QLabel#canvas { background: #0D0D0D; border: 1px solid C_TEAL_RULE; color: C_TEXT_DIM; }
QMenu { border: 1px solid C_MENU_EDGE; padding: 3px 0px; }
)";

// The spin-like boxes whose buttons and arrows the arrow rules draw.
constexpr std::string_view SPIN_LIKE = "QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit";

// "QSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:disabled, ..." for
// S("up-arrow", ":disabled").
QString spin_selectors(const QString& sub_control, const QString& pseudo = {}) {
  // In a style sheet a comma separates complete selectors, so the sub-control and the state have
  // to be repeated after each type name. Splitting at the commas leaves a blank before each name
  // but the first, which trimmed() removes.
  QStringList out;
  for (const QString& name : QString::fromUtf8(SPIN_LIKE.data(), SPIN_LIKE.size()).split(',')) {
    out << name.trimmed() + "::" + sub_control + pseudo;
  }
  return out.join(", ");
}

// A style-sheet url: quoted, so a folder whose name holds a blank or a bracket
// still names its file; backslashes and quotes escaped inside the quotes.
QString qss_url(const QString& path) {
  // Native separators become slashes first, so on Windows no backslash is left to escape;
  // elsewhere a backslash can be part of a file name and stays.
  QString quoted = QDir::fromNativeSeparators(path);
  // Backslashes must be doubled before quotes are escaped. In the other order the backslash just
  // put before a quote would be doubled too, and the quote would end the url early.
  quoted.replace('\\', "\\\\").replace('"', "\\\"");
  return "url(\"" + quoted + "\")";
}

}  // namespace

// The view need not end in a null character, so its length is passed along. Text that Qt cannot
// read as a colour gives an invalid QColor, not an exception.
QColor qcolor(std::string_view hex) {
  return QColor(QLatin1StringView(hex.data(), static_cast<qsizetype>(hex.size())));
}

// The text is expanded on the first call and shared afterwards, so the reference stays valid until
// the program ends. If expand() throws, the static stays unset and the next call tries again.
const QString& stylesheet() {
  static const QString sheet = expand(STYLESHEET_RULES);
  return sheet;
}

// Kept in the same way as stylesheet(), but expanded separately, so either sheet can be asked for
// first.
const QString& tool_qss() {
  static const QString sheet = expand(TOOL_QSS_RULES);
  return sheet;
}

// The points are given on a 10 by 7 grid whatever the scale. At scale 3 the picture is 30 by 21
// pixels and a point at x = 5 lands at x = 15. `scale` must be at least 1, because a picture
// without size cannot be painted on.
QImage arrow_image(const ArrowPoints& pts, std::string_view colour, int scale) {
  QImage image(10 * scale, 7 * scale, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds whatever was in its memory, so the background must be cleared before an
  // antialiased shape is blended onto it.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the picture is converted and returned.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen the shape is its fill alone; an outline would make the arrow larger than its
    // points.
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolor(colour));
    // Scaling the painter instead of a finished picture keeps the edges sharp at 2x and 3x,
    // because the polygon is drawn anew at each size.
    painter.scale(scale, scale);
    painter.drawPolygon(pts.data(), static_cast<int>(pts.size()));
  }
  // Eight bits a channel without premultiplying, as a PNG file keeps it: the
  // arrows look as they did when they were drawn from such files.
  return image.convertToFormat(QImage::Format_ARGB32);
}

namespace {

// `pts` is a reference, so the points must outlive the shape. `word` becomes the first part of the
// picture's name and of its key in the url table.
struct ArrowShape {
  const char* word;
  const ArrowPoints& pts;
};

// Paints each of `shapes` in `colour` (state "n") and `disabled` (state "d") at
// 1x, 2x and 3x, holds them in memory, and gives each 1x picture's url by
// "<shape>_<state>" ("down_n" ...). The "@2x" and "@3x" pictures beside it are
// found by Qt's naming rule for high-density screens.
QHash<QString, QString> arrow_urls(std::string_view colour, std::string_view disabled,
                                   std::initializer_list<ArrowShape> shapes) {
  const QString suffix = QString(".") + ARROW_SUFFIX;
  // The state letters end up in the keys that arrow_qss() and combo_arrow_qss() look up, so they
  // must be changed together.
  const std::pair<const char*, std::string_view> states[] = {{"n", colour}, {"d", disabled}};
  const std::pair<int, const char*> scales[] = {{1, ""}, {2, "@2x"}, {3, "@3x"}};
  std::vector<std::pair<QString, QImage>> pictures;
  QHash<QString, QString> url;  // "down_n" ... to the 1x picture's url
  for (const auto& [state, state_colour] : states) {
    // name() gives "#rrggbb" and mid(1) drops the "#". The colour is part of the file name because
    // arrow_qss() and combo_arrow_qss() both make a "down_n" picture, and those of different
    // colours must not share a name. For the colour #ffffff the stem is "down_n_ffffff", and its
    // 2x picture adds "@2x" before the suffix.
    const QString hex = qcolor(state_colour).name().mid(1);
    for (const ArrowShape& shape : shapes) {
      const QString key = QString::fromLatin1(shape.word) + "_" + state;
      const QString stem = key + "_" + hex;
      for (const auto& [scale, density] : scales) {
        // Two shapes give 12 pictures: two states, two shapes and three scales.
        pictures.emplace_back(stem + density + suffix, arrow_image(shape.pts, state_colour, scale));
      }
      // Only the 1x name goes into the sheet. The denser pictures must keep the same stem, or Qt
      // would not find them.
      url.insert(key, qss_url(QString::fromLatin1(ARROW_ROOT) + "/" + stem + suffix));
    }
  }
  // The pictures are handed over before the urls are returned, so no sheet can name a picture that
  // has not been passed on yet.
  hold_arrow_pictures(pictures);
  return url;
}

// The end of an arrow rule: it follows the url directly and closes the braces the caller opened.
// The ":disabled" rules do without it, because the plain rule also matches a disabled arrow and
// its size still applies; they change only the picture.
const QString ARROW_SIZE = QStringLiteral("; width: 10px; height: 7px; }\n");

}  // namespace

// The text starts with a newline so that it can be appended to another sheet. The keys used here
// must be spelt as arrow_urls() builds them, since QHash's operator[] answers an unknown key with
// an empty string and the rule would then have no picture.
QString arrow_qss(std::string_view colour, std::string_view disabled) {
  QHash<QString, QString> url = arrow_urls(colour, disabled, {{"down", ARROW_DOWN}, {"up", ARROW_UP}});
  const QString size = ARROW_SIZE;
  QString out = "\n";
  out += "QComboBox::down-arrow { image: " + url["down_n"] + size;
  out += "QComboBox::down-arrow:disabled { image: " + url["down_d"] + "; }\n";
  // Both button lists share one rule, which removes the frame and gives the buttons a fixed width
  // of 16px, enough for the 10px arrow.
  out += spin_selectors("up-button") + ", " + spin_selectors("down-button") +
         " { border: none; width: 16px; }\n";
  out += spin_selectors("up-arrow") + " { image: " + url["up_n"] + size;
  out += spin_selectors("down-arrow") + " { image: " + url["down_n"] + size;
  out += spin_selectors("up-arrow", ":disabled") + " { image: " + url["up_d"] + "; }\n";
  out += spin_selectors("down-arrow", ":disabled") + " { image: " + url["down_d"] + "; }\n";
  // Gives the scroll bars' end buttons no size, so that only the handle and its track remain.
  out +=
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; "
      "}\n";
  return out;
}

// Uses the same selectors as the combo box rules in arrow_qss(), so it must come after them for
// its colours to win. The spin boxes keep the arrows from arrow_qss().
QString combo_arrow_qss() {
  // Only the down arrows: the combo box draws no other.
  QHash<QString, QString> url = arrow_urls(C_TEXT, C_TEXT_MUTED, {{"down", ARROW_DOWN}});
  return "QComboBox::down-arrow { image: " + url["down_n"] + ARROW_SIZE.chopped(1) + "\n" +
         "QComboBox::down-arrow:disabled { image: " + url["down_d"] + "; }";
}

// The two rule texts are kept after their first use, but the arrow parts are not: each call paints
// and hands over 18 pictures again, 12 for arrow_qss() and 6 for combo_arrow_qss(). The result is
// therefore better kept than asked for repeatedly.
QString application_style_sheet() {
  use_builtin_image_readers();
  return stylesheet() + tool_qss() + arrow_qss(C_ARROW, C_ARROW_DIM) + combo_arrow_qss();
}

}  // namespace pivotta
