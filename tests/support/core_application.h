#pragma once
// The QCoreApplication that the radios' loop threads need, made for one test
// with a program name of its own and ended with it: hold one as a member of
// the fixture (made in SetUp, let go in TearDown) or at the top of a case. The
// test's main thread only.

#include <memory>

#include <QCoreApplication>

namespace testsupport {

class CoreApplication {
 public:
  CoreApplication() : app_(std::make_unique<QCoreApplication>(argc_, argv_)) {}
  CoreApplication(const CoreApplication&) = delete;
  CoreApplication& operator=(const CoreApplication&) = delete;

 private:
  // Qt keeps the count and the names for the application's life: they are made first and go last.
  int argc_ = 1;
  char name_[16] = "daderuvid_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

}  // namespace testsupport
