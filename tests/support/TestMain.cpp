/*
 * Hands the command line to GoogleTest, then returns RunAllTests's result as exit status.
 */
#include <gtest/gtest.h>

#include "support/RunTests.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return testsupport::RunAllTests();
}
