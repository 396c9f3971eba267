// The widget tests need a Qt GUI application; without a display they run on the
// offscreen platform. The application's look is installed as the shell installs
// it ("Fusion" and the application style sheet), so grabs show what a user sees.
#include <QApplication>

#include <gtest/gtest.h>

#include "app/ui/widgets/style.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  app.setStyleSheet(pivotta::application_style_sheet());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
