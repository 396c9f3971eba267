// The signs before a plan line's warnings and blockers are glyphs of the font
// the plan label draws with under the application's style sheet (the test
// program installs it), in the label's weight and in the lines' semibold: a sign
// the font lacks draws as an empty box.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QRawFont>
#include <QString>

#include "app/core/run_texts.h"
#include "app/ui/widgets/plan_line.h"

namespace pivotta {
namespace {

char32_t first_code_point(std::string_view sign) {
  const QString s = QString::fromUtf8(sign.data(), static_cast<qsizetype>(sign.size()));
  return s.toUcs4().at(0);
}

TEST(PlanLineGlyphs, TheWarningAndBlockerSignsAreInThePlanLabelsFont) {
  QLabel label;
  set_plan(&label, "Lens 53° x 74° as mounted.", {"a warning"}, {"a blocker"});
  label.ensurePolished();
  for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
    QFont font = label.font();
    font.setWeight(weight);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid()) << font.family().toStdString();
    for (const std::string_view sign : {WARN_SIGN, BLOCK_SIGN}) {
      const char32_t c = first_code_point(sign);
      EXPECT_TRUE(raw.supportsCharacter(c))
          << "U+" << QString::number(c, 16).toUpper().toStdString() << " is missing from "
          << raw.familyName().toStdString() << " " << weight;
    }
  }
}

}  // namespace
}  // namespace pivotta
