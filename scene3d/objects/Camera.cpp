/*
 * Implements the scene objects that steer a frame instead of adding shapes of their own. The
 * camera turns its absolute position and an optional target into a view matrix, an enabled light
 * hands itself to the canvas, and a proxy lends its matrix and size to its source while that
 * source paints. Target and source are borrowed pointers: the setters register for free
 * notification, and Notification drops the pointer when the object goes. Of the four classes, the
 * proxy alone can be hit by a ray.
 */
#include "objects/Camera.h"

#include <cmath>

#include "canvas/Canvas.h"

const TClassInfo& TdxCamera::StaticClassInfo() { return ClassInfoOf<TdxCamera>("TdxCamera"); }
const TClassInfo& TdxLight::StaticClassInfo() { return ClassInfoOf<TdxLight>("TdxLight"); }
const TClassInfo& TdxDummy::StaticClassInfo() { return ClassInfoOf<TdxDummy>("TdxDummy"); }
const TClassInfo& TdxProxyObject::StaticClassInfo() { return ClassInfoOf<TdxProxyObject>("TdxProxyObject"); }

// Same order as the enumerators in the header; a new light type needs its name at the same
// position here.
template <>
const TEnumNames& EnumNames<TdxLightType>() {
  static const TEnumNames names{"dxLightDirectional", "dxLightPoint", "dxLightSpot"};
  return names;
}

void TdxCamera::DescribeClass(TClassBuilder<TdxCamera>& c) {
  // Repeats the value the constructor sets; change both together.
  c.Property("HitTest", &TdxCamera::HitTest, &TdxCamera::SetHitTest).Default(false);
  c.Property("Target", &TdxCamera::Target, &TdxCamera::SetTarget);
}

TdxCamera::TdxCamera(TComponent* AOwner) : TdxVisualObject(AOwner) {
  SetHitTest(false);
  // Through the vector, so the position differs from its default point and streams.
  Position().SetVector(Vector3D(0, -10, 0));
}

void TdxCamera::SetTarget(TdxVisualObject* Value) {
  if (FTarget == Value) return;
  if (FTarget) FTarget->RemoveFreeNotification(this);
  FTarget = Value;
  if (FTarget) FTarget->FreeNotification(this);
}

void TdxCamera::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Without a target the view falls back to the camera's own Y axis, so the change is announced as
  // a matrix change.
  if (Operation == opRemove && AComponent && AComponent == FTarget) {
    FTarget = nullptr;
    MatrixChanged(this);
  }
}

TdxMatrix TdxCamera::GetViewMatrix() {
  const TdxVector eye = GetAbsolutePosition();
  // A camera at (0, -10, 0) with its target at the origin gets (0, 10, 0): the length is the
  // distance, not 1.
  const TdxVector dir = FTarget ? Vector3DSubtract(FTarget->GetAbsolutePosition(), eye) : GetAbsoluteYAxis();
  return Matrix3DLookAt(eye, dir, GetAbsoluteZAxis());
}

bool TdxCamera::RayCastIntersect(const TdxVector&, const TdxVector&, TdxVector&) { return false; }

void TdxLight::DescribeClass(TClassBuilder<TdxLight>& c) {
  c.Property("HitTest", &TdxLight::HitTest, &TdxLight::SetHitTest).Default(false);
  c.Property("Enabled", &TdxLight::Enabled, &TdxLight::SetEnabled).Default(true);
  c.Property("LightType", &TdxLight::LightType, &TdxLight::SetLightType).Default(dxLightDirectional);
}

TdxLight::TdxLight(TComponent* AOwner) : TdxVisualObject(AOwner) { SetHitTest(false); }

void TdxLight::ApplyLights() {
  inherited::ApplyLights();
  if (!FEnabled) return;
  if (TdxCanvas* canvas = GetCanvas()) canvas->AddLight(*this);
}

bool TdxLight::RayCastIntersect(const TdxVector&, const TdxVector&, TdxVector&) { return false; }

void TdxDummy::DescribeClass(TClassBuilder<TdxDummy>& c) {
  PublishAlignAndPhysics(c);
  c.Property("HitTest", &TdxDummy::HitTest, &TdxDummy::SetHitTest).Default(false);
}

