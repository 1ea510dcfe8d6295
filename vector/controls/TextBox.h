#pragma once
// Text boxes: one line of text typed (through the input method), placed and selected with the pointer and the keys,
// cut, copied and pasted through the desktop's clipboard, and taken back with undo; the text follows the caret
// when it is wider than the box. The number box does the same for a number, which it keeps between Min and Max
// and steps by keys, wheel and drag. Each has its HUD look, and a compound form beside a caption.
#include <memory>
#include <string>

#include "controls/Control.h"
#include "controls/TextEditor.h"
#include "foundation/CanvasTypes.h"
#include "foundation/Font.h"
#include "foundation/WideStrings.h"

class TvxLabel;
class TvxText;

enum TvxValueType { vgValueInteger, vgValueFloat };
template <>
const TEnumNames& EnumNames<TvxValueType>();

class TvxTextBox : public TvxControl, protected IvxTextEditingHost {
  DECLARE_CLASS(TvxTextBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxTextBox>& c);

 public:
  explicit TvxTextBox(TComponent* AOwner);

  const std::u16string& Text() const;
  // Line breaks become spaces; the caret goes to the end and nothing stays selected.
  void SetText(const std::u16string& Value);
  TvxFont& Font() const { return FEditing.Font(); }
  void SetFont(const TvxFont& Value) { FEditing.Font().Assign(&Value); }
  // Every real change of the text, typed or set.
  TNotifyEvent OnChange;

  // The caret and the selection, in UTF-16 units from the start.
  int CaretPosition() const { return FEditing.Editor().Caret().Col; }
  int SelStart() const { return FEditing.Editor().SelStart().Col; }
  int SelLength() const { return FEditing.Editor().SelEnd().Col - FEditing.Editor().SelStart().Col; }
  // The selection runs from AStart to the caret at AStart + ALength; both move to where a caret may stand.
  void SetSelection(int AStart, int ALength);
  std::u16string SelText() const { return FEditing.Editor().SelectedText(); }
  void SelectAll() { FEditing.SelectAll(); }
  void CopyToClipboard() { FEditing.CopyToClipboard(); }
  void CutToClipboard() { FEditing.CutToClipboard(); }
  // The clipboard's text replaces the selection; the event loop runs while another program hands it over.
  void PasteFromClipboard() { FEditing.PasteFromClipboard(); }
  bool Undo() { return FEditing.Undo(); }

  TVariant GetData() override { return TVariant(Text()); }
  void SetData(const TVariant& Value) override { SetText(Value.AsWideString()); }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void EnterFocus() override;
  void KillFocus() override;
  void Realign() override;

 protected:
  ~TvxTextBox() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  TvxTextEditor& Editor() { return FEditing.Editor(); }
  TvxTextView* View() const { return FEditing.View(); }
  // After every real change of the text; tells OnChange and the bound controls.
  virtual void TextChanged();
  virtual bool IsTextStored() const { return true; }
  // The caret to the point (own coordinates), the selection kept with AExtend.
  void PlaceCaret(float X, float Y, bool AExtend) { FEditing.PlaceCaret(X, Y, AExtend); }
  // Shows the caret where the editor has it and scrolls the text to keep it in view; after every move and edit.
  void Follow() override;
  // After an edit by the user: Follow, then the change is told when there was one.
  void Edited(bool AChanged) override;
  TvxPoint ToText(float X, float Y) override;
  void LinesReplaced() override;
  void FontChanged() override { Follow(); }

 private:
  void PlaceView();

  TvxTextEditing FEditing;
  TWeak<TvxText> FTextPart;
  TvxTextAlign FAlign = vgTextAlignNear;
  float FScrollX = 0;
};

class TvxNumberBox : public TvxTextBox {
  DECLARE_CLASS(TvxNumberBox, TvxTextBox)
  static void DescribeClass(TClassBuilder<TvxNumberBox>& c);

 public:
  explicit TvxNumberBox(TComponent* AOwner);

  // Rounded to a whole number for vgValueInteger, then kept between Min and Max (Min when Max lies below it).
  // A change tells OnChange; the same value, or one that is not finite, changes nothing.
  float Value() const { return FValue; }
  void SetValue(float Value);
  float Min() const { return FMin; }
  void SetMin(float Value);
  float Max() const { return FMax; }
  void SetMax(float Value);
  TvxValueType ValueType() const { return FValueType; }
  void SetValueType(TvxValueType Value);
  // The small step: Up and Down, a wheel notch, a few pixels dragged sideways. The large step: PageUp and
  // PageDown, a few pixels dragged up or down.
  float HorzIncrement() const { return FHorzIncrement; }
  void SetHorzIncrement(float Value);
  float VertIncrement() const { return FVertIncrement; }
  void SetVertIncrement(float Value);
  // The text typed so far becomes the value (kept in range), or the value's text comes back when it is no number.
  // Enter, leaving the box and every step commit; typing alone leaves the value as it is.
  void Commit();

