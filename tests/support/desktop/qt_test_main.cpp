#include <gtest/gtest.h>

#include "qt_test_application.h"

// The desktop tests' own main: Qt's application object must be destroyed before the process
// exits, after the last test, which gtest_main cannot arrange.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  mistvale::testing::destroyApplication();
  return result;
}
