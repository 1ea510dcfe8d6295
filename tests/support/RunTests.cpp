#include "support/RunTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace testsupport {

namespace {

// Whether Name matches Pattern as a test filter reads it: '*' any run of characters, '?' any one.
bool Matches(const char* Pattern, const char* Name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*Name) {
    if (*Pattern == '*') {
      star = Pattern++;
      resume = Name;
    } else if (*Pattern == '?' || *Pattern == *Name) {
      ++Pattern;
      ++Name;
    } else if (star) {
      Pattern = star + 1;
      Name = ++resume;
    } else {
      return false;
    }
  }
  while (*Pattern == '*') ++Pattern;
  return !*Pattern;
}

// Whether a test that would run matches Pattern.
bool Selects(const std::string& Pattern) {
  const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
  const bool disabledToo = GTEST_FLAG_GET(also_run_disabled_tests);
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *all.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      const std::string name = std::string(test.test_suite_name()) + "." + test.name();
      const bool disabled = name.rfind("DISABLED_", 0) == 0 || name.find(".DISABLED_") != std::string::npos;
      if ((disabledToo || !disabled) && Matches(Pattern.c_str(), name.c_str())) return true;
    }
  }
  return false;
}

// Every pattern the filter selects by (those before a '-') selects a test: a selection by a name that has changed
// would otherwise pass, having run nothing.
bool EveryPatternSelects() {
  const std::string filter = GTEST_FLAG_GET(filter);
  std::string selecting = filter.substr(0, filter.find('-'));
  if (selecting.empty()) selecting = "*";
  bool all = true;
  for (size_t from = 0; from <= selecting.size();) {
    const size_t end = std::min(selecting.find(':', from), selecting.size());
    const std::string pattern = selecting.substr(from, end - from);
    if (!pattern.empty() && !Selects(pattern)) {
      std::fprintf(stderr, "The test filter's pattern \"%s\" selects no test.\n", pattern.c_str());
      all = false;
    }
    from = end + 1;
  }
  return all;
}

}  // namespace

int RunAllTests() {
  if (!EveryPatternSelects()) return 1;
  const int result = RUN_ALL_TESTS();
  if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 77;
  return result;
}

}  // namespace testsupport
