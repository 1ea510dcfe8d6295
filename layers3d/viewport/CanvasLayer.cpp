/*
 * Supplies the class descriptions of the canvas layers and offers two of them to the scene-object
 * registry. A StaticClassInfo call builds the description on first use, which runs that class's
 * DescribeClass and takes over the properties of its ancestors. OnLayerPaint and Resolution,
 * described on the common base, therefore reach the perspective and screen layers without being
 * repeated there.
 */
#include "viewport/CanvasLayer.h"

#include "objects/Camera.h"
#include "objects/Registry.h"

const TClassInfo& TdxCustomCanvasLayer::StaticClassInfo() {
  return ClassInfoOf<TdxCustomCanvasLayer>("TdxCustomCanvasLayer");
}
const TClassInfo& TdxCanvasLayer::StaticClassInfo() { return ClassInfoOf<TdxCanvasLayer>("TdxCanvasLayer"); }
const TClassInfo& TdxGUICanvasLayer::StaticClassInfo() {
  return ClassInfoOf<TdxGUICanvasLayer>("TdxGUICanvasLayer");
}
const TClassInfo& TdxScreenCanvasLayer::StaticClassInfo() {
  return ClassInfoOf<TdxScreenCanvasLayer>("TdxScreenCanvasLayer");
}

void TdxCustomCanvasLayer::DescribeClass(TClassBuilder<TdxCustomCanvasLayer>& c) {
  c.Event("OnLayerPaint", &TdxCustomCanvasLayer::OnLayerPaint);
  c.Property("Resolution", &TdxCustomCanvasLayer::Resolution, &TdxCustomCanvasLayer::SetResolution).NoDefault();
}

void TdxCanvasLayer::DescribeClass(TClassBuilder<TdxCanvasLayer>& c) { PublishAlignAndPhysics(c); }

void TdxGUICanvasLayer::DescribeClass(TClassBuilder<TdxGUICanvasLayer>& c) {
  c.Property("LayerAlign", &TdxGUICanvasLayer::LayerAlign, &TdxGUICanvasLayer::SetLayerAlign).NoDefault();
}

TdxGUICanvasLayer::TdxGUICanvasLayer(TComponent* AOwner) : TdxCustomCanvasLayer(AOwner) {
  SetProjection(dxProjectionScreen);
  SetWidth(256);
  SetHeight(256);
}

// Asking for each StaticClassInfo here also builds it, ancestors included, before the registry
// receives its address.
void InitViewportModule() {
  RegisterSceneObjects("Shapes", {&TdxCanvasLayer::StaticClassInfo()});
  RegisterSceneObjects("GUI", {&TdxGUICanvasLayer::StaticClassInfo()});
}
