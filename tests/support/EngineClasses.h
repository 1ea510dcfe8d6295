#pragma once
// For tests that read streams without starting the engine: the engine's classes, registered once per process (the
// names outlive a shutdown, and a second registration would list every class twice).

namespace testsupport {

void KnowEngineClasses();

}  // namespace testsupport
