#pragma once

namespace testsupport {

// Runs the tests GoogleTest was given. A run that skipped any test and failed none answers 77, which ctest reports
// as skipped: a batch of tests in one process still shows its skips in the summary.
int RunAllTests();

}  // namespace testsupport
