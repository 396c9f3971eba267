#include "app/ui/gear/elide_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QResizeEvent>

namespace pivotta {

ElideLabel::ElideLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(40);
  set_full_text(text);
}

void ElideLabel::set_full_text(const QString& text) {
  full_ = text;
  setToolTip(full_);
  elide();
}

void ElideLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElideLabel::elide() {
  // A font the style sheet sets must be in force before the text is measured.
  ensurePolished();
  const QFontMetrics metrics(font());
  const int budget = std::max(20, width() - 2);
  setText(metrics.elidedText(full_, Qt::ElideRight, budget));
}

}  // namespace pivotta
