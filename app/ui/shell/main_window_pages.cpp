// The tabs as the table of tabs says: each page made by its folder's factory,
// CONTROL with the window and the others after the window's first paint, one
// per turn of the event loop, or at once when something reaches them first:
// their tab brought to the front, a test or a tab asking for the page, a
// finished capture's session, the lens of a tilt teach, a stored position.
// Until then the list of activities passes them by: a page not made yet has
// no run to stop or wait for, plans on the axes of the moment it is made, and
// writes no settings at closing, so its keys stay as they were loaded.
//
// The seams between tabs: a page offers what it implements, and a page that
// takes a seam is handed either its answerer itself (made first if it is not
// yet) or a way to reach it that makes the answerer's page when a call first
// reaches it; what a page answers unmade (the trace folder) makes nothing.
//
// The window's minimum is what every page made so far needs: the tab widget
// takes its minimum from its pages, so each page made grows the window's
// minimum to its own (it never shrinks). The window opens at least 880 high,
// above what every page needs, so its first size is that of a window whose
// pages were all made at start.
#include <algorithm>
#include <numeric>
#include <string_view>

#include <QMetaObject>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QTabWidget>

#include "app/ui/control/control_panel.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/run_list.h"
#include "app/ui/shell/tab_table.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/units/gear.h"

namespace pivotta {

MainWindow::Tab* MainWindow::tab_of(std::string_view title) {
  for (std::size_t i = 0; i < TAB_TABLE.size(); ++i) {
    if (TAB_TABLE[i].title == title && i < tab_list_.size()) return &tab_list_[i];
  }
  return nullptr;
}

QWidget* MainWindow::panel_of(std::string_view title) {
  Tab* tab = tab_of(title);
  if (tab == nullptr || page(title) == nullptr) return nullptr;
  return tab->page->panel;
}

TuningPanel* MainWindow::tuning_panel() { return qobject_cast<TuningPanel*>(panel_of("PRECISION TUNING")); }

TurntablePanel* MainWindow::turntable_panel() { return qobject_cast<TurntablePanel*>(panel_of("TURNTABLE")); }

QWidget* MainWindow::page(std::string_view title) {
  Tab* tab = tab_of(title);
  if (tab == nullptr || tabs_ == nullptr) return nullptr;
  if (tab->slot) return tab->slot->ensure();
  return tab->page ? tab->page->widget : nullptr;
}

bool MainWindow::page_made(std::string_view title) const {
  for (std::size_t i = 0; i < TAB_TABLE.size() && i < tab_list_.size(); ++i) {
    if (TAB_TABLE[i].title == title) return tab_list_[i].page.has_value();
  }
  return false;
}

void MainWindow::build_pages() {
  for (Tab& tab : tab_list_) {
    if (tab.slot) tab.slot->ensure();
  }
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  later(0.0, [this] { build_next_page(); });
  // A release check that fell due before the first paint (it loads the network
  // library), on the event loop's next turn.
  if (check_after_paint_) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!closing_) check_updates(false);
        },
        Qt::QueuedConnection);
  }
}

void MainWindow::build_next_page() {
  if (closing_) return;
  const auto next =
      std::find_if(tab_list_.begin(), tab_list_.end(), [](const Tab& tab) { return tab.slot && !tab.slot->built(); });
  if (next == tab_list_.end()) return;
  next->slot->ensure();
  later(0.0, [this] { build_next_page(); });
}

void MainWindow::make_tabs() {
  tab_services_ = std::make_unique<TabServices>(TabServices{
      .run = RunTabServices{.gear = *gear_,
                            .prefs = prefs_,
                            .log = log_fn(),
                            .asking = *asking_,
                            .bridge = bridge_,
                            .clock = services_.clock,
                            .busy = *run_list_,
                            .save_settings = save_fn(),
                            .engines = *services_.engines,
                            .workers = services_.workers.get()},
      .tilt = *tilt_,
      .scheduler = *services_.scheduler,
      .jobs = job_router_,
      .urls = *services_.urls,
      .platform = services_.platform.get(),
      .modifiers = services_.modifiers.get(),
      .blink = *blink_,
      .stop = [this] { on_stop(); },
      .show_page = [this](QWidget* page) { show_page(page); },
  });
  tab_list_.clear();
  for (const TabRow& row : TAB_TABLE) {
    Tab tab;
    tab.factory = row.factory();
    for (const TabFactory::Unmade& unmade : tab.factory.unmade) {
      tab.unmade.emplace_back(unmade.seam, unmade.make(*tab_services_));
    }
    tab_list_.push_back(std::move(tab));
  }
}

