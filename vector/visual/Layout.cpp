#include "visual/Layout.h"

#include <unordered_map>

const TClassInfo& TvxLayout::StaticClassInfo() { return ClassInfoOf<TvxLayout>("TvxLayout"); }

void TvxLayout::DescribeClass(TClassBuilder<TvxLayout>& c) {
  c.Property("HitTest", &TvxLayout::HitTest, &TvxLayout::SetHitTest).Default(false);
}

TvxLayout::TvxLayout(TComponent* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }

// Frame

namespace {

// Which frame shows each host's root; a host is shown by one frame at a time.
std::unordered_map<TComponent*, TvxFrame*>& ShownScenes() {
  static std::unordered_map<TComponent*, TvxFrame*> shown;
  return shown;
}

}  // namespace

const TClassInfo& TvxFrame::StaticClassInfo() { return ClassInfoOf<TvxFrame>("TvxFrame"); }

void TvxFrame::DescribeClass(TClassBuilder<TvxFrame>& c) {
  c.Property("SceneObject", &TvxFrame::SceneObject, &TvxFrame::SetSceneObject);
}

TvxFrame::TvxFrame(TComponent* AOwner) : TvxVisualObject(AOwner) {}

TvxFrame* TvxFrame::FrameOf(TComponent* AScene) {
  const auto it = ShownScenes().find(AScene);
  return it == ShownScenes().end() ? nullptr : it->second;
}

void TvxFrame::TakeOver() {
  IvxScene* scene = SceneOf(FSceneObject);
  TvxObject* root = scene ? scene->GetRoot() : nullptr;
  if (!root) return;
  ShownScenes()[FSceneObject] = this;
  root->SetParent(this);
  // The whole shown tree repaints through this frame's host, not only the root.
  root->SetSceneRecursive(Scene());
  if (TvxVisualObject* v = root->GetVisual()) v->SetAlign(vaClient);
  Realign();
}

void TvxFrame::GiveBack() {
  if (FrameOf(FSceneObject) == this) ShownScenes().erase(FSceneObject);
  TvxObject* root = GetChild(0);
  if (!root) return;
  IvxScene* scene = SceneOf(FSceneObject);
  if (!scene || FSceneObject->IsDestroying()) {
    // A host going away has freed its own roots already; the one shown here goes with them.
    root->Free();
    return;
  }
  scene->AddObject(root);
  root->SetSceneRecursive(scene);
}

void TvxFrame::SetSceneObject(TComponent* Value) {
  if (Value == FSceneObject) return;
  if (Value && Scene() && Value == Scene()->GetComponent()) return;
  if (Value && !SceneOf(Value)) return;
  if (FSceneObject) {
    if (!FSceneBusy) GiveBack();
    RemoveFreeNotification(FSceneObject);
  }
  FSceneBusy = false;
  FSceneObject = Value;
  if (!Value) return;
  FreeNotification(Value);
  if (FrameOf(Value))
    FSceneBusy = true;
  else
    TakeOver();
}

void TvxFrame::GetChildren(const std::function<void(TComponent*)>& /*Proc*/, TComponent* /*Root*/) {}

void TvxFrame::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FSceneObject) SetSceneObject(nullptr);
}

void TvxFrame::Paint() {
  if (!FSceneBusy) return;
  // No second instance of the scene's window is made: a frame given a scene shown elsewhere stays empty.
  FSceneBusy = false;
  RemoveFreeNotification(FSceneObject);
  FSceneObject = nullptr;
}

void TvxFrame::Teardown() {
  SetSceneObject(nullptr);
  inherited::Teardown();
}
