#pragma once
// The memo: lines of text edited as a text box edits its line, with Enter breaking lines, Up, Down, PageUp and
// PageDown moving between them, and the text scrolled to keep the caret in view. Lines are not wrapped. Only the
// lines in view are drawn and only edited lines measured again, so a long text stays quick to type in. With its HUD
// look, and a compound form beside a caption.
#include <memory>
#include <string>

#include "controls/ScrollBox.h"
#include "controls/TextEditor.h"
#include "foundation/Font.h"
#include "foundation/WideStrings.h"

class TvxLabel;

class TvxMemo : public TvxScrollBox, protected IvxTextEditingHost {
  DECLARE_CLASS(TvxMemo, TvxScrollBox)
  static void DescribeClass(TClassBuilder<TvxMemo>& c);

 public:
  explicit TvxMemo(TComponent* AOwner);

  TvxWideStrings& Lines() const { return FEditing.Lines(); }
  void SetLines(const TvxWideStrings& Value) { FEditing.Lines().Assign(&Value); }
  TvxFont& Font() const { return FEditing.Font(); }
  void SetFont(const TvxFont& Value) { FEditing.Font().Assign(&Value); }
  // The lines joined with LF; setting splits at LF, CR LF and CR (a closing break leaves an empty last line).
  std::u16string Text() const { return FEditing.Editor().Text(); }
  void SetText(const std::u16string& Value);
  // Every real change of the lines, typed or made from outside.
  TNotifyEvent OnChange;

  TvxTextPos CaretPosition() const { return FEditing.Editor().Caret(); }
  TvxTextPos SelStart() const { return FEditing.Editor().SelStart(); }
  TvxTextPos SelEnd() const { return FEditing.Editor().SelEnd(); }
  // The selection from AFrom to the caret at ATo; both move to where a caret may stand.
  void SetSelection(TvxTextPos AFrom, TvxTextPos ATo);
  std::u16string SelText() const { return FEditing.Editor().SelectedText(); }
  void SelectAll() { FEditing.SelectAll(); }
  void CopyToClipboard() { FEditing.CopyToClipboard(); }
  void CutToClipboard() { FEditing.CutToClipboard(); }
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

 protected:
  ~TvxMemo() override;
  void ApplyStyle() override;
  float LineStep(bool AVertical) const override;
  TvxPoint ToText(float X, float Y) override;
  void Follow() override;
  void Edited(bool AChanged) override;
  void LinesReplaced() override;
  void FontChanged() override;
  // A page keeps a line of the last one in view.
  int PageLines() override;

 private:
  // The view as large as the text, so the box scrolls over all of it.
  void SizeView();
  void Changed();

  TvxTextEditing FEditing;
};

class TvxHudMemo : public TvxMemo {
  DECLARE_CLASS(TvxHudMemo, TvxMemo)

 public:
  explicit TvxHudMemo(TComponent* AOwner) : TvxMemo(AOwner) {}

 protected:
  ~TvxHudMemo() override = default;
};

// A caption at the top left and a memo filling the rest; its data and OnChange are the memo's.
class TvxCompoundMemo : public TvxControl {
  DECLARE_CLASS(TvxCompoundMemo, TvxControl)
  static void DescribeClass(TClassBuilder<TvxCompoundMemo>& c);

 public:
  explicit TvxCompoundMemo(TComponent* AOwner);

  TvxLabel* Label() const { return FLabel.Get(); }
  TvxMemo* Memo() const { return FMemo.Get(); }
  // The caption.
  const std::u16string& Text() const;
  void SetText(const std::u16string& Value);
  TNotifyEvent OnChange;

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxCompoundMemo() override = default;

 private:
  void MemoChanged(TPersistent* Sender);

  TWeak<TvxLabel> FLabel;
  TWeak<TvxMemo> FMemo;
};
