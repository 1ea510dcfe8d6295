// The program's tests run with the engines started as the program starts them, and a display for its windows.
#include <gtest/gtest.h>

#include "Modules.h"
#include "support/Display.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::OpenTestDisplayOrAbort();
  StartModules();
  const int result = RUN_ALL_TESTS();
  StopModules();
  return result;
}
