#include "support/RunTests.h"

#include <gtest/gtest.h>

namespace testsupport {

int RunAllTests() {
  const int result = RUN_ALL_TESTS();
  if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 77;
  return result;
}

}  // namespace testsupport
