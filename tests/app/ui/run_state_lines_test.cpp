// The run tabs' state lines show what they are given as it stands: a fault or
// a pause that names a user's folder with "<b>" or "<br>" in its name is read
// as text, never as markup (which would drop the tag from the folder's name and
// embolden or break the rest of the line). What a reader of the line is given
// is the label's accessible name, which Qt takes from the text as the label
// shows it. Through the window: each tab's line as its run's ending, its pause
// or its export's failure puts it there.
#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "tests/app/ui/shell_fixture.h"

namespace pivotta::testing {
namespace {

using RunStateLines = ShellTest;

// The words `label` shows, as a screen reader is given them.
QString shown(QLabel* label) {
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label);
  return reader != nullptr ? reader->text(QAccessible::Name) : QString();
}

// The teal state line of `page` that holds `text` (null, and a failure, unless exactly one does).
QLabel* line_holding(QWidget* page, const QString& text) {
  QLabel* found = nullptr;
  int count = 0;
  for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("stripteal"))) {
    if (label->text() == text) {
      found = label;
      ++count;
    }
  }
  EXPECT_EQ(count, 1) << text.toStdString();
  return count == 1 ? found : nullptr;
}

TEST_F(RunStateLines, AFolderNameWithMarkupInItIsShownAsItStands) {
  auto w = make();
  BridgeSignals& hub = MainWindowProbe::hub(*w);
  struct Case {
    const char* tab;
    std::function<void(const std::string&)> say;  // what puts `text` on the tab's line
    std::string prefix;                            // what the tab writes before it
  };
  const std::vector<Case> cases = {
      {"TURNTABLE", [&hub](const std::string& text) { hub.run_pause(text); }, ""},
      {"MOTION", [&hub](const std::string& text) { hub.motion_done(text); }, "Ended: "},
      {"PANORAMA", [&hub](const std::string& text) { hub.pano_done(text); }, "Ended: "},
      {"FOCUS STACK", [&hub](const std::string& text) { hub.stack_done(text); }, "Ended: "},
      {"PHOTOGRAMMETRY", [&hub](const std::string& text) { hub.export_done(text, Json::array()); }, ""},
  };
  for (const std::string folder : {"/home/ann/<b>Trip</b>/session_001", "/mnt/photos/a<br>b"}) {
    const std::string text = "Could not write into " + folder + ": Permission denied";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.tab) + " " + folder);
      QWidget* page = MainWindowProbe::tab(*w, QString::fromLatin1(c.tab));
      ASSERT_NE(page, nullptr);
      c.say(text);
      QCoreApplication::processEvents();
      const QString want = QString::fromStdString(c.prefix + text);
      QLabel* line = line_holding(page, want);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(shown(line), want);
    }
  }
  w->close();
}

}  // namespace
}  // namespace pivotta::testing
