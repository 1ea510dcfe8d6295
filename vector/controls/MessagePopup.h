#pragma once
// The message pop-up: a pop-up that shows its Text beside the style's icon for its MessageType ("iconinformation",
// "iconwarning", "iconerror", "iconconfirmation", looked up as a style is; none for mtCustom) and a row of its
// Buttons at the bottom right, in the order Yes, No, OK, Cancel. A button closes it with its result in
// ModalResult; Esc or a press outside closes it with mrCancel. The first button has the keys when it opens.
#include <string>
#include <vector>

#include "controls/Popup.h"
#include "scene/Dialogs.h"

class TvxButton;
class TvxLayout;
class TvxText;

class TvxMessagePopup : public TvxPopup {
  DECLARE_CLASS(TvxMessagePopup, TvxPopup)
  static void DescribeClass(TClassBuilder<TvxMessagePopup>& c);

 public:
  explicit TvxMessagePopup(TComponent* AOwner);

  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);
  TMsgDlgType MessageType() const { return FMessageType; }
  void SetMessageType(TMsgDlgType Value);
  TMsgDlgButtons Buttons() const { return FButtons; }
  void SetButtons(TMsgDlgButtons Value);
  // How it closed last: the result of the button pressed (mrOk, mrCancel, mrYes or mrNo), else mrCancel; 0
  // before it first opens.
  int ModalResult() const { return FModalResult; }

  // The icon shown (nil for mtCustom), the buttons in their row, left to right.
  TvxControl* Icon() const { return FIcon.Get(); }
  std::vector<TvxButton*> ButtonList() const;
  // The style's text part, nil without one.
  TvxText* TextPart() const;

  void Popup() override;
  void Realign() override;

 protected:
  ~TvxMessagePopup() override = default;
  void ApplyStyle() override;

 private:
  void BuildButtons();
  void ButtonClick(TPersistent* Sender);
  // The icon's style and the text part's room, after any change.
  void UpdateParts();

  std::u16string FText;
  TMsgDlgType FMessageType = mtInformation;
  TMsgDlgButtons FButtons{mbOK};
  int FModalResult = 0;
  TWeak<TvxControl> FIcon;
  TWeak<TvxLayout> FButtonRow;
};
