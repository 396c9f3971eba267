#include "app/ui/widgets/message_box.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/qtext.h"

namespace pivotta {

void set_up_box(QMessageBox& box, const std::string& title, const std::string& text, QMessageBox::Icon icon) {
  box.setWindowTitle(q(title));
  box.setIcon(icon);
  box.setTextFormat(Qt::PlainText);
  box.setText(q(text));
}

void set_up_notice(QMessageBox& box, const std::string& title, const std::string& text, QMessageBox::Icon icon) {
  set_up_box(box, title, text, icon);
  polish_buttons(&box);
}

bool notice_fits_screen(QWidget* parent, const std::string& title, const std::string& text) {
  QMessageBox box(parent);
  set_up_notice(box, title, text, QMessageBox::Information);
  // A message box sets its width and wraps its text only as it is shown; shown
  // off the screen, it takes the size it would have there.
  box.setWindowModality(Qt::NonModal);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.show();
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  const int height = box.height();
  box.hide();
  if (screen == nullptr) return true;
  return height + BOX_FRAME_ALLOWANCE <= screen->availableGeometry().height();
}

}  // namespace pivotta