  TVariant GetData() override { return TVariant(FValue); }
  void SetData(const TVariant& Value) override;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // Enter commits before a default button acts on it.
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  void KillFocus() override;

 protected:
  ~TvxNumberBox() override = default;
  void TextChanged() override;
  bool IsTextStored() const override { return false; }
  std::u16string Filtered(std::u16string_view AText) const override;
  // The typed text committed, then the value moved by ADelta.
  void Step(double ADelta);

 private:
  float Kept(double AValue) const;
  // Stores a value already kept and tells of it; AShow writes its text into the box.
  void ChangeValue(float AValue, bool AShow);
  void ShowValue();

  float FValue = 0;
  float FMin = 0;
  float FMax = 100;
  TvxValueType FValueType = vgValueFloat;
  float FHorzIncrement = 1;
  float FVertIncrement = 5;
  bool FPressed = false;
  bool FDragging = false;
  TvxPoint FPressAt{0, 0};
  TvxPoint FDragLast{0, 0};
  TvxPoint FDragRest{0, 0};
};

class TvxHudTextBox : public TvxTextBox {
  DECLARE_CLASS(TvxHudTextBox, TvxTextBox)

 public:
  explicit TvxHudTextBox(TComponent* AOwner) : TvxTextBox(AOwner) {}

 protected:
  ~TvxHudTextBox() override = default;
};

class TvxHudNumberBox : public TvxNumberBox {
  DECLARE_CLASS(TvxHudNumberBox, TvxNumberBox)

 public:
  explicit TvxHudNumberBox(TComponent* AOwner) : TvxNumberBox(AOwner) {}

 protected:
  ~TvxHudNumberBox() override = default;
};

// A text box with round ends.
class TvxRoundTextBox : public TvxTextBox {
  DECLARE_CLASS(TvxRoundTextBox, TvxTextBox)

 public:
  explicit TvxRoundTextBox(TComponent* AOwner) : TvxTextBox(AOwner) {}

 protected:
  ~TvxRoundTextBox() override = default;
};

class TvxHudRoundTextBox : public TvxRoundTextBox {
  DECLARE_CLASS(TvxHudRoundTextBox, TvxRoundTextBox)

 public:
  explicit TvxHudRoundTextBox(TComponent* AOwner) : TvxRoundTextBox(AOwner) {}

 protected:
  ~TvxHudRoundTextBox() override = default;
};

// A caption on the left and a text box filling the rest; its data and OnChange are the box's.
class TvxCompoundTextBox : public TvxControl {
  DECLARE_CLASS(TvxCompoundTextBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxCompoundTextBox>& c);

 public:
  explicit TvxCompoundTextBox(TComponent* AOwner);

  TvxLabel* Label() const { return FLabel.Get(); }
  TvxTextBox* TextBox() const { return FTextBox.Get(); }
  // The caption.
  const std::u16string& Text() const;
  void SetText(const std::u16string& Value);
  TNotifyEvent OnChange;

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxCompoundTextBox() override = default;

 private:
  void BoxChanged(TPersistent* Sender);

  TWeak<TvxLabel> FLabel;
  TWeak<TvxTextBox> FTextBox;
};

// A caption on the left and a number box filling the rest, whose value, range, steps and OnChange it shows.
class TvxCompoundNumberBox : public TvxControl {
  DECLARE_CLASS(TvxCompoundNumberBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxCompoundNumberBox>& c);

 public:
  explicit TvxCompoundNumberBox(TComponent* AOwner);

  TvxLabel* Label() const { return FLabel.Get(); }
  TvxNumberBox* NumberBox() const { return FNumberBox.Get(); }
  const std::u16string& Text() const;
  void SetText(const std::u16string& Value);
  TvxValueType ValueType() const;
  void SetValueType(TvxValueType Value);
  float Min() const;
  void SetMin(float Value);
  float Max() const;
  void SetMax(float Value);
  float Value() const;
  void SetValue(float Value);
  float HorzIncrement() const;
  void SetHorzIncrement(float Value);
  float VertIncrement() const;
  void SetVertIncrement(float Value);
  TNotifyEvent OnChange;

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxCompoundNumberBox() override = default;

 private:
  void BoxChanged(TPersistent* Sender);

  TWeak<TvxLabel> FLabel;
  TWeak<TvxNumberBox> FNumberBox;
};
