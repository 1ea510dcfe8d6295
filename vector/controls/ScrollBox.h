#pragma once
// The scroll box: its own children live in a content object that is clipped to the viewport (the style's "content"
// part) and shifted by the scroll position. The scroll range is the union of the children's bounds and the
// viewport; scroll bars from the style show only while the content exceeds the viewport.
#include <optional>

#include "controls/Control.h"
#include "controls/ScrollBar.h"

class TvxScrollBox;

// Sits on the viewport and shows its children shifted by the scroll position; streams write its children as the
// scroll box's.
class TvxScrollContent : public TvxContent {
  DECLARE_CLASS(TvxScrollContent, TvxContent)

 public:
  explicit TvxScrollContent(TComponent* AOwner);

  TvxScrollBox* ScrollBox() const;
  // The content point shown at the viewport's top left.
  TvxPoint Offset() const { return FOffset; }
  void SetOffset(const TvxPoint& Value);
  TvxMatrix GetChildrenMatrix() override;
  // The children's bounds in content coordinates; an empty rectangle at the origin without visible children.
  TvxRect ChildrenBounds();
  // One child's bounds in content coordinates.
  static TvxRect ChildBounds(const TvxVisualObject& AChild);

  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;

 protected:
  ~TvxScrollContent() override = default;
  bool IsScrollContent() const override { return true; }

 private:
  TvxPoint FOffset{0, 0};
};

class TvxScrollBox : public TvxControl {
  DECLARE_CLASS(TvxScrollBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxScrollBox>& c);

 public:
  explicit TvxScrollBox(TComponent* AOwner);

  TvxScrollContent* Content() const { return FContent.Get(); }
  // Without bars the content still scrolls by wheel, keys and code.
  bool ShowScrollBars() const { return FShowScrollBars; }
  void SetShowScrollBars(bool Value);
  bool UseSmallScrollBars() const { return FUseSmallScrollBars; }
  void SetUseSmallScrollBars(bool Value);

  // The content point shown at the viewport's top left.
  TvxPoint ViewportPosition() const;
  // Clamped to the scroll range.
  void ScrollTo(float X, float Y);
  // The least scroll that shows R (content coordinates) whole, its top left first when it is larger.
  void ScrollRectInView(const TvxRect& R);
  // AObject lies inside the content, at any depth.
  void ScrollInView(TvxVisualObject* AObject);
  // The viewport in this box's coordinates.
  TvxRect ViewportRect();
  // The bars the style shows, nil when the style has none or they are hidden.
  TvxScrollBar* VScrollBar() const;
  TvxScrollBar* HScrollBar() const;

  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void Realign() override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void ChildFocused(TvxVisualObject* AObject) override;

 protected:
  ~TvxScrollBox() override = default;
  void ApplyStyle() override;
  void FreeStyle() override;
  // Never scrolls sideways and never shows a horizontal bar.
  virtual bool VerticalOnly() const { return false; }
  // Places the content's children for a viewport of ASize; the content itself has that size already.
  virtual void ArrangeContent(const TvxPoint& ASize);
  // The children's bounds were they arranged for ASize, worked out without moving them; none when only arranging
  // them tells.
  virtual std::optional<TvxRect> ArrangedBounds(const TvxPoint&) { return std::nullopt; }
  // A bar arrow's step, and a wheel notch's (three steps unless overridden).
  virtual float LineStep(bool AVertical) const;
  virtual float WheelStep(bool AVertical) const { return 3 * LineStep(AVertical); }
  // Told before an object leaves the content.
  virtual void ContentRemoving(TvxObject* AObject);

 private:
  friend class TvxScrollContent;
  TvxPoint ScrollMax() const;
  void ApplyOffset(const TvxPoint& P);
  // Hands the range, the viewport and the position to the bars, without hearing back from them.
  void UpdateBars();
  void BarChanged(TPersistent* Sender);

  TWeak<TvxScrollContent> FContent;
  TWeak<TvxVisualObject> FContentPart;
  TWeak<TvxScrollBar> FVBar, FHBar, FVSmallBar, FHSmallBar;
  TvxRect FRange{0, 0, 0, 0};
  TvxPoint FViewportSize{0, 0};
  bool FShowScrollBars = true;
  bool FUseSmallScrollBars = false;
  bool FRealigning = false;
  bool FUpdatingBars = false;
};

class TvxVertScrollBox : public TvxScrollBox {
  DECLARE_CLASS(TvxVertScrollBox, TvxScrollBox)

 public:
  explicit TvxVertScrollBox(TComponent* AOwner);

 protected:
  ~TvxVertScrollBox() override = default;
  bool VerticalOnly() const override { return true; }
};

class TvxFramedScrollBox : public TvxScrollBox {
  DECLARE_CLASS(TvxFramedScrollBox, TvxScrollBox)

 public:
  explicit TvxFramedScrollBox(TComponent* AOwner);

 protected:
  ~TvxFramedScrollBox() override = default;
};

class TvxFramedVertScrollBox : public TvxFramedScrollBox {
  DECLARE_CLASS(TvxFramedVertScrollBox, TvxFramedScrollBox)

 public:
  explicit TvxFramedVertScrollBox(TComponent* AOwner);

 protected:
  ~TvxFramedVertScrollBox() override = default;
  bool VerticalOnly() const override { return true; }
};
