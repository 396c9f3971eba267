/*
 * Fixes the label's format as rich text, so Qt does not guess it, and fills it with plan_html()'s
 * markup.
 */
#include "app/ui/widgets/plan_line.h"

#include <QLabel>
#include <QString>

#include "app/core/run_texts.h"

namespace pivotta {

void set_plan(QLabel* label, std::string_view text, const std::vector<std::string>& warns,
              const std::vector<std::string>& blocks) {
  label->setTextFormat(Qt::RichText);
  label->setText(QString::fromStdString(plan_html(text, warns, blocks)));
}

}  // namespace pivotta
