#include "visual/Layout.h"

const TClassInfo& TvxLayout::StaticClassInfo() { return ClassInfoOf<TvxLayout>("TvxLayout"); }

void TvxLayout::DescribeClass(TClassBuilder<TvxLayout>& c) {
  c.Property("HitTest", &TvxLayout::HitTest, &TvxLayout::SetHitTest).Default(false);
}

TvxLayout::TvxLayout(TComponent* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }

// Frame

const TClassInfo& TvxFrame::StaticClassInfo() { return ClassInfoOf<TvxFrame>("TvxFrame"); }

void TvxFrame::DescribeClass(TClassBuilder<TvxFrame>& c) {
  c.Property("SceneObject", &TvxFrame::SceneObject, &TvxFrame::SetSceneObject);
}

TvxFrame::TvxFrame(TComponent* AOwner) : TvxVisualObject(AOwner) {}

void TvxFrame::TakeOver() {
  TvxObject* root = Shown().GetRoot();
  if (!root) return;
  Link().Frame = this;
  root->SetParent(this);
  // The whole shown tree repaints through this frame's host, not only the root.
  root->SetSceneRecursive(Scene());
  if (TvxVisualObject* v = root->GetVisual()) v->SetAlign(vaClient);
  Realign();
}

void TvxFrame::GiveBack() {
  IvxScene& scene = Shown();
  TvxFrameLink& link = Link();
  if (link.Frame == this) link.Frame = nullptr;
  if (TvxObject* root = GetChild(0)) {
    scene.AddObject(root);
    root->SetSceneRecursive(&scene);
  }
  // A scene going away is the copy's own, freed with it: freeing the copy here would free it twice.
  if (TComponent* copy = link.FormCopy; copy && !FSceneObject->IsDestroying()) {
    link.FormCopy = nullptr;
    copy->Free();
  }
}

void TvxFrame::SetSceneObject(TComponent* Value) {
  if (Value == FSceneObject) return;
  if (Value) {
    IvxScene* scene = SceneOf(Value);
    if (!scene || !scene->GetFrameLink()) return;
    if (Scene() && Value == Scene()->GetComponent()) return;
  }
  if (FSceneObject) {
    if (!FSceneBusy) GiveBack();
    RemoveFreeNotification(FSceneObject);
  }
  FSceneBusy = false;
  FSceneObject = Value;
  if (!Value) return;
  FreeNotification(Value);
  if (Link().Frame)
    FSceneBusy = true;
  else
    TakeOver();
}

void TvxFrame::GetChildren(const std::function<void(TComponent*)>& /*Proc*/, TComponent* /*Root*/) {}

void TvxFrame::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == FSceneObject) SetSceneObject(nullptr);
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
