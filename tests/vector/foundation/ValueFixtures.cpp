#include "ValueFixtures.h"

const TClassInfo& TTestVisualObject::StaticClassInfo() { return ClassInfoOf<TTestVisualObject>("TTestVisualObject"); }
const TClassInfo& TTestBrushObject::StaticClassInfo() { return ClassInfoOf<TTestBrushObject>("TTestBrushObject"); }
const TClassInfo& TTestBitmapObject::StaticClassInfo() { return ClassInfoOf<TTestBitmapObject>("TTestBitmapObject"); }
