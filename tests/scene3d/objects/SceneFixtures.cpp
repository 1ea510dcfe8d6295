/*
 * Supplies the test scene's class info, under the name "TTestScene3D".
 */
#include "SceneFixtures.h"

namespace testsupport {
const TClassInfo& TTestScene3D::StaticClassInfo() { return ClassInfoOf<TTestScene3D>("TTestScene3D"); }
}  // namespace testsupport
