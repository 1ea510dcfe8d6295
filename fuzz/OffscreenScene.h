/*
 * Roots come in through AddObject, which takes them from their parent and hands them this scene;
 * PaintAll then draws them in list order through the one canvas of FScreen. FDirty is filled for
 * the pass and answers the update-rectangle queries made while it runs. The scene owns its roots,
 * and Teardown frees those still listed, so whoever added them frees just the scene. The style,
 * the captured and the focused object are borrowed, and Notification drops them when they go away.
 * Window, drag and design-time calls do nothing or return fixed neutral values.
 */
#pragma once
// A host without a window for the fuzz targets: it keeps its roots and paints them into a bitmap of its own as a
// window's host paints them, the whole bitmap dirty. Repaint requests are dropped: each paint covers everything.
#include <algorithm>
#include <vector>

#include "controls/Resources.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "model/Object.h"
#include "model/Registry.h"
#include "visual/VisualObject.h"

class TOffscreenScene : public TComponent, public IvxScene {
  DECLARE_CLASS(TOffscreenScene, TComponent)

 public:
  explicit TOffscreenScene(TComponent* AOwner, int32_t AWidth = 160, int32_t AHeight = 120)
      : TComponent(AOwner), FScreen(AWidth, AHeight) {
    // Paired with RemoveScene in Teardown. The canvas is borrowed from FScreen and may be null, in
    // which case PaintAll does nothing.
    AddScene(this);
    FCanvas = FScreen.Canvas();
  }

  // Paints every visible root once, each as the host's paint does: its own hooks, then its children.
  void PaintAll() {
    // A paint hook that calls PaintAll again returns here, rather than opening a second BeginScene
    // on the same canvas.
    if (!FCanvas || FPainting) return;
    FPainting = true;
    // A single rectangle, 0,0 to 160,120 at the default size; a count of zero would tell objects
    // that nothing needs painting.
    FDirty = {MakeRect(0, 0, float(FScreen.Width()), float(FScreen.Height()))};
    FCanvas->BeginScene();
    // Walked by index with the size read anew each time, because a hook may add or remove roots,
    // which would invalidate iterators.
    for (size_t i = 0; i < FRoots.size(); ++i) {
      TvxVisualObject* root = FRoots[i]->GetVisual();
      if (!root || !root->Visible()) continue;
      // Any hook may free its own root, so this weak reference is tested before each further call
      // on it.
      const TWeak<TvxObject> alive(root);
      FCanvas->SetMatrix(root->GetAbsoluteMatrix());
      root->BeforePaint();
      if (alive) root->Paint();
      if (alive) root->AfterPaint();
      if (alive) root->PaintChildren();
    }
    FCanvas->EndScene();
    FDirty.clear();
    FPainting = false;
  }

