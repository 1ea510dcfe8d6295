#include "SceneFixtures.h"

namespace testsupport {
const TClassInfo& TRecordingCanvas3D::StaticClassInfo() {
  return ClassInfoOf<TRecordingCanvas3D>("TRecordingCanvas3D");
}
const TClassInfo& TTestScene3D::StaticClassInfo() { return ClassInfoOf<TTestScene3D>("TTestScene3D"); }
}  // namespace testsupport
