// The style texts and the arrow images: what the sheets hold, that Qt reads them
// without complaint, what the sheet paints on the plain parts, the arrow
// rules, and the arrow pictures held in memory.
#include "app/ui/widgets/style.h"

#include <functional>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResource>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/arrow_images.h"
#include "app/core/paths.h"
#include "tests/app/ui/grab_util.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

QString text_of(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The rules of a sheet: one per line in these texts.
QStringList rules(const QString& sheet) {
  QStringList out;
  for (const QString& line : sheet.split('\n')) {
    if (!line.trimmed().isEmpty()) out << line;
  }
  return out;
}

// The file behind url("...") in a rule, unescaped.
QString url_path(const QString& rule) {
  const QRegularExpression url(R"re(url\("((?:[^"\\]|\\.)*)"\))re");
  const QRegularExpressionMatch m = url.match(rule);
  if (!m.hasMatch()) return {};
  QString path = m.captured(1);
  path.replace(QRegularExpression(R"re(\\(.))re"), "\\1");
  return path;
}

TEST(StyleTexts, TheCondensedFamiliesAreQuotedInOrderThenTheGenericFamily) {
  QStringList quoted;
  for (const std::string_view family : COND_FAMILIES) quoted << "\"" + text_of(family) + "\"";
  EXPECT_EQ(text_of(COND_QSS), quoted.join(", ") + ", sans-serif");
  EXPECT_EQ(text_of(COND_FAMILIES.front()), "Bahnschrift SemiCondensed");
  EXPECT_EQ(text_of(COND_FAMILIES.back()), "DejaVu Sans Condensed");
}

TEST(StyleTexts, TheSheetsHoldColourValuesOnlyAndEndWithALineFeed) {
  for (const QString* sheet : {&stylesheet(), &tool_qss()}) {
    EXPECT_TRUE(sheet->endsWith("\n"));
    EXPECT_FALSE(sheet->startsWith("\n"));
    EXPECT_FALSE(sheet->contains("C_")) << sheet->left(80).toStdString();
    EXPECT_FALSE(sheet->contains("COND_QSS"));
    // Every colour in a declaration is a number sign and six hexadecimal digits.
    const QRegularExpression odd_colour("#(?![0-9A-Fa-f]{6}\\b)");
    for (const QString& rule : rules(*sheet)) {
      EXPECT_FALSE(odd_colour.match(rule.section('{', 1)).hasMatch()) << rule.toStdString();
    }
  }
}

TEST(StyleTexts, RulesCarryTheirValuesInTableOrder) {
  const QStringList main = rules(stylesheet());
  EXPECT_EQ(
      main.front(),
      "QMainWindow, QWidget { background-color: #181B1C; color: #FFFFFF; font-family: \"Segoe UI\", Arial, "
      "sans-serif; font-size: 12px; }");
  EXPECT_EQ(main.back(), "QToolTip { background: #2C383C; color: #FFFFFF; border: 1px solid #0C9CA9; }");
  EXPECT_TRUE(main.contains("QLabel#title { font-family: " + text_of(COND_QSS) +
                            "; font-size: 22px; font-weight: 600; }"));
  EXPECT_TRUE(main.contains("QPushButton#primary:disabled { background: #064E54; color: #AAAAAA; }"));
  EXPECT_TRUE(main.contains("QSlider#red::groove:horizontal { background: #210909; }"));
  // Later rules of equal weight win, so the order is part of the look: the
  // pressed button comes after the hovered one, disabled after both.
  EXPECT_LT(main.indexOf("QPushButton:hover { background: #4A5457; }"),
            main.indexOf("QPushButton:pressed { background: #064E54; }"));
  EXPECT_LT(main.indexOf("QPushButton:checked { background: #0C9CA9; }"),
            main.indexOf("QPushButton:disabled { background: #2C383C; color: #5E6061; }"));

  const QStringList tool = rules(tool_qss());
  EXPECT_EQ(tool.front(), "QPushButton { border: 1px solid #7C878A; }");
  EXPECT_EQ(tool.back(), "QMenu { border: 1px solid #8A9091; padding: 3px 0px; }");
  EXPECT_TRUE(tool.contains("QPushButton#stop { border: none; }"));
  EXPECT_TRUE(
      tool.contains("QPushButton#position[stored=\"false\"] { background: #3A1A1A; color: #AAAAAA; }"));
  EXPECT_TRUE(
      tool.contains("QComboBox:disabled { background: #000000; border-color: #2C383C; color: #5E6061; }"));
}

// Qt reports a sheet it cannot read with a warning; none may come.
QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) warnings << message;
}

TEST(StyleTexts, QtReadsTheWholeApplicationSheetWithoutAComplaint) {
  warnings.clear();
  const QtMessageHandler before = qInstallMessageHandler(collect);
  QPushButton button("GO");
  button.setStyleSheet(application_style_sheet());
  button.ensurePolished();
  button.grab();
  qInstallMessageHandler(before);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// What the application sheet (test_main installs it) paints on the plain
// parts of every tab, each read off a grab at a point its rule decides: a
// rule lost from the sheet, or overridden by a later one, changes the pixel.
// (The buttons, arrows and spin boxes, whose rules come from the other pieces
// of the sheet, are read the same way in style_look_test.cpp.)
struct PaintCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
  QSize size;
  QPoint at;
  std::string_view colour;
};

TEST(StyleTexts, TheSheetPaintsThePlainPartsInTheirColours) {
  const auto group = [] {
    auto g = std::make_unique<QGroupBox>("RUN");
    return std::unique_ptr<QWidget>(std::move(g));
  };
  const auto bar = [] {
    auto b = std::make_unique<QProgressBar>();
    b->setRange(0, 100);
    b->setValue(50);
    b->setTextVisible(false);
    return std::unique_ptr<QWidget>(std::move(b));
  };
  const auto box = [](bool checked) {
    return [checked] {
      auto c = std::make_unique<QCheckBox>();
      c->setChecked(checked);
      return std::unique_ptr<QWidget>(std::move(c));
    };
  };
  const auto label = [](const char* name) {
    return [name] {
      auto l = std::make_unique<QLabel>();
      l->setObjectName(name);
      return std::unique_ptr<QWidget>(std::move(l));
    };
  };
  const std::vector<PaintCase> cases = {
      {"window", [] { return std::make_unique<QWidget>(); }, {40, 40}, {20, 20}, C_BG},
      {"group inside", group, {160, 90}, {80, 60}, C_SURFACE},
      {"group edge", group, {160, 90}, {0, 60}, C_TEAL_RULE},
      {"progress done", bar, {200, 20}, {30, 10}, C_TEAL},
      {"progress to do", bar, {200, 20}, {170, 10}, C_TEAL_TRACK},
      {"field inside", [] { return std::make_unique<QLineEdit>(); }, {160, 40}, {80, 20}, C_BLACK},
      {"field edge", [] { return std::make_unique<QLineEdit>(); }, {160, 40}, {0, 20}, C_TEAL_EDGE},
      {"box ticked", box(true), {24, 24}, {9, 12}, C_TEAL},
      {"box not ticked", box(false), {24, 24}, {9, 12}, C_BLACK},
      {"badge", label("badge"), {80, 24}, {40, 12}, C_TEAL},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> w = c.make();
    w->resize(c.size);
    w->show();
    const QImage image = testing::grab(w.get(), QString("sheet_%1").arg(QString(c.name).replace(' ', '_')));
    ASSERT_EQ(image.size(), c.size);
    EXPECT_EQ(testing::colour_at(image, c.at.x(), c.at.y()), testing::hex(qcolor(c.colour)));
  }
}

TEST(ArrowRules, EightRulesBetweenLineFeedsWithQuotedUrls) {
  const QString text = arrow_qss("#0C9CA9", "#5E6061");
  ASSERT_TRUE(text.startsWith("\n"));
  ASSERT_TRUE(text.endsWith("\n"));
  const QStringList lines = text.mid(1, text.size() - 2).split('\n');
  ASSERT_EQ(lines.size(), 8);
  const auto file = [&](const char* stem) { return QString(ARROW_ROOT) + "/" + stem + ".arrow"; };
  EXPECT_TRUE(lines[0].startsWith("QComboBox::down-arrow { image: url(\""));
  EXPECT_TRUE(lines[0].endsWith("\"); width: 10px; height: 7px; }"));
  EXPECT_EQ(url_path(lines[0]), file("down_n_0c9ca9"));
  EXPECT_EQ(url_path(lines[1]), file("down_d_5e6061"));
  EXPECT_TRUE(lines[1].startsWith("QComboBox::down-arrow:disabled { image: url("));
  EXPECT_EQ(lines[2],
            "QSpinBox::up-button, QDoubleSpinBox::up-button, QDateEdit::up-button, QTimeEdit::up-button, "
            "QDateTimeEdit::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button, "
            "QDateEdit::down-button, QTimeEdit::down-button, QDateTimeEdit::down-button "
            "{ border: none; width: 16px; }");
  EXPECT_TRUE(
      lines[3].startsWith("QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow, "
                          "QTimeEdit::up-arrow, QDateTimeEdit::up-arrow { image: url("));
  EXPECT_EQ(url_path(lines[3]), file("up_n_0c9ca9"));
  EXPECT_TRUE(lines[4].startsWith("QSpinBox::down-arrow, QDoubleSpinBox::down-arrow,"));
  EXPECT_EQ(url_path(lines[4]), file("down_n_0c9ca9"));
  EXPECT_TRUE(
      lines[5].startsWith("QSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:disabled, "
                          "QDateEdit::up-arrow:disabled, QTimeEdit::up-arrow:disabled, "
                          "QDateTimeEdit::up-arrow:disabled { image: url("));
  EXPECT_EQ(url_path(lines[5]), file("up_d_5e6061"));
  EXPECT_EQ(url_path(lines[6]), file("down_d_5e6061"));
  EXPECT_EQ(lines[7],
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: "
            "none; }");
}

TEST(ArrowRules, TheComboRulesAreTheTwoWhiteDownArrowLinesAlone) {
  const QString text = combo_arrow_qss();
  EXPECT_FALSE(text.startsWith("\n"));
  EXPECT_FALSE(text.endsWith("\n"));
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("QComboBox::down-arrow { image: url("));
  EXPECT_EQ(url_path(lines[0]), QString(ARROW_ROOT) + "/down_n_ffffff.arrow");
  EXPECT_TRUE(lines[1].startsWith("QComboBox::down-arrow:disabled { image: url("));
  EXPECT_TRUE(lines[1].endsWith("\"); }"));
  EXPECT_EQ(url_path(lines[1]), QString(ARROW_ROOT) + "/down_d_5e6061.arrow");
}

