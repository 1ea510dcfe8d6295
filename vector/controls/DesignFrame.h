#pragma once
// The design frame: a surface whose children are laid out by hand. Its children take no pointer input of their
// own: a press on one selects it, putting a selection item (a selection frame with grips) over it, and the same
// press drags it; the grips resize it, the arrow keys move it a pixel (ten with Shift), a press on the empty surface
// selects nothing. The selection item is the frame's own part, never written with it.
#include "controls/Control.h"
#include "visual/Selection.h"

// A selection frame that carries SelectedObject, a sibling, with it: every step of a drag gives the object the
// frame's new place and size.
class TvxSelectionItem : public TvxSelection {
  DECLARE_CLASS(TvxSelectionItem, TvxSelection)

 public:
  explicit TvxSelectionItem(TComponent* AOwner);

  // The frame takes the object's place and size; nil hides it. Nil once the object is freed.
  TvxVisualObject* SelectedObject() const { return FSelectedObject.Get(); }
  void SetSelectedObject(TvxVisualObject* Value);
  // Puts the frame over the object again, after the object moved by other means.
  void FollowObject();

  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;

 protected:
  ~TvxSelectionItem() override = default;

 private:
  TWeak<TvxVisualObject> FSelectedObject;
};

class TvxDesignFrame : public TvxControl {
  DECLARE_CLASS(TvxDesignFrame, TvxControl)
  static void DescribeClass(TClassBuilder<TvxDesignFrame>& c);

 public:
  explicit TvxDesignFrame(TComponent* AOwner);

  // One of the frame's own visual children, or nil; anything else selects nothing. Nil once it is freed.
  TvxVisualObject* Selected() const;
  void SetSelected(TvxVisualObject* Value);
  TvxSelectionItem* SelectionItem() const { return FItem.Get(); }
  // The child whose area holds the absolute point, topmost first; nil when none.
  TvxVisualObject* ChildAt(float X, float Y);
  // Each change of the selected child.
  TNotifyEvent OnSelect;
  // The selected child was moved or resized by the pointer or the keys.
  TNotifyEvent OnChange;

  // The selection item's grips and body, else the frame itself: the children are never hit.
  TvxVisualObject* ObjectAtPoint(float X, float Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // The selected child leaving the frame (or freed) is no longer selected.
  void RemoveObject(TvxObject* AObject) override;
  // A dashed outline of the surface.
  void Paint() override;

 protected:
  ~TvxDesignFrame() override = default;

 private:
  void ItemChange(TPersistent* Sender);

  TWeak<TvxSelectionItem> FItem;
};
