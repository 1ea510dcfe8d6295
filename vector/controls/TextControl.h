#pragma once
// Controls that show a text of their own in their style's "text" part: the text, its font, alignment and wrapping
// live on the control and are handed to the part whenever a style copy is installed or one of them changes.
#include <memory>
#include <string>

#include "controls/Control.h"
#include "foundation/CanvasTypes.h"
#include "foundation/Font.h"

class TvxText;

class TvxTextControl : public TvxControl {
  DECLARE_CLASS(TvxTextControl, TvxControl)
  static void DescribeClass(TClassBuilder<TvxTextControl>& c);

 public:
  explicit TvxTextControl(TComponent* AOwner);

  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);
  TvxFont& Font() const { return *FFont; }
  void SetFont(const TvxFont& Value) { FFont->Assign(&Value); }
  TvxTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TvxTextAlign Value);
  TvxTextAlign VertTextAlign() const { return FVertTextAlign; }
  void SetVertTextAlign(TvxTextAlign Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);

  // The style's text part, or nil while there is none.
  TvxText* TextObject() const;

 protected:
  ~TvxTextControl() override;
  void ApplyStyle() override;
  // After a real change of Text; the part shows it already.
  virtual void TextChanged() {}
  // Whether Text is written to streams: a control that makes its text from other properties says no.
  virtual bool IsTextStored() const { return true; }
  // The name of the style part that shows the text; a window shows it as its title.
  virtual const char* TextPartName() const { return "text"; }
  // Subclasses whose look reads better aligned otherwise start with that alignment.
  TvxTextAlign FTextAlign = vgTextAlignCenter;

 private:
  void FontChanged(TPersistent* Sender);
  void UpdateTextObject();

  std::u16string FText;
  std::unique_ptr<TvxFont> FFont;
  TvxTextAlign FVertTextAlign = vgTextAlignCenter;
  bool FWordWrap = false;
};
