#pragma once
// Styled controls: a control draws nothing of its own but keeps, as its first child, a copy of a style tree found
// by name in its host's style container, the built-in style or the live objects, else by its class name. Also the
// two classes style trees are built from: the filled background (the root of every style tree) and the content
// placeholder inside a style.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Brush.h"
#include "visual/VisualObject.h"

class TvxControl : public TvxVisualObject {
  DECLARE_CLASS(TvxControl, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxControl>& c);

 public:
  explicit TvxControl(TComponent* AOwner);

  const std::string& Resource() const { return FResource; }
  // Always asks for a fresh copy, even for the same name.
  void SetResource(const std::string& Value);
  // Names the look without copying it yet, for the parts and items a control makes: the first paint finds it, in
  // its host's style container too, wherever the control was made, and one never shown costs no copy.
  void SetLookName(const std::string& AName) { InitResource(AName); }
  TvxObject* StyleObject() const { return FStyleObject; }
  bool StylePending() const { return FStylePending; }

  // A new copy owned by this control, or nil when no style is found anywhere. A style this control sits in a copy
  // of is refused (it would install itself again at every level), and so is nesting beyond a fixed depth or size.
  TvxObject* FindStyleResource();
  // The controls below first, then this control's own style when it is pending.
  void ApplyResource() override;
  // Marks the style pending and applies it now, unless the control is scrolled out of view: then its next paint
  // does.
  void UpdateStyle() override;
  // The style copy's subtree first, then the control's own descendants.
  TvxObject* FindResource(std::string_view AName) override;
  // Only this control's own pending style: every control is styled before its first paint, as it comes into view,
  // and a frame walks no tree for styles.
  void BeforePaint() override;
  void EnterFocus() override;
  void Loaded() override;
  // The style copy taken away by anyone is no longer the style.
  void RemoveObject(TvxObject* AObject) override;

  // Bindings: a bound control shows its source's data. A source that would close a cycle is refused.
  TvxControl* BindingSource() const { return FBindingSource; }
  void SetBindingSource(TvxControl* Value);
  void AddBoundControl(TvxControl* AControl);
  void RemoveBoundControl(TvxControl* AControl);
  void UpdateBoundControls();
  const std::vector<TvxControl*>& BoundControls() const { return FBoundControls; }
  void SetData(const TVariant&) override {}

  // A bound control freed leaves this source's list. Told through the free links binding makes, not through the
  // owner's notifications: a control acts on no other component's coming or going, so that an owner of many
  // controls need not tell each of them of every other.
  void FreeNotify(TvxObject* AObject) override;

 protected:
  ~TvxControl() override = default;
  void Teardown() override;
  bool IsControl() const override { return true; }
  // After a new copy is in place; the base shows the copy's focus triggers at once.
  virtual void ApplyStyle();
  // Before the old copy is freed: drop every reference into it.
  virtual void FreeStyle() {}
  // For constructors: names the style without copying it, so the first paint finds it in the host's style too.
  void InitResource(const std::string& Value) { FResource = Value; }
  // Whether AObject is the style copy being added as this control's child right now.
  bool IsInstallingStyle(const TvxObject* AObject) const { return AObject && AObject == FInstalling; }
  // For KeyDown: a Key among Keys is taken, so that nothing else acts on it, and clicks the control; true then.
  bool ClickOnKey(uint16_t& Key, char16_t& KeyChar, std::initializer_list<uint16_t> Keys);

 private:
  // The lookup and the swap, when the style is pending.
  void ApplyOwnStyle();
  void InstallStyle(TvxObject* ACopy);
  // Whether a copy of AMatch may be made here, given the copies this control sits in.
  bool MayCopyStyle(TvxObject* AMatch);
  // Tells every control in a fresh copy that it belongs to this control's copy.
  void MarkStyledBy(TvxObject* ACopy);
  // The control whose style copy made this one, nil for a control of its own.
  TvxControl* StyledBy() const;

  std::string FResource;
  TvxObject* FStyleObject = nullptr;
  // What the last copy was made from, compared only.
  const TvxObject* FStyleSource = nullptr;
  TWeak<TvxObject> FStyledBy;
  // Below a control that is no part of a copy: the objects the copies nested under it have made so far.
  int64_t FNestedStyleObjects = 0;
  TvxObject* FInstalling = nullptr;
  bool FStylePending = true;
  std::vector<TvxControl*> FBoundControls;
  TvxControl* FBindingSource = nullptr;
  bool FUpdatingBound = false;
};

// The root class of style trees, and a plain filled control: with its own Fill it shows the Fill, not its style.
class TvxBackground : public TvxControl {
  DECLARE_CLASS(TvxBackground, TvxControl)
  static void DescribeClass(TClassBuilder<TvxBackground>& c);

 public:
  explicit TvxBackground(TComponent* AOwner);

  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& Value) { FFill->Assign(&Value); }
  virtual void FillChanged(TPersistent* Sender);

  void Paint() override;
  void PaintChildren() override;

 protected:
  ~TvxBackground() override = default;

 private:
  std::unique_ptr<TvxBrush> FFill;
};

// Where a control's own content goes inside its style. Streams write its children as its parent's.
class TvxContent : public TvxVisualObject {
  DECLARE_CLASS(TvxContent, TvxVisualObject)

 public:
  explicit TvxContent(TComponent* AOwner);
  // Also realigns the control holding the style, so a change of the content's children reaches it.
  void Realign() override;

 protected:
  ~TvxContent() override = default;
  bool IsContent() const override { return true; }

 private:
  bool FRealigning = false;
};

// What controls that take the focus publish: whether they take it (on there) and whether focus changes run the
// "IsFocused" triggers.
template <class C>
void PublishFocusProperties(TClassBuilder<C>& c) {
  c.Property("CanFocused", &C::CanFocused, &C::SetCanFocused).Default(true);
  c.Property("DisableFocusEffect", &C::DisableFocusEffect, &C::SetDisableFocusEffect).Default(false);
}

// What controls that show another's value publish: the control whose value they show.
template <class C>
void PublishBindingSource(TClassBuilder<C>& c) {
  c.Property("BindingSource", &C::BindingSource, &C::SetBindingSource);
}

// Data a binding hands a control, as a number or a truth value; false when it is none, which leaves the control as
// it is.
bool DataToNumber(const TVariant& AData, double& AValue);
bool DataToBoolean(const TVariant& AData, bool& AValue);

// The local rectangle of APart (an object inside AControl's tree, a style part most often) in AControl's own
// coordinates: the bounds of its four mapped corners.
TvxRect PartRectIn(TvxVisualObject* APart, TvxVisualObject* AControl);

// Runs Loaded on AObject, then on each child in list order, recursively.
void CallLoadedRecursive(TvxObject* AObject);
