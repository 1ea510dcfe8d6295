// Picking by ray.
#include "canvas/Canvas.h"
#include "objects/Camera.h"
#include "objects/VisualObject.h"

bool TdxVisualObject::RayCastIntersect(const TdxVector&, const TdxVector&, TdxVector& Intersection) {
  Intersection = GetAbsolutePosition();
  return true;
}

bool TdxVisualObject::OwnRayHit(float X, float Y, float& Distance) {
  TdxCanvas* canvas = GetCanvas();
  if (!canvas || !CheckHitTest()) return false;
  TdxVector origin, direction;
  canvas->ScreenToRay(FProjection, X, Y, origin, direction);
  // The direction has W = 0, so the object's translation leaves it alone.
  const TdxVector localOrigin = AbsoluteToLocal(origin);
  const TdxVector localDirection = Vector3DNormalize(AbsoluteToLocal(direction));
  TdxVector hit;
  if (!RayCastIntersect(localOrigin, localDirection, hit)) return false;
  if (FProjection == dxProjectionScreen) {
    Distance = Vector3DLength(Vector3DSubtract(hit, origin));
    return true;
  }
  // Seen through no camera, nothing in perspective can be picked.
  TdxCamera* camera = canvas->Camera();
  if (!camera) return false;
  Distance = Vector3DLength(Vector3DSubtract(hit, camera->GetAbsolutePosition()));
  return true;
}

TdxVisualObject* TdxVisualObject::FindObjectByRay(TdxProjection AProjection, float X, float Y, float& Distance) {
  if (!FVisible) return nullptr;
  TdxVisualObject* result = nullptr;
  // Last drawn first; each later answer is nearer, since Distance has been lowered.
  for (int i = GetChildrenCount() - 1; i >= 0; --i) {
    TdxVisualObject* c = GetChild(i) ? GetChild(i)->AsVisual() : nullptr;
    if (!c || !c->FVisible) continue;
    if (TdxVisualObject* hit = c->FindObjectByRay(AProjection, X, Y, Distance)) result = hit;
  }
  if (result) return result;
  if (FProjection != AProjection) return nullptr;
  float distance = 0;
  // Only a strictly nearer hit counts: of two at the same distance the one found first (the later child) wins.
  if (!OwnRayHit(X, Y, distance) || !(Distance > distance)) return nullptr;
  Distance = distance;
  return this;
}
