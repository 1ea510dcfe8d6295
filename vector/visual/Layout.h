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

// Lays its children out as if it were OriginalWidth x OriginalHeight and shows them scaled to its own size.
class TvxScaledLayout : public TvxLayout {
  DECLARE_CLASS(TvxScaledLayout, TvxLayout)
  static void DescribeClass(TClassBuilder<TvxScaledLayout>& c);

 public:
  explicit TvxScaledLayout(TComponent* AOwner);

  // Sizes that are no finite number above 0 are refused.
  float OriginalWidth() const { return FOriginalWidth; }
  void SetOriginalWidth(float Value);
  float OriginalHeight() const { return FOriginalHeight; }
  void SetOriginalHeight(float Value);

  // Scales by the layout's size over the original size.
  TvxMatrix GetChildrenMatrix() override;
  // A child that comes or goes is placed, or leaves room, in the original size.
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  // Aligns the children in the original size; a new size only scales them anew.
  void Realign() override;

 protected:
  ~TvxScaledLayout() override = default;

 private:
  // The children's matrices follow a new scale.
  void Rescaled();

  float FOriginalWidth = 50;
  float FOriginalHeight = 50;
  // The scale the children's matrices were last made with: while they are placed the layout has the original size.
  TvxPoint FScaledBy{1, 1};
  bool FPlacing = false;
};

// Places its visible children in cells of ItemWidth x ItemHeight, in child order: along a row until the next cell
// would pass the layout's right edge, then on the next row (horizontal); or down a column and on to the next
// (vertical). A child takes its cell less its outer spacing; the layout's margins are kept free.
class TvxGridLayout : public TvxLayout {
  DECLARE_CLASS(TvxGridLayout, TvxLayout)
  static void DescribeClass(TClassBuilder<TvxGridLayout>& c);

 public:
  explicit TvxGridLayout(TComponent* AOwner);

  // Sizes that are no finite number above 0 are refused.
  float ItemWidth() const { return FItemWidth; }
  void SetItemWidth(float Value);
  float ItemHeight() const { return FItemHeight; }
  void SetItemHeight(float Value);
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation Value);

  // Every child that comes or goes moves those after it.
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void Realign() override;

 protected:
  ~TvxGridLayout() override = default;

 private:
  float FItemWidth = 64;
  float FItemHeight = 64;
  TvxOrientation FOrientation = vgHorizontal;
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
