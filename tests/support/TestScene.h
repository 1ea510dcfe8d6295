/*
 * Implements the scene interface over plain public fields, so a test sets Canvas, Shown or Detail
 * directly and afterwards reads Calls, UpdateRects and Removed. Objects enter through AddObject,
 * which fills Roots, and their update rectangles gather while DisableUpdate is off. Design-time
 * queries answer false or null.
 */
#pragma once
// A host for vector trees in tests: keeps its roots like a real host and records what it is asked.
#include <string>
#include <vector>

#include "model/Object.h"
#include "model/Registry.h"

namespace testsupport {

class TTestScene : public TComponent, public IvxScene {
  DECLARE_CLASS(TTestScene, TComponent)

 public:
  explicit TTestScene(TComponent* AOwner);

  std::vector<TvxObject*> Roots;
  // Grows until the test clears it; EndUpdate doesn't empty it.
  std::vector<TvxRect> UpdateRects;
  // Not every entry is logged: SetStyle shows only as the UpdateStyle it leads to, and
  // AddUpdateRect and the capture and focus setters leave no trace here.
  std::vector<std::string> Calls;    // the entries called, in order
  std::vector<TComponent*> Removed;  // what Notification(remove) named
  bool DisableUpdate = false;
  TvxResources* Style = nullptr;
  TvxVisualObject* Captured = nullptr;
  TvxVisualObject* Focused = nullptr;
  TvxCanvas* Canvas = nullptr;
  bool Shown = true;
  float Detail = 1;

  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void EndUpdateNoInvalidate() override;
  void BeginWindowMove() override { Calls.push_back("BeginWindowMove"); }
  void BeginWindowResize() override { Calls.push_back("BeginWindowResize"); }
  void AddUpdateRect(const TvxRect& R) override;
  void InsertObject(const std::string&) override {}
  TvxControl* GetActiveControl() override { return nullptr; }
  bool GetDisableUpdate() override { return DisableUpdate; }
  // Sets the same flag as BeginUpdate and EndUpdate, but without an entry in Calls.
  void SetDisableUpdate(bool Value) override { DisableUpdate = Value; }
  bool GetDesignTime() override { return false; }
  TvxCanvas* GetCanvas() override { return Canvas; }
  // With several roots, the earliest one still held is the answer.
  TvxObject* GetRoot() override { return Roots.empty() ? nullptr : Roots.front(); }
  TComponent* GetOwner() override { return Owner(); }
  TComponent* GetComponent() override { return this; }
  TvxResources* GetStyle() override { return Style; }
  // Leaves the old container and joins the new one, as real hosts do, then re-styles its roots.
  void SetStyle(TvxResources* Value) override;
  bool GetTransparency() override { return false; }
  void UpdateStyle() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TvxTextRendering GetTextRendering() override { return vgAntiAlias; }
  TvxVisualObject* GetSelected() override { return nullptr; }
  TvxVisualObject* GetDesignPlaceObject() override { return nullptr; }
  int32_t GetUpdateRectsCount() override { return static_cast<int32_t>(UpdateRects.size()); }
  // A bad index throws std::out_of_range; -1 does too, since the cast turns it into a huge size_t.
  TvxRect GetUpdateRects(int32_t Index) override { return UpdateRects.at(static_cast<size_t>(Index)); }
  void SetCaptured(TvxVisualObject* Value) override { Captured = Value; }
  TvxVisualObject* GetCaptured() override { return Captured; }
  void SetFocused(TvxVisualObject* Value) override { Focused = Value; }
  TvxVisualObject* GetFocused() override { return Focused; }
  void SetDesignDblClickObject(TvxVisualObject*) override {}
  TvxPoint GetMousePos() override { return {}; }
  // Local and screen coordinates coincide: (3, 4) comes back as (3, 4).
  TvxPoint LocalToScreen(const TvxPoint& P) override { return P; }
  void BeginNativeDrag(TvxVisualObject*) override { Calls.push_back("BeginNativeDrag"); }
  void SetSelected(TvxVisualObject*) override {}
  bool GetAnimatedCaret() override { return true; }
  bool GetShown() override { return Shown; }
  float GetDetail() override { return Detail; }

 protected:
  // Frees whatever is still in Roots, so an object given to AddObject is the host's to free until
  // RemoveObject takes it out.
  void Teardown() override;
};

}  // namespace testsupport
