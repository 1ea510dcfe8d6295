#pragma once
// The plain container: an invisible rectangle that holds, places and aligns its children and is not hit itself.
#include <functional>

#include "visual/VisualObject.h"

class TvxCustomScene;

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
// A scene already shown by another frame is not shown twice: the second frame stays empty.
class TvxFrame : public TvxVisualObject {
  DECLARE_CLASS(TvxFrame, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxFrame>& c);

 public:
  explicit TvxFrame(TComponent* AOwner);

  // Not owned. The frame's own host is refused.
  TvxCustomScene* SceneObject() const { return FSceneObject; }
  void SetSceneObject(TvxCustomScene* Value);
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
  void TakeOver();
  void GiveBack();

  bool FSceneBusy = false;
  TvxCustomScene* FSceneObject = nullptr;
};
