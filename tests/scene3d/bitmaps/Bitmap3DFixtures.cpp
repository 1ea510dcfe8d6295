/*
 * Gives the test filter and canvas their class information by name.
 */
#include "Bitmap3DFixtures.h"

const TClassInfo& TTestFilter3D::StaticClassInfo() { return ClassInfoOf<TTestFilter3D>("TTestFilter3D"); }
const TClassInfo& TTestCanvas3D::StaticClassInfo() { return ClassInfoOf<TTestCanvas3D>("TTestCanvas3D"); }
