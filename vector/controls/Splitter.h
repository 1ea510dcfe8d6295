#pragma once
// The splitter: a bar aligned to an edge beside another object aligned to the same edge; dragging the bar resizes
// that object, keeping it and the room left to the others at least MinSize. The split layout holds two parts with
// a splitter between them, side by side or one over the other.
#include "controls/Control.h"
#include "controls/Track.h"
#include "visual/Layout.h"

class TvxSplitter : public TvxControl {
  DECLARE_CLASS(TvxSplitter, TvxControl)
  static void DescribeClass(TClassBuilder<TvxSplitter>& c);

 public:
  explicit TvxSplitter(TComponent* AOwner);

  // Below 0 counts as 0.
  float MinSize() const { return FMinSize; }
  void SetMinSize(float Value);
  // The sibling the bar resizes: the nearest one aligned to the same edge on the edge's side of the bar; nil when
  // the bar is not aligned to an edge.
  TvxVisualObject* Target();

  // A bar along the left or right edge drags sideways, one along the top or bottom up and down.
  void SetAlign(TvxAlign Value) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Realign() override;

 protected:
  ~TvxSplitter() override = default;
  void ApplyStyle() override;

 private:
  // Whether the bar divides sideways (it is aligned left or right).
  bool Sideways() const;
  // The style's grip lies along the bar.
  void TurnGrip();
  // Where the pointer is along the drag, in the parent's coordinates.
  float AlongDrag(float X, float Y);

  float FMinSize = 20;
  TWeak<TvxVisualObject> FTarget;
  bool FDragging = false;
  float FDownAt = 0;
  float FDownSize = 0;
  // The most the target may grow to at this drag, leaving MinSize to the others.
  float FMostSize = 0;
};

class TvxSplitLayout : public TvxLayout {
  DECLARE_CLASS(TvxSplitLayout, TvxLayout)
  static void DescribeClass(TClassBuilder<TvxSplitLayout>& c);

 public:
  explicit TvxSplitLayout(TComponent* AOwner);

  // Horizontal: the first part on the left at its own width, the second filling the rest to its right; vertical:
  // over each other. The first part keeps its size while it is alone.
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation Value);
  TvxSplitter* Splitter() const { return FSplitter.Get(); }
  // The first two visual children other than the splitter; nil where there is none.
  TvxVisualObject* Part(int AIndex) const;

  // The first part keeps its own size along the split, the splitter follows it and the second part fills the rest.
  void Realign() override;
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;

 protected:
  ~TvxSplitLayout() override = default;

 private:
  TWeak<TvxSplitter> FSplitter;
  TvxOrientation FOrientation = vgHorizontal;
  bool FArranging = false;
};
