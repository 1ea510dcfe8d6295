#pragma once
// A wait on the event loop that nothing ends (a dialog nobody answers) would hold the test until ctest kills the
// whole binary: while a guard lives, once Ms pass the test fails saying What, and the application is asked to quit,
// which ends such waits. The guard's end clears the request, so the next test starts afresh.
#include <memory>
#include <string>

namespace testsupport {

class TWaitGuard {
 public:
  TWaitGuard(int Ms, std::string What);
  ~TWaitGuard();
  TWaitGuard(const TWaitGuard&) = delete;
  TWaitGuard& operator=(const TWaitGuard&) = delete;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace testsupport
