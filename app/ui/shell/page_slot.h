// PageSlot: a tab's page made when it is first needed. The tab holds the slot's
// holder from the start, so the tab's index, title and the tab bar never change
// when the page comes; the page is made inside the holder (already on the
// tab widget's page stack and styled), so the style sheet reaches its widgets
// once as they are made, as it reaches a page made on the stack itself.
//
// GUI thread only. ensure() makes the page once: a call while the page is
// being made (its making reached it again) answers null. A making that throws
// leaves the holder empty and the exception goes on to the caller; the next
// call tries again.
#pragma once

#include <functional>

class QWidget;

namespace pivotta {

class PageSlot final {
 public:
  // Makes the page under `host` (the holder) and answers it.
  using Make = std::function<QWidget*(QWidget* host)>;
  // Told of the page once it stands in its tab.
  using Built = std::function<void(QWidget& page)>;

  // The holder is made under `stack`, the tab widget's page stack.
  PageSlot(QWidget* stack, Make make, Built built);
  PageSlot(const PageSlot&) = delete;
  PageSlot& operator=(const PageSlot&) = delete;

  // What the tab shows: the holder, whose one page the page is.
  QWidget* tab() const { return holder_; }
  bool built() const { return page_ != nullptr; }
  // The page, made now if it was not; null while it is being made. What the
  // making throws goes on to the caller.
  QWidget* ensure();

 private:
  QWidget* holder_;
  Make make_;
  Built built_;
  QWidget* page_ = nullptr;
  bool making_ = false;
};

}  // namespace pivotta