TdxDummy::TdxDummy(TComponent* AOwner) : TdxVisualObject(AOwner) { SetHitTest(false); }

bool TdxDummy::RayCastIntersect(const TdxVector&, const TdxVector&, TdxVector&) { return false; }

void TdxProxyObject::DescribeClass(TClassBuilder<TdxProxyObject>& c) {
  PublishAlignAndPhysics(c);
  c.Property("SourceObject", &TdxProxyObject::SourceObject, &TdxProxyObject::SetSourceObject);
}

TdxProxyObject::TdxProxyObject(TComponent* AOwner) : TdxVisualObject(AOwner) {}

void TdxProxyObject::SetSourceObject(TdxVisualObject* Value) {
  if (FSourceObject == Value) return;
  if (FSourceObject) FSourceObject->RemoveFreeNotification(this);
  FSourceObject = Value;
  if (FSourceObject) FSourceObject->FreeNotification(this);
  Repaint();
}

void TdxProxyObject::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Going through the setter also repaints, but it still calls RemoveFreeNotification on the
  // source, which must be able to take that call during opRemove.
  if (Operation == opRemove && AComponent && AComponent == FSourceObject) SetSourceObject(nullptr);
}

void TdxProxyObject::Render() {
  if (!FSourceObject || FRendering) return;
  TdxVisualObject& source = *FSourceObject;
  // Put back however the drawing ends.
  struct TRestore {
    TdxVisualObject& Source;
    TdxMatrix Matrix;
    float Width, Height, Depth;
    bool& Rendering;
    ~TRestore() {
      Source.PutAbsoluteMatrix(Matrix);
      Source.PutSize(Width, Height, Depth);
      Rendering = false;
    }
  } restore{source, source.GetAbsoluteMatrix(), source.Width(), source.Height(), source.Depth(), FRendering};
  // Matrix and size were saved just above, before anything is replaced. A source of width 4 under
  // a proxy of width 1 paints at 1 and then gets its 4 back.
  FRendering = true;
  source.PutAbsoluteMatrix(GetAbsoluteMatrix());
  source.PutSize(Width(), Height(), Depth());
  source.BeforePaint();
  source.Render();
  source.AfterPaint();
  source.RenderChildren();
}

// The ray is in local coordinates, as the comparison with the plain sizes requires; only the hit
// is converted to absolute ones.
bool TdxProxyObject::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  static const float Normals[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const float sizes[3] = {Width(), Height(), Depth()};
  const TdxVector origin = Vector3D(RayPos.X, RayPos.Y, RayPos.Z, 0);
  const TdxVector dir = Vector3D(RayDir.X, RayDir.Y, RayDir.Z, 0);
  for (int f = 0; f < 6; ++f) {
    const TdxVector n = Vector3D(Normals[f][0], Normals[f][1], Normals[f][2], 0);
    const float s = sizes[f % 3];
    const float dn = Vector3DDot(dir, n);
    // Keeps the normals pointing along the ray, and keeps zero out of the division below.
    if (!(dn > 0)) continue;
    // The plane tested lies opposite the normal, where the ray enters. With width 2, origin X -5
    // and direction +X, t = -(-5 + 1) / 1 = 4, so the hit is at X -1.
    const float t = -(Vector3DDot(origin, n) + 0.5f * s) / dn;
    const TdxVector p = Vector3DAdd(origin, Vector3DScale(dir, t));
    // The slack over 0.5 keeps rounding from losing hits on the face or its edges.
    if (std::fabs(p.X) > 0.501f * sizes[0] || std::fabs(p.Y) > 0.501f * sizes[1] || std::fabs(p.Z) > 0.501f * sizes[2])
      continue;
    // Refuses faces behind or at the start, so a ray starting inside the box hits nothing.
    if (!(Vector3DDot(Vector3DSubtract(p, origin), dir) > 0)) continue;
    Intersection = Vector3DFromPoint(LocalToAbsolutePoint(Point3D(p.X, p.Y, p.Z)), 1);
    return true;
  }
  return false;
}