void MainWindow::build_tabs(QWidget* page_stack) {
  for (std::size_t i = 0; i < TAB_TABLE.size(); ++i) {
    Tab& tab = tab_list_[i];
    const auto make = [this, i](QWidget* host) {
      Tab& made = tab_list_[i];
      made.page = made.factory.make(*tab_services_, host);
      return made.page->widget;
    };
    QWidget* shown = nullptr;
    if (TAB_TABLE[i].made == Made::after_paint) {
      tab.slot = std::make_unique<PageSlot>(page_stack, make, [this, i](QWidget&) { page_built(i); });
      shown = tab.slot->tab();
    } else {
      shown = make(page_stack);
      if (auto* control = qobject_cast<ControlPanel*>(tab.page->panel)) control_ = control;
    }
    tabs_->addTab(shown, q(TAB_TABLE[i].title));
  }
}

void MainWindow::wire_tabs() {
  // The list of activities, in the order every fan-out walks: the pages made
  // later take their held places as they are made (page_built).
  std::vector<std::size_t> order(TAB_TABLE.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [](std::size_t a, std::size_t b) { return TAB_TABLE[a].walk < TAB_TABLE[b].walk; });
  for (const std::size_t i : order) {
    Tab& tab = tab_list_[i];
    QWidget* shown = tabs_->widget(static_cast<int>(i));
    if (tab.slot) {
      run_list_->hold(shown);
    } else if (tab.page->activity != nullptr) {
      run_list_->add(*tab.page->activity, shown);
    }
  }
  // The pages made with the window join now, in the tabs' order.
  for (std::size_t i = 0; i < TAB_TABLE.size(); ++i) {
    if (tab_list_[i].slot) continue;
    Tab& tab = tab_list_[i];
    if (tab.factory.joined) tab.factory.joined(*tab.page->panel, *tab_services_);
    hand_seams(tab);
  }
  // The lens the tilt limits are taught for: its page made first when reached.
  tilt_->set_focal_source(reach<const FocalSource>());
}

void MainWindow::page_built(std::size_t index) {
  Tab& tab = tab_list_.at(index);
  QWidget& page = *tab.page->widget;
  if (tab.factory.joined) tab.factory.joined(*tab.page->panel, *tab_services_);
  hand_seams(tab);
  if (RunPage* activity = tab.page->activity) {
    run_list_->add(*activity, tabs_->widget(static_cast<int>(index)));
    // What a page made at start heard as the window was made.
    activity->axes_changed();
    activity->busy_changed();
  }
  shrink_combos(page);
  stop_on_esc(page);
  apply_tips(page);
  setMinimumSize(1100, std::max(minimumHeight(), minimumSizeHint().height()));
}

void MainWindow::hand_seams(Tab& tab) {
  for (const TabFactory::Take& take : tab.factory.takes) {
    if (take.reached) {
      take.set(*tab.page->panel, [this, seam = take.seam] { return answerer(seam); });
    } else {
      // Its answerer's page is made now, if it is not yet.
      void* now = answerer(take.seam);
      take.set(*tab.page->panel, [now] { return now; });
    }
  }
}

void* MainWindow::answerer(std::type_index seam) {
  for (std::size_t i = 0; i < tab_list_.size(); ++i) {
    Tab& tab = tab_list_[i];
    const auto offer = std::find_if(tab.factory.offers.begin(), tab.factory.offers.end(),
                                    [&](const TabFactory::Offer& o) { return o.seam == seam; });
    if (offer == tab.factory.offers.end()) continue;
    if (!tab.page) {
      const auto unmade = std::find_if(tab.unmade.begin(), tab.unmade.end(), [&](const auto& u) { return u.first == seam; });
      if (unmade != tab.unmade.end()) return unmade->second.get();
      // A page being made answers nothing yet.
      if (page(TAB_TABLE[i].title) == nullptr) return nullptr;
    }
    return offer->answerer(*tab.page->panel);
  }
  return nullptr;
}

}  // namespace pivotta
