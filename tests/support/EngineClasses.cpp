/*
 * A static flag, set before registering, lets only the first call reach RegisterVectorClasses.
 */
#include "support/EngineClasses.h"

#include "Engine.h"

namespace testsupport {

void KnowEngineClasses() {
  static bool known = false;
  if (known) return;
  known = true;
  RegisterVectorClasses();
}

}  // namespace testsupport
