/*
 * Keeps a list of root objects, makes itself their scene and logs calls as they arrive. The
 * constructor's AddScene is undone by RemoveScene in Teardown, and joining a style is paired in
 * the same way. Notification drops the style, capture and focus pointers when what they point to
 * is removed.
 */
#include "support/TestScene.h"

#include <algorithm>

#include "controls/Resources.h"

namespace testsupport {

const TClassInfo& TTestScene::StaticClassInfo() { return ClassInfoOf<TTestScene>("TTestScene"); }

TTestScene::TTestScene(TComponent* AOwner) : TComponent(AOwner) { AddScene(this); }

void TTestScene::Teardown() {
  // Roots are freed first to last; each leaves this host as it goes.
  while (!Roots.empty()) {
    // Off the list before Free, with front read afresh each round, so a RemoveObject call arriving
    // during Free would find nothing to erase.
    TvxObject* r = Roots.front();
    Roots.erase(Roots.begin());
    r->SetScene(nullptr);
    r->Free();
  }
  if (Style) Style->RemoveScene(this);
  Style = nullptr;
  RemoveScene(this);
  TComponent::Teardown();
}

void TTestScene::AddObject(TvxObject* AObject) {
  Calls.push_back("AddObject");
  // A repeated add is logged but changes nothing.
  if (std::find(Roots.begin(), Roots.end(), AObject) != Roots.end()) return;
  if (AObject->Parent()) AObject->Parent()->RemoveObject(AObject);
  Roots.push_back(AObject);
  AObject->SetSceneRecursive(this);
}

void TTestScene::RemoveObject(TvxObject* AObject) {
  Calls.push_back("RemoveObject");
  auto it = std::find(Roots.begin(), Roots.end(), AObject);
  if (it == Roots.end()) return;
  Roots.erase(it);
  AObject->SetScene(nullptr);
}

void TTestScene::BeginUpdate() {
  Calls.push_back("BeginUpdate");
  // A flag, not a counter: after two BeginUpdate calls one EndUpdate already turns updates on
  // again.
  DisableUpdate = true;
}

void TTestScene::EndUpdate() {
  Calls.push_back("EndUpdate");
  DisableUpdate = false;
}

void TTestScene::EndUpdateNoInvalidate() {
  Calls.push_back("EndUpdateNoInvalidate");
  DisableUpdate = false;
}

void TTestScene::AddUpdateRect(const TvxRect& R) {
  // Rectangles arriving while updates are off are dropped, not queued for EndUpdate.
  if (!DisableUpdate) UpdateRects.push_back(R);
}

void TTestScene::SetStyle(TvxResources* Value) {
  if (Style == Value) return;
  if (Style) Style->RemoveScene(this);
  Style = Value;
  if (Style) Style->AddScene(this);
  UpdateStyle();
}

void TTestScene::UpdateStyle() {
  Calls.push_back("UpdateStyle");
  for (auto* r : Roots) r->UpdateStyle();
}

void TTestScene::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    Removed.push_back(AComponent);
    if (Style && static_cast<TComponent*>(Style) == AComponent) Style = nullptr;
    // Capture and focus are held as visuals, so the removed object is compared through GetVisual.
    if (auto* o = dynamic_cast<TvxObject*>(AComponent); o && o->GetVisual()) {
      if (Captured == o->GetVisual()) Captured = nullptr;
      if (Focused == o->GetVisual()) Focused = nullptr;
    }
  }
}

}  // namespace testsupport
