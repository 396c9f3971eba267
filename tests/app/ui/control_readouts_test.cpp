// The CONTROL tab's position readouts in the real window, a pan head and a tilt
// head linked one by one with the tilt limits taught: a value label is never
// narrower than the widest value it has shown, so its centred text never loses
// its ends (the sign first) in a narrow window.
#include "tests/app/ui/scripted_units_window.h"

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QWidgetItem>

#include "app/ui/control/control_panel.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta::testing {
namespace {

class ControlReadoutsTest : public ScriptedUnitsWindow {
 protected:
  // The tilt head reads `degrees` (its one device axis serves TILT).
  void tilt_reads(double degrees) {
    by_mac.at(ASK_T)->emit_status(Json{{"pos", {{"pan", degrees}}}});
    deliver();
  }
  static void lay_out(MainWindow& w) {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      if (w.layout() != nullptr) w.layout()->activate();
    }
  }
  // The width `text` takes in the label's font, with the label's own margins.
  static int text_width(const QLabel& label, const QString& text) {
    const QMargins m = label.contentsMargins();
    return label.fontMetrics().horizontalAdvance(text) + m.left() + m.right();
  }
  // The least width a layout gives the label.
  static int least_width(QLabel& label) { return QWidgetItem(&label).minimumSize().width(); }
};

TEST_F(ControlReadoutsTest, TheTiltReadoutKeepsRoomForItsWholeValueAtEverySize) {
  const auto w = open_pano();
  w->show();
  auto* page = qobject_cast<QScrollArea*>(MainWindowProbe::show_tab(*w, "CONTROL"));
  ASSERT_NE(page, nullptr);
  QLabel* tilt = w->control_panel()->readout("TILT");
  tilt_reads(-27.25);
  const QString value = QStringLiteral("-27.25   PITCH -27.2");
  ASSERT_EQ(tilt->text(), value);
  struct Size {
    const char* name;
    QSize size;
  };
  for (const Size& s : std::vector<Size>{{"smallest", w->minimumSize()}, {"1100x720", {1100, 720}},
                                         {"1366x768", {1366, 768}}}) {
    SCOPED_TRACE(s.name);
    w->resize(s.size);
    lay_out(*w);
    // The window, and the page whole as scrolling shows it (the smallest window shows little of it).
    (void)grab(w.get(), QStringLiteral("control_window_%1").arg(QString::fromLatin1(s.name)));
    (void)grab(page->widget(), QStringLiteral("control_page_%1").arg(QString::fromLatin1(s.name)));
    EXPECT_GE(least_width(*tilt), text_width(*tilt, value));
    EXPECT_GE(tilt->contentsRect().width(), tilt->fontMetrics().horizontalAdvance(value))
        << "the label is " << tilt->width() << " px wide";
  }
  // A shorter value keeps the room the longer one took: the row does not jump as the head moves.
  const int held = least_width(*tilt);
  tilt_reads(5.0);
  ASSERT_EQ(tilt->text(), "5.00   PITCH +5.0");
  lay_out(*w);
  EXPECT_EQ(least_width(*tilt), held);
}

}  // namespace
}  // namespace pivotta::testing
