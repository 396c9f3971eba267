// The window's list of activities and its fan-outs.
#include "app/ui/run_list.h"

#include <algorithm>

#include "app/ui/run_page.h"
#include "app/units/gear.h"

namespace pivotta {

// Both pointers start at the same page; replace() changes only the second, so the tab's own page
// can be put back. The list does not own pages, so each must outlive its use here.
void RunList::add(RunPage& page, QWidget* tab) { entries_.push_back({&page, &page, tab}); }

void RunList::replace(const QWidget* tab, RunPage* with) {
  for (Entry& e : entries_) {
    if (e.tab == tab) e.page = with != nullptr ? with : e.own;
  }
}

bool RunList::busy() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.page->running(); });
}

void RunList::refresh() {
  gear_.send_link_setup();
  for (const Entry& e : entries_) e.page->busy_changed();
}

void RunList::refresh_for_axes() {
  for (const Entry& e : entries_) e.page->axes_changed();
}

void RunList::stop() {
  for (const Entry& e : entries_) e.page->stop();
}

void RunList::close() {
  for (const Entry& e : entries_) e.page->close();
}

void RunList::join_at_close(const Clock& clock, double budget) {
  // The deadline is fixed once, so pages share the budget: with 5 seconds, a first page that takes
  // 3 leaves 2 for the next. Once it is spent, later pages are still called, with 0 rather than a
  // negative wait.
  const double until = clock.now() + budget;
  for (const Entry& e : entries_) e.page->join_at_close(std::max(0.0, until - clock.now()));
}

void RunList::shown(const QWidget* tab) {
  for (const Entry& e : entries_) {
    if (e.tab == tab) e.page->shown();
  }
}

}  // namespace pivotta
