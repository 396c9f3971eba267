// SeamRef: how a part holds what answers one of the seams between the parts
// of the window (an interface another tab or the window implements). It holds
// either that answerer itself, or a way to reach it that is followed on each
// use: a tab's page made late is then made when a call first reaches it, and
// the part never holds a stand-in. Empty, or a way that finds nobody: null,
// and the part does without.
//
// GUI thread only, as every part that holds one. No time is read here.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace pivotta {

template <class I>
class SeamRef {
 public:
  SeamRef() = default;
  // The answerer itself (null: nobody). Implicit, so a part's setter takes a plain pointer too.
  SeamRef(I* answerer) : fixed_(answerer) {}  // NOLINT(google-explicit-constructor)
  SeamRef(std::nullptr_t) {}                  // NOLINT(google-explicit-constructor)
  // Followed on every use: the answerer of the moment, or null.
  explicit SeamRef(std::function<I*()> reach) : reach_(std::move(reach)) {}

  // The answerer now (made first when it is a page reached for the first time), or null.
  I* get() const { return reach_ ? reach_() : fixed_; }

 private:
  I* fixed_ = nullptr;
  std::function<I*()> reach_;
};

}  // namespace pivotta
