#pragma once
// The base of the raster effects: non-visual children of a visual object that filter its picture. The parent renders
// itself into a bitmap grown by GetRect, the effect filters it in ProcessEffect, and the result is drawn beneath the
// parent, over it (DrawAfter) or instead of it (DisablePaint).
#include <string>

#include "foundation/Geometry.h"
#include "model/Object.h"

class TvxBitmap;
class TvxCanvas;

class TvxEffect : public TvxObject, public IvxEffectNode {
  DECLARE_CLASS(TvxEffect, TvxObject)
  static void DescribeClass(TClassBuilder<TvxEffect>& c);

 public:
  explicit TvxEffect(TComponent* AOwner);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Conditions on the parent's state, "IsMouseOver=true;IsFocused=false", that switch the effect on and off.
  const std::string& Trigger() const { return FTrigger; }
  void SetTrigger(const std::string& Value) { FTrigger = Value; }
  bool DisablePaint() const { return FDisablePaint; }
  bool DrawAfter() const { return FDrawAfter; }

  // The room the effect takes, given the parent's local rect (0, 0, Width, Height).
  virtual TvxRect GetRect(const TvxRect& ARect) { return ARect; }
  // Where the parent's (0, 0) lies inside the bitmap whose rect is GetRect, in local units.
  virtual TvxPoint GetOffset() = 0;
  // Filters ABitmap in place; the parent is painted in it at GetOffset times AScale (its absolute X scale).
  virtual void ProcessEffect(TvxCanvas* /*ACanvas*/, TvxBitmap& /*ABitmap*/, float /*AScale*/) {}
  // Enabled follows the last condition of Trigger that names a Boolean property of AInstance; nothing happens
  // unless ATrigger occurs in Trigger.
  void ApplyTrigger(TvxObject* AInstance, const std::string& ATrigger) override;

  // The parent's effect cache and update rect are stale; the parent repaints over the room the effect takes,
  // enabled or not, so that a just-disabled effect leaves nothing behind.
  void UpdateParentEffects();

 protected:
  // Set by the concrete constructors.
  void SetDisablePaint(bool Value) { FDisablePaint = Value; }
  void SetDrawAfter(bool Value) { FDrawAfter = Value; }

 private:
  bool FEnabled = true;
  std::string FTrigger;
  bool FDisablePaint = false;
  bool FDrawAfter = false;
};
