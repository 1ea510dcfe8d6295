#pragma once
// The expander: a titled group whose header holds an arrow button that folds the group to its header and opens it
// again, and a switch (IsChecked) that enables or disables everything inside. The arrow goes where the style's
// "button" part lies, the switch where its "checkbox" part lies, and the expander's own children where its
// "content" part lies.
#include "controls/Buttons.h"

// The arrow of an expander's header: a click turns IsChecked over, and the style turns the arrow with it.
class TvxExpanderButton : public TvxControl {
  DECLARE_CLASS(TvxExpanderButton, TvxControl)
  static void DescribeClass(TClassBuilder<TvxExpanderButton>& c);

 public:
  explicit TvxExpanderButton(TComponent* AOwner);

  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value);
  TNotifyEvent OnChange;

  void Click() override;

 protected:
  ~TvxExpanderButton() override = default;
  // A copy made after the button was turned shows it turned at once.
  void ApplyStyle() override;

 private:
  bool FIsChecked = false;
};

class TvxExpander : public TvxTextControl {
  DECLARE_CLASS(TvxExpander, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxExpander>& c);

 public:
  explicit TvxExpander(TComponent* AOwner);

  // The switch: off disables the expander's content, on enables it again. OnChange tells each real change.
  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value);
  // Whether the header shows the switch; a hidden switch still keeps IsChecked.
  bool ShowCheck() const { return FShowCheck; }
  void SetShowCheck(bool Value);
  // Folded, the expander is as high as its header and remembers its open height.
  bool IsExpanded() const { return FIsExpanded; }
  void SetIsExpanded(bool Value);
  // The height the expander has when open, whether it is open now or not; streams keep this one.
  float ExpandedHeight() const { return FIsExpanded ? Height() : FExpandedHeight; }
  void SetExpandedHeight(float Value);
  // How high the header is: where the style's content part begins.
  float HeaderHeight();
  TNotifyEvent OnChange;

  TvxCheckBox* CheckBox() const { return FCheck.Get(); }
  TvxExpanderButton* Button() const { return FButton.Get(); }
  // Where the expander's own children live.
  TvxContent* ContentObject() const { return FContent.Get(); }

  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void Realign() override;
  void Loaded() override;

 protected:
  ~TvxExpander() override = default;
  void ApplyStyle() override;

 private:
  TvxVisualObject* Part(const char* AName);
  void PlaceParts();
  void CheckChange(TPersistent* Sender);
  void ButtonChange(TPersistent* Sender);

  TWeak<TvxCheckBox> FCheck;
  TWeak<TvxExpanderButton> FButton;
  TWeak<TvxContent> FContent;
  bool FIsChecked = true;
  bool FShowCheck = true;
  bool FIsExpanded = true;
  float FExpandedHeight = 0;
  bool FRealigning = false;
};
