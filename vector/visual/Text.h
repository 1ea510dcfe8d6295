#pragma once
// A text drawn with the shape's fill as its paint: aligned and wrapped in the local rectangle, sized to its text,
// or scaled so that its text fills the whole rectangle. Its bound value is its text.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Font.h"
#include "visual/Shape.h"

class TvxText : public TvxShape {
  DECLARE_CLASS(TvxText, TvxShape)
  static void DescribeClass(TClassBuilder<TvxText>& c);

 public:
  explicit TvxText(TComponent* AOwner);

  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);
  // Setting copies the font; that always reports a change, so an auto-sized text measures again.
  TvxFont& Font() const { return *FFont; }
  void SetFont(const TvxFont& Value);
  TvxTextAlign VertTextAlign() const { return FVertTextAlign; }
  void SetVertTextAlign(TvxTextAlign Value);
  TvxTextAlign HorzTextAlign() const { return FHorzTextAlign; }
  void SetHorzTextAlign(TvxTextAlign Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // Turning it on turns AutoSize off.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);

  // The font's change event.
  virtual void FontChanged(TPersistent* Sender);
  // Measures only while a host canvas is there: with wrapping the height follows the text, without it the width
  // does too; a vertically centred text keeps its height.
  void AdjustSize();
  // Lays the text out as its next paint on this thread will, which then finds it laid out (see LayOutText); false once
  // nothing more can be laid out ahead. A stretched text is measured first at its paint, and left to it. AAnswer runs
  // between the steps of a long text's layout.
  bool LayOut(const std::function<void()>& AAnswer = {});

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;
  void Paint() override;
  void Realign() override;
  // The box grown as far as the text layer's clip lets its glyphs reach (a stretched text's box alone).
  TvxRect GetInkRect() override;

 protected:
  ~TvxText() override;

 private:
  std::u16string FText;
  std::unique_ptr<TvxFont> FFont;
  TvxTextAlign FVertTextAlign = vgTextAlignCenter;
  TvxTextAlign FHorzTextAlign = vgTextAlignCenter;
  bool FWordWrap = true;
  bool FAutoSize = false;
  bool FStretch = false;
};
