// How the window builds a tab. Each tab folder offers one factory (in its
// `<tab>_tab.cpp`): it makes the tab's page from the services every tab is
// built on (TabServices) and says, before the page is made, which seams
// between tabs the page offers, which it takes, what it adds to the File menu
// and whether its jobs come through the window's job routing. The window's
// table of tabs names each factory once; the window makes the pages, hands
// out the seams, and puts every page in the list of activities.
//
// A seam is an interface one page implements for others (LandingCheck,
// JogRelease ...): a taker is handed it either as the page itself, made then
// if it is not yet (`takes`), or as a SeamRef followed on each use (`reaches`),
// so a page made late is made only when a call first reaches it.
//
// GUI thread only. No time is read here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/core/seam_ref.h"
#include "app/core/services.h"
#include "app/ui/seams/run_tab_services.h"

class QWidget;

namespace pivotta {

class BlinkPhase;
class JobDoneRouter;
class RunPage;
class TiltOwner;

// What the window hands every tab's factory; a tab's Deps picks what it uses.
struct TabServices {
  // What the run tabs' Deps start with; the other tabs pick from it too.
  RunTabServices run;
  TiltOwner& tilt;
  Scheduler& scheduler;
  // The window's routing of finished unit-link jobs, by job name.
  JobDoneRouter& jobs;
  UrlOpener& urls;
  const Platform* platform = nullptr;
  Modifiers* modifiers = nullptr;
  // The one phase low batteries blink in.
  BlinkPhase& blink;
  // STOP: halts everything that moves, without asking.
  std::function<void()> stop;
  // Brings the tab holding `page` to the front.
  std::function<void(QWidget* page)> show_page;
};

// What a factory made: the widget the tab shows (the panel, or a frame around
// it), the panel the seams and actions are read from, and its part in busy,
// STOP, the refreshes and closing (null: none).
struct TabPage {
  QWidget* widget = nullptr;
  QWidget* panel = nullptr;
  RunPage* activity = nullptr;
};

// A factory as the window reads it (made through TabFactoryOf below).
struct TabFactory {
  // Seam `seam`'s answerer on the made panel.
  struct Offer {
    std::type_index seam;
    std::function<void*(QWidget& panel)> answerer;
  };
  // Seam `seam` handed to the made panel: `reached` through a SeamRef,
  // else its answerer itself (its page made first).
  struct Take {
    std::type_index seam;
    bool reached = false;
    std::function<void(QWidget& panel, std::function<void*()> answerer)> set;
  };
  // What answers seam `seam` while the page is not made, making nothing.
  struct Unmade {
    std::type_index seam;
    std::function<std::shared_ptr<void>(const TabServices&)> make;
  };
  // An entry of the File menu: its page made first, then told.
  struct Action {
    std::string text;
    std::string tip;
    std::function<void(QWidget& panel)> act;
  };

  // Makes the page under `host`.
  std::function<TabPage(const TabServices&, QWidget* host)> make;
  std::vector<Offer> offers;
  std::vector<Take> takes;
  std::vector<Unmade> unmade;
  std::vector<Action> file_actions;
  // Run once the page stands in its tab, before it is handed its seams.
  std::function<void(QWidget& panel, const TabServices&)> joined;
  // Its jobs are routed once its page is made: a job no route takes makes it first.
  bool routes_jobs = false;
};

// A factory for a tab whose panel is a `Panel`, said row by row:
//   return TabFactoryOf<TuningPanel>(make).offers<LandingCheck>(...).takes<JogRelease>(...);
template <class Panel>
class TabFactoryOf {
 public:
  explicit TabFactoryOf(std::function<TabPage(const TabServices&, QWidget* host)> make) {
    f_.make = std::move(make);
  }

  template <class I>
  TabFactoryOf& offers(std::function<I*(Panel&)> answerer) {
    f_.offers.push_back({std::type_index(typeid(I)), [answerer = std::move(answerer)](QWidget& panel) -> void* {
                           return const_cast<void*>(static_cast<const void*>(answerer(of(panel))));
                         }});
    return *this;
  }
  template <class I>
  TabFactoryOf& takes(std::function<void(Panel&, I*)> set) {
    f_.takes.push_back({std::type_index(typeid(I)), false,
                        [set = std::move(set)](QWidget& panel, const std::function<void*()>& answerer) {
                          set(of(panel), static_cast<I*>(answerer()));
                        }});
    return *this;
  }
  template <class I>
  TabFactoryOf& reaches(std::function<void(Panel&, SeamRef<I>)> set) {
    f_.takes.push_back({std::type_index(typeid(I)), true,
                        [set = std::move(set)](QWidget& panel, std::function<void*()> answerer) {
                          set(of(panel), SeamRef<I>([answerer = std::move(answerer)] {
                                return static_cast<I*>(answerer());
                              }));
                        }});
    return *this;
  }
  template <class I>
  TabFactoryOf& answers_unmade(std::function<std::shared_ptr<I>(const TabServices&)> make) {
    f_.unmade.push_back({std::type_index(typeid(I)), [make = std::move(make)](const TabServices& s) {
                           std::shared_ptr<I> answerer = make(s);
                           return std::shared_ptr<void>(answerer, const_cast<void*>(static_cast<const void*>(answerer.get())));
                         }});
    return *this;
  }
  TabFactoryOf& file_action(std::string text, std::string tip, std::function<void(Panel&)> act) {
    f_.file_actions.push_back(
        {std::move(text), std::move(tip), [act = std::move(act)](QWidget& panel) { act(of(panel)); }});
    return *this;
  }
  TabFactoryOf& joined(std::function<void(Panel&, const TabServices&)> fn) {
    f_.joined = [fn = std::move(fn)](QWidget& panel, const TabServices& s) { fn(of(panel), s); };
    return *this;
  }
  TabFactoryOf& routes_jobs() {
    f_.routes_jobs = true;
    return *this;
  }

  operator TabFactory() const { return f_; }  // NOLINT(google-explicit-constructor)

 private:
  // The panel the factory made is a Panel.
  static Panel& of(QWidget& panel) { return static_cast<Panel&>(panel); }

  TabFactory f_;
};

}  // namespace pivotta
