// The panorama's project writer reads photo sizes through Qt's image reader,
// from the run's own thread as in the program. Qt takes the first thread that
// makes one of its objects for the main thread, so the tests, like the program,
// make the core application on the main thread first.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
