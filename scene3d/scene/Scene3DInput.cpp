// Input: picking the object under a pixel.
#include "scene/Scene3D.h"

TdxVisualObject* Tdx3DScene::ObjectByPoint(float X, float Y) {
  TdxVisualObject* root = SceneRoot();
  bool rootEligible = false;
  for (int i = GetObjectCount() - 1; i >= 0; --i) {
    TdxVisualObject* o = FObjects[static_cast<size_t>(i)]->AsVisual();
    if (!o) return nullptr;
    if (o->Tag() == SceneInternalTag || !o->Visible()) continue;
    if (o == root) rootEligible = true;
    // Each top-level object with fresh distances: the screen-aligned objects first, then those in perspective.
    float distance = PickStartDistance;
    if (TdxVisualObject* hit = o->FindObjectByRay(dxProjectionScreen, X, Y, distance)) return hit;
    distance = PickStartDistance;
    TdxVisualObject* hit = o->FindObjectByRay(dxProjectionCamera, X, Y, distance);
    if (hit && hit != root) return hit;
  }
  // Empty space goes to the root, unless it is where the window is dragged from.
  if (rootEligible && root->CheckHitTest() && !FAllowDrag) return root;
  return nullptr;
}
