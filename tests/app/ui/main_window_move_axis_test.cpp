// The CONTROL tab's MOVE row across role changes, in the real window on a
// scripted scan and scripted links: a pan head and a slider scanned, connected
// with CONNECT, the head's USE AS changed on its tile. When the window itself
// moves the chosen axis to another one the typed amount is cleared, so one GO
// cannot move the new axis by the old axis's amount; the user's own pick keeps
// what they typed.
#include "tests/support/app/scripted_link_factory.h"  // before Qt: its members are named like Qt's macros

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include "app/ui/widgets/no_scroll.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/worker_join.h"
#include "tests/support/app/scripted_backend.h"

namespace pivotta::testing {
namespace {

const std::string HEAD = "02:5A:11:00:0D:A1";
const std::string SLIDER = "02:5A:11:00:0D:C3";

class MoveAxisWindow : public ShellTest {
 protected:
  void SetUp() override {
    // The units on their own links, not as one rig.
    tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"link_rig\": false}");
    backend->scan_gives({sim_row(HEAD, "ZudaREZ V2", "pan"), sim_row(SLIDER, "ZuvovaZUV V3", "-")});
    Services s = services(true);
    s.backend = backend;
    s.make_link = scripted_links(clock, workers, links);
    w = std::make_unique<MainWindow>(std::move(s));
    w->show();
    QTest::mouseClick(by_text(*w, "SCAN"), Qt::LeftButton);
    settle_workers(*workers);
    ASSERT_FALSE(MainWindowProbe::tables(*w).scanning);
    scheduler->run_due();
    QCoreApplication::processEvents();
    QPushButton* connect = by_text(*w, "CONNECT");
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(connect->isEnabled());
    QTest::mouseClick(connect, Qt::LeftButton);
    // The units link one after another.
    for (const auto& [mac, info] : {std::pair{HEAD, single("pan", "HEAD", "PAN")},
                                    std::pair{SLIDER, single("slide", "SLIDE", "SLIDE")}}) {
      ASSERT_EQ(links.count(mac), 1u) << mac;
      links.at(mac)->emit_linked(info);
      QCoreApplication::processEvents();
    }
    axis = w->findChild<QComboBox*>("move_axis");
    amount = w->findChild<QDoubleSpinBox*>("move_amount");
    ASSERT_NE(axis, nullptr);
    ASSERT_NE(amount, nullptr);
  }
  void TearDown() override {
    w->close();
    w.reset();
    for (const auto& [mac, link] : links) link->end_thread();
    workers->join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1);
  }
  // The head's USE AS choice on its tile, as the user picks it.
  void use_head_as(const char* key) {
    for (UnitTile* tile : w->findChildren<UnitTile*>()) {
      if (tile->mac == HEAD && tile->use != nullptr) {
        tile->use->setCurrentIndex(tile->use->findData(QString::fromLatin1(key)));
        QCoreApplication::processEvents();
        return;
      }
    }
    ADD_FAILURE() << "no USE AS box on the head's card";
  }
  QStringList items() const {
    QStringList out;
    for (int i = 0; i < axis->count(); ++i) out << axis->itemText(i);
    return out;
  }
  void pick(const char* name) { axis->setCurrentIndex(axis->findText(QString::fromLatin1(name))); }

  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(true);
  std::map<std::string, std::shared_ptr<ScriptedLink>> links;
  std::unique_ptr<MainWindow> w;
  QComboBox* axis = nullptr;
  QDoubleSpinBox* amount = nullptr;
};

TEST_F(MoveAxisWindow, ARoleChangeThatMovesTheChosenAxisClearsTheAmount) {
  ASSERT_EQ(items(), (QStringList{"PAN", "SLIDE"}));

  // The user's own picks keep what they typed.
  pick("SLIDE");
  amount->setValue(12.5);
  pick("PAN");
  EXPECT_EQ(axis->currentText(), "PAN");
  EXPECT_EQ(amount->value(), 12.5);

  // The head becomes the turntable: PAN is gone, the window chooses TURN.
  use_head_as("turntable");
  ASSERT_EQ(items(), (QStringList{"TURN", "SLIDE"}));
  EXPECT_EQ(axis->currentText(), "TURN");
  EXPECT_EQ(amount->value(), 0.0);

  // 30 typed for TURN, then the head becomes the tilt head: nothing to tilt by.
  amount->setValue(30.0);
  use_head_as("tilt");
  ASSERT_EQ(items(), (QStringList{"TILT", "SLIDE"}));
  EXPECT_EQ(axis->currentText(), "TILT");
  EXPECT_EQ(amount->value(), 0.0);

  // A role change that leaves the chosen axis in the list keeps its amount.
  pick("SLIDE");
  amount->setValue(5.0);
  use_head_as("pan");
  ASSERT_EQ(items(), (QStringList{"PAN", "SLIDE"}));
  EXPECT_EQ(axis->currentText(), "SLIDE");
  EXPECT_EQ(amount->value(), 5.0);
}

}  // namespace
}  // namespace pivotta::testing
