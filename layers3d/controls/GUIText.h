#pragma once
// A screen-aligned vector layer that shows one text filling the layer. The text is the layer's own: locked, not
// stored, and reached through the layer's Text, Font and Fill, which streams carry.
#include <string>

#include "vglayer/ObjectLayer.h"
#include "visual/Text.h"

class TdxGUIText : public TdxCustomObjectLayer {
  DECLARE_CLASS(TdxGUIText, TdxCustomObjectLayer)
  static void DescribeClass(TClassBuilder<TdxGUIText>& c);

 public:
  explicit TdxGUIText(TComponent* AOwner);

  TvxText& TextObject() const { return *FTextObject; }
  // The text's font and fill, not the layer's background; setting copies.
  TvxFont& Font() const { return FTextObject->Font(); }
  void SetFont(const TvxFont& Value) { FTextObject->Font().Assign(&Value); }
  TvxBrush& Fill() const { return FTextObject->Fill(); }
  void SetFill(const TvxBrush& Value) { FTextObject->Fill().Assign(&Value); }
  const std::u16string& Text() const { return FTextObject->Text(); }
  void SetText(const std::u16string& Value) { FTextObject->SetText(Value); }

 private:
  // Owned by the layer as its component, freed with it.
  TvxText* FTextObject = nullptr;
};
