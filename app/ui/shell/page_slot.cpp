#include "app/ui/shell/page_slot.h"

#include <utility>

#include <QStackedLayout>
#include <QWidget>

namespace pivotta {

PageSlot::PageSlot(QWidget* stack, Make make, Built built)
    : holder_(new QWidget(stack)), make_(std::move(make)), built_(std::move(built)) {
  // The same layout the tab widget's own page stack gives a page: the whole
  // room, and the page's minimum as the holder's.
  auto* layout = new QStackedLayout(holder_);
  layout->setContentsMargins(0, 0, 0, 0);
}

QWidget* PageSlot::ensure() {
  if (page_ != nullptr || making_) return page_;
  making_ = true;
  QWidget* page = nullptr;
  try {
    page = make_(holder_);
  } catch (...) {
    // Nothing of the failed making stays: the holder is empty again and the
    // next call makes the page anew.
    making_ = false;
    for (QWidget* left : holder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete left;
    throw;
  }
  holder_->layout()->addWidget(page);
  // A holder on screen shows its page now, not a turn later.
  if (holder_->isVisible()) page->show();
  page_ = page;
  make_ = nullptr;
  making_ = false;
  if (built_) built_(*page);
  return page_;
}

}  // namespace pivotta