TEST(ArrowRules, TwelvePicturesAtThreeSizesWithTheTriangleOnClearCorners) {
  arrow_qss("#123456", "#ABCDEF");
  struct Size {
    const char* suffix;
    int scale;
  };
  int files = 0;
  for (const char* stem : {"down_n_123456", "up_n_123456", "down_d_abcdef", "up_d_abcdef"}) {
    for (const Size size : {Size{"", 1}, Size{"@2x", 2}, Size{"@3x", 3}}) {
      // Read back as the style sheet reads it: by its name.
      const QString path = QString(ARROW_ROOT) + "/" + stem + size.suffix + ".arrow";
      const QImage image(path);
      ASSERT_FALSE(image.isNull()) << path.toStdString();
      const bool down = QString(stem).startsWith("down");
      const char* colour = QString(stem).endsWith("123456") ? "#123456" : "#ABCDEF";
      EXPECT_EQ(image, arrow_image(down ? ARROW_DOWN : ARROW_UP, colour, size.scale)) << path.toStdString();
      ++files;
      const int s = size.scale;
      EXPECT_EQ(image.size(), QSize(10 * s, 7 * s)) << path.toStdString();
      for (const QPoint corner :
           {QPoint(0, 0), QPoint(10 * s - 1, 0), QPoint(0, 7 * s - 1), QPoint(10 * s - 1, 7 * s - 1)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << path.toStdString();
      }
      // The middle of the triangle is the colour, opaque.
      const QColor expected(QString(stem).endsWith("123456") ? "#123456" : "#ABCDEF");
      const QRgb middle = image.pixel(5 * s, (QString(stem).startsWith("down") ? 3 : 4) * s);
      EXPECT_EQ(QColor::fromRgba(middle), expected) << path.toStdString();
      // The down arrow narrows to the bottom, the up arrow to the top.
      const int tip_side = QString(stem).startsWith("down") ? 5 * s : 1 * s;
      EXPECT_EQ(qAlpha(image.pixel(1 * s, tip_side)), 0) << path.toStdString();
    }
  }
  EXPECT_EQ(files, 12);
}

TEST(ArrowRules, EqualCallsGiveEqualTextsAndEqualColoursSeparateStates) {
  const QString first = arrow_qss("#0C9CA9", "#0C9CA9");
  const QString again = arrow_qss("#0C9CA9", "#0C9CA9");
  EXPECT_EQ(first, again);
  const QStringList lines = first.trimmed().split('\n');
  EXPECT_EQ(url_path(lines[0]), QString(ARROW_ROOT) + "/down_n_0c9ca9.arrow");
  EXPECT_EQ(url_path(lines[1]), QString(ARROW_ROOT) + "/down_d_0c9ca9.arrow");
  for (const char* stem : {"down_n_0c9ca9", "up_n_0c9ca9", "down_d_0c9ca9", "up_d_0c9ca9"}) {
    EXPECT_TRUE(QFileInfo::exists(QString(ARROW_ROOT) + "/" + stem + "@3x.arrow")) << stem;
  }
}

// The pictures go into an in-memory resource folder laid out as Qt's resource
// compiler lays one out, which Qt serves by name whatever its names hash to.
TEST(ArrowPictures, AResourceFolderServesEveryFileByItsName) {
  std::vector<std::pair<QString, QByteArray>> files;
  for (int i = 0; i < 40; ++i) {
    files.emplace_back(QString("f%1@%2x.arrow").arg(i).arg(i % 3 + 1), QByteArray(i * 7 + 1, char('a' + i % 26)));
  }
  files.emplace_back(QString::fromUtf8("\xC3\xA9t\xC3\xA9.arrow"), QByteArray("unicode"));
  files.emplace_back("empty.arrow", QByteArray());
  static const std::string folder = resource_folder(files);
  ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(folder.data()), "/style_test_folder"));
  for (const auto& [name, contents] : files) {
    QFile file(":/style_test_folder/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(file.readAll(), contents) << name.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(":/style_test_folder/missing.arrow"));
  EXPECT_EQ(QDir(":/style_test_folder").entryList().size(), static_cast<qsizetype>(files.size()));
  EXPECT_TRUE(QResource::unregisterResource(reinterpret_cast<const uchar*>(folder.data()), "/style_test_folder"));
}

TEST(ArrowPictures, BytesReadBackAsThePicture) {
  const QImage picture = arrow_image(ARROW_DOWN, C_TEAL, 3);
  const QByteArray bytes = arrow_bytes(picture);
  ASSERT_EQ(bytes.size(), 8 + 30 * 21 * 4);
  EXPECT_TRUE(bytes.startsWith("PVA1"));
  EXPECT_EQ(arrow_picture(bytes), picture);
  EXPECT_TRUE(arrow_picture(bytes.chopped(1)).isNull());
  EXPECT_TRUE(arrow_picture("PVA2" + bytes.mid(4)).isNull());
  EXPECT_TRUE(arrow_picture({}).isNull());
  EXPECT_TRUE(arrow_bytes(QImage()).isEmpty());
  EXPECT_TRUE(arrow_bytes(QImage(70000, 1, QImage::Format_ARGB32)).isEmpty());
}

// Holding a picture again under its name replaces it; the others stay.
TEST(ArrowPictures, AHeldPictureIsReplacedByItsNameAndTheOthersStay) {
  const QImage teal = arrow_image(ARROW_UP, C_TEAL, 1);
  const QImage red = arrow_image(ARROW_UP, C_RED, 1);
  hold_arrow_pictures({{"style_test_a.arrow", teal}, {"style_test_b.arrow", teal}});
  hold_arrow_pictures({{"style_test_a.arrow", red}});
  EXPECT_EQ(QImage(QString(ARROW_ROOT) + "/style_test_a.arrow"), red);
  EXPECT_EQ(QImage(QString(ARROW_ROOT) + "/style_test_b.arrow"), teal);
}

}  // namespace
}  // namespace pivotta

namespace pivotta {
namespace {

// With the built-in reader known, pictures read by file name read as before:
// a PNG, and a picture under a name that is not its kind (a JPEG saved as
// ".png", as a user's file may be), which Qt finds by its contents.
TEST(ArrowPictures, FilesByNameStillReadWhateverTheirEnding) {
  use_builtin_image_readers();
  testing::TempDir tmp;
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 60));
  const struct {
    const char* name;
    const char* format;
  } files[] = {{"real.png", "PNG"}, {"jpeg_named.png", "JPG"}, {"png_named.jpg", "PNG"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = path_to_qstring(tmp / f.name);
    ASSERT_TRUE(picture.save(path, f.format));
    QImageReader reader(path);
    EXPECT_EQ(reader.size(), QSize(40, 30));
    const QImage read(path);
    ASSERT_EQ(read.size(), QSize(40, 30));
    EXPECT_LE(std::abs(qRed(read.pixel(20, 15)) - 200), 8);
  }
}

}  // namespace
}  // namespace pivotta
