#include "canvas/Canvas.h"

const TClassInfo& TdxCanvas::StaticClassInfo() { return ClassInfoOf<TdxCanvas>("TdxCanvas"); }

namespace {
const TdxCanvasClass* CanvasClass = nullptr;
}

void SetDefault3DCanvasClass(const TdxCanvasClass* AClass) { CanvasClass = AClass; }
const TdxCanvasClass* Default3DCanvasClass() { return CanvasClass; }
