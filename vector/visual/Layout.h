#pragma once
// The plain container: an invisible rectangle that holds, places and aligns its children and is not hit itself.
#include <functional>

#include "visual/VisualObject.h"

class TvxLayout : public TvxVisualObject {
  DECLARE_CLASS(TvxLayout, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxLayout>& c);

 public:
  explicit TvxLayout(TComponent* AOwner);
  // Draws nothing of its own.
  void Paint() override {}

 protected:
  ~TvxLayout() override = default;
};

// Shows the root of a window's scene as its own client-aligned child and gives it back when it lets the scene go.
// A scene already shown by another frame is not shown twice: the second frame stays empty. The scene is reached
// through its host interface only.
class TvxFrame : public TvxVisualObject {
  DECLARE_CLASS(TvxFrame, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxFrame>& c);

 public:
  explicit TvxFrame(TComponent* AOwner);

  // The scene's component, not owned. Refused: the frame's own host, and any component that is not a host able to
  // be shown in a frame.
  TComponent* SceneObject() const { return FSceneObject; }
  void SetSceneObject(TComponent* Value);
  // Set while the scene given was shown by another frame; the next paint lets it go.
  bool SceneBusy() const { return FSceneBusy; }

  // The shown root belongs to the other host's window: it is never written with the frame.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Only clears a busy state: nothing joins or leaves the tree while it is painted.
  void Paint() override;

 protected:
  ~TvxFrame() override = default;
  void Teardown() override;

 private:
  // The shown scene as a host, and its frame link; only called while SceneObject is set.
  IvxScene& Shown() const { return *SceneOf(FSceneObject); }
  TvxFrameLink& Link() const { return *Shown().GetFrameLink(); }
  void TakeOver();
  void GiveBack();

  bool FSceneBusy = false;
  TComponent* FSceneObject = nullptr;
};
