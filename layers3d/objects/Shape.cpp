/*
 * Gives visual objects a material of their own and brackets their drawing with it: BeforePaint
 * puts it on the canvas, Render draws, and AfterPaint resets the render states. The box test
 * shared by several shapes is here too.
 */
#include "objects/Shape.h"

#include "canvas/Canvas.h"
#include "classlib/Random.h"
#include "objects/Camera.h"

const TClassInfo& TdxShape::StaticClassInfo() { return ClassInfoOf<TdxShape>("TdxShape"); }
const TClassInfo& TdxStrokeCube::StaticClassInfo() { return ClassInfoOf<TdxStrokeCube>("TdxStrokeCube"); }

bool RayCastBox(TdxVisualObject& AObject, const TdxVector& RayPos, const TdxVector& RayDir, const TdxVector& ASize,
                TdxVector& Intersection) {
  // The ray and the hit are in the object's local space; on a miss Intersection is left untouched.
  TdxVector hit;
  if (!RayBoxIntersect3D(RayPos, RayDir, ASize, BoxBounds, hit)) return false;
  Intersection = AObject.LocalToAbsolute(hit);
  return true;
}

void TdxShape::DescribeClass(TClassBuilder<TdxShape>& c) {
  PublishAlignAndPhysics(c);
  c.Property("Material", &TdxShape::Material, &TdxShape::SetMaterial);
}

TdxShape::TdxShape(TComponent* AOwner) : TdxVisualObject(AOwner), FMaterial(std::make_unique<TdxMaterial>()) {
  // The random part stays within the low 24 bits, so alpha remains FF. OnChange is attached
  // afterwards, so this first colour asks for no repaint.
  FMaterial->SetDiffuseColor(0xFF000000u | Random(0xFFFFFF));
  FMaterial->OnChange = [this](TPersistent*) { Repaint(); };
}

void TdxShape::BeforePaint() {
  inherited::BeforePaint();
  if (TdxCanvas* canvas = GetCanvas()) canvas->SetMaterialWithOpacity(*FMaterial, GetAbsoluteOpacity());
}

void TdxShape::AfterPaint() {
  inherited::AfterPaint();
  if (TdxCanvas* canvas = GetCanvas()) {
    canvas->SetRenderState(dxRsSolid);
    canvas->SetRenderState(dxRsGouraud);
  }
}

TdxStrokeCube::TdxStrokeCube(TComponent* AOwner) : TdxShape(AOwner) { Material().SetLighting(false); }

void TdxStrokeCube::Render() {
  if (TdxCanvas* canvas = GetCanvas())
    canvas->DrawCube(Vector3D(0, 0, 0), Vector3D(Width(), Height(), Depth()), GetAbsoluteOpacity());
}

bool TdxStrokeCube::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  // The whole box is hit, even between the drawn edges.
  return RayCastBox(*this, RayPos, RayDir, Vector3D(Width(), Height(), Depth()), Intersection);
}
