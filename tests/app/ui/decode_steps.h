#pragma once
// A photo decoder that a widget test steps by hand: requests wait until the
// test calls settle(), which decodes them on the test's own thread and hands
// each result to its widget as the decoder's thread would (a queued call), so
// a test sees exactly what waited and what a widget did with what came back.
// GUI thread only; no time is read.

#include <cstddef>
#include <memory>

#include <QCoreApplication>
#include <QEvent>

#include "app/ui/widgets/photo_decode.h"

namespace pivotta::testing {

struct DecodeSteps {
  std::shared_ptr<PhotoDecoder> decoder = std::make_shared<PhotoDecoder>(PhotoDecoder::Run::by_caller);

  // Requests that wait now.
  std::size_t waiting() const { return decoder->waiting(); }
  // Decodes every waiting request and delivers its result, then whatever the
  // widgets asked for on seeing those, until nothing waits; returns how many
  // decodes ran.
  std::size_t settle() const {
    std::size_t n = 0;
    for (;;) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
      const std::size_t ran = decoder->run_waiting();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
      if (ran == 0) return n;
      n += ran;
    }
  }
};

}  // namespace pivotta::testing
