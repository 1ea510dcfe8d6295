// The program's tests run with the engines started as the program starts them, and a display for its windows;
// both only when tests run (listing them needs neither).
#include <gtest/gtest.h>

#include "Modules.h"
#include "support/Display.h"
#include "support/RunTests.h"

namespace {

class TProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    testsupport::OpenTestDisplayOrAbort();
    StartModules();
  }
  void TearDown() override { StopModules(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TProgramEnvironment);
  return testsupport::RunAllTests();
}
