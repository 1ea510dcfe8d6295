#pragma once

namespace testsupport {

// Runs the tests GoogleTest was given. A run that skipped any test and failed none answers 77, which ctest reports
// as skipped: a batch of tests in one process still shows its skips in the summary. A test filter any of whose
// patterns selects no test runs nothing and answers 1, naming the pattern.
int RunAllTests();

}  // namespace testsupport
