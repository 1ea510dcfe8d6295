#pragma once
// The pop-up: while IsOpen, it and its children show in a pop-up window of their own, under its PlacementTarget
// (over it when the screen has no room below), as wide as the target at least. The window takes the pointer and
// the keyboard while it is up: Esc or a press anywhere outside it closes it. Closed, the pop-up shows nothing and
// takes no pointer where it sits in its tree.
#include "controls/Control.h"

class TCustomForm;
class TvxScene;

class TvxPopup : public TvxControl {
  DECLARE_CLASS(TvxPopup, TvxControl)
  static void DescribeClass(TClassBuilder<TvxPopup>& c);

 public:
  explicit TvxPopup(TComponent* AOwner);

  TvxVisualObject* PlacementTarget() const { return FPlacementTarget.Get(); }
  void SetPlacementTarget(TvxVisualObject* Value) { FPlacementTarget.Reset(Value); }
  bool IsOpen() const { return FIsOpen; }
  void SetIsOpen(bool Value);
  // Opening needs a display and a target in a host; without them the pop-up stays closed.
  virtual void Popup();
  void ClosePopup();
  // Told after the pop-up closed, however it closed.
  TNotifyEvent OnClosePopup;

  // The pop-up window's form and scene, made at the first opening.
  TCustomForm* PopupForm() const { return FForm.Get(); }
  TvxScene* PopupScene() const { return FScene.Get(); }
  // Where the window goes for the target's place on the screen, the window's size and the screen's.
  static TvxRect PlaceBelow(const TvxRect& ATarget, float AWidth, float AHeight, float AScreenWidth,
                            float AScreenHeight);

  // Esc closes an open pop-up.
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  TvxVisualObject* ObjectAtPoint(float X, float Y) override;
  void PaintChildren() override;

 protected:
  ~TvxPopup() override = default;
  void Teardown() override;

 private:
  // Lets the window's scene forget every object of the pop-up's tree before the tree leaves it.
  void LeaveScene();

  TWeak<TvxVisualObject> FPlacementTarget;
  TWeak<TCustomForm> FForm;
  TWeak<TvxScene> FScene;
  TWeak<TvxObject> FHomeParent;
  bool FIsOpen = false;
};