  // AObject must not be null. One already listed is ignored: a second entry would be painted twice
  // and freed twice in Teardown. Leaving the old parent comes first, so that the object has one
  // owner.
  void AddObject(TvxObject* AObject) override {
    if (std::find(FRoots.begin(), FRoots.end(), AObject) != FRoots.end()) return;
    if (AObject->Parent()) AObject->Parent()->RemoveObject(AObject);
    FRoots.push_back(AObject);
    AObject->SetSceneRecursive(this);
  }
  // Gives the root back without freeing it, so ownership passes to the caller; an object that is
  // not a root is ignored.
  void RemoveObject(TvxObject* AObject) override {
    auto it = std::find(FRoots.begin(), FRoots.end(), AObject);
    if (it == FRoots.end()) return;
    FRoots.erase(it);
    AObject->SetScene(nullptr);
  }
  // A flag and not a count: after two BeginUpdate calls a single EndUpdate clears it.
  void BeginUpdate() override { FDisableUpdate = true; }
  void EndUpdate() override { FDisableUpdate = false; }
  void EndUpdateNoInvalidate() override { FDisableUpdate = false; }
  void BeginWindowMove() override {}
  void BeginWindowResize() override {}
  void AddUpdateRect(const TvxRect&) override {}
  void InsertObject(const std::string&) override {}
  TvxControl* GetActiveControl() override { return nullptr; }
  bool GetDisableUpdate() override { return FDisableUpdate; }
  void SetDisableUpdate(bool Value) override { FDisableUpdate = Value; }
  bool GetDesignTime() override { return false; }
  TvxCanvas* GetCanvas() override { return FCanvas; }
  TvxObject* GetRoot() override { return FRoots.empty() ? nullptr : FRoots.front(); }
  TComponent* GetOwner() override { return Owner(); }
  TComponent* GetComponent() override { return this; }
  TvxResources* GetStyle() override { return FStyle; }
  // Leaves the old style's scene list before joining the new one's, then restyles the roots, also
  // when the new style is null. Setting the same style again skips all of this.
  void SetStyle(TvxResources* Value) override {
    if (FStyle == Value) return;
    if (FStyle) FStyle->RemoveScene(this);
    FStyle = Value;
    if (FStyle) FStyle->AddScene(this);
    UpdateStyle();
  }
  bool GetTransparency() override { return false; }
  void UpdateStyle() override {
    for (size_t i = 0; i < FRoots.size(); ++i) FRoots[i]->UpdateStyle();
  }
  // Clears pointers to a component being removed before they can dangle. The style is just
  // forgotten, with no RemoveScene call on it, since it is itself going away.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (FStyle && static_cast<TComponent*>(FStyle) == AComponent) FStyle = nullptr;
    if (auto* o = dynamic_cast<TvxObject*>(AComponent); o && o->GetVisual()) {
      if (FCaptured == o->GetVisual()) FCaptured = nullptr;
      if (FFocused == o->GetVisual()) FFocused = nullptr;
    }
  }
  TvxTextRendering GetTextRendering() override { return vgAntiAlias; }
  TvxVisualObject* GetSelected() override { return nullptr; }
  TvxVisualObject* GetDesignPlaceObject() override { return nullptr; }
  int32_t GetUpdateRectsCount() override { return int32_t(FDirty.size()); }
  // An index out of range throws std::out_of_range; -1 becomes a huge size_t and is caught the
  // same way.
  TvxRect GetUpdateRects(int32_t Index) override { return FDirty.at(size_t(Index)); }
  void SetCaptured(TvxVisualObject* Value) override { FCaptured = Value; }
  TvxVisualObject* GetCaptured() override { return FCaptured; }
  void SetFocused(TvxVisualObject* Value) override { FFocused = Value; }
  TvxVisualObject* GetFocused() override { return FFocused; }
  void SetDesignDblClickObject(TvxVisualObject*) override {}
  TvxPoint GetMousePos() override { return {}; }
  TvxPoint LocalToScreen(const TvxPoint& P) override { return P; }
  void BeginNativeDrag(TvxVisualObject*) override {}
  void SetSelected(TvxVisualObject*) override {}
  bool GetAnimatedCaret() override { return false; }

 protected:
  // Each root leaves the list before it is detached and freed, so a RemoveObject call coming back
  // from it finds nothing to erase, and the loop never meets a freed pointer at the front. The
  // style is left but not freed, and the base teardown runs last.
  void Teardown() override {
    while (!FRoots.empty()) {
      TvxObject* r = FRoots.front();
      FRoots.erase(FRoots.begin());
      r->SetScene(nullptr);
      r->Free();
    }
    if (FStyle) FStyle->RemoveScene(this);
    FStyle = nullptr;
    RemoveScene(this);
    TComponent::Teardown();
  }

 private:
  TvxBitmap FScreen;
  TvxCanvas* FCanvas = nullptr;
  // Owned, in the order added, which is also the paint order: later roots draw over earlier ones.
  std::vector<TvxObject*> FRoots;
  std::vector<TvxRect> FDirty;
  TvxResources* FStyle = nullptr;
  TvxVisualObject* FCaptured = nullptr;
  TvxVisualObject* FFocused = nullptr;
  bool FDisableUpdate = false;
  bool FPainting = false;
};

// Inline because it is defined in a header, which several sources may include.
inline const TClassInfo& TOffscreenScene::StaticClassInfo() {
  return ClassInfoOf<TOffscreenScene>("TOffscreenScene");
}
