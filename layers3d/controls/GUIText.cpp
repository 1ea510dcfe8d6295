/*
 * Sets up a screen layer around a single text object and publishes that object's font, fill and
 * text as the layer's own properties. Those accessors go straight to FTextObject, so they can be
 * used only once the constructor has created it.
 */
#include "controls/GUIText.h"

const TClassInfo& TdxGUIText::StaticClassInfo() { return ClassInfoOf<TdxGUIText>("TdxGUIText"); }

void TdxGUIText::DescribeClass(TClassBuilder<TdxGUIText>& c) {
  c.Property("LayerAlign", &TdxGUIText::LayerAlign, &TdxGUIText::SetLayerAlign).NoDefault();
  c.Property("Font", &TdxGUIText::Font, &TdxGUIText::SetFont);
  c.Property("Fill", &TdxGUIText::Fill, &TdxGUIText::SetFill);
  c.Property("Text", &TdxGUIText::Text, &TdxGUIText::SetText);
  c.Property("TextRendering", &TdxGUIText::TextRendering, &TdxGUIText::SetTextRendering).Default(vgAntiAlias);
  // This default and the one for ZWrite repeat what the constructor sets, so they have to change
  // together.
  c.Property("HitTest", &TdxGUIText::HitTest, &TdxGUIText::SetHitTest).Default(false);
  c.Property("ZWrite", &TdxGUIText::ZWrite, &TdxGUIText::SetZWrite).Default(false);
}

TdxGUIText::TdxGUIText(TComponent* AOwner) : TdxCustomObjectLayer(AOwner) {
  SetProjection(dxProjectionScreen);
  SetWidth(256);
  SetHeight(256);
  SetZWrite(false);
  SetHitTest(false);
  FTextObject = new TvxText(this);
  FTextObject->SetLocked(true);
  FTextObject->SetStored(false);
  // The first root is fitted to the whole buffer, now and at every resize.
  TvxSceneHost::AddObject(FTextObject);
}
