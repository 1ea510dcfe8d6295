#pragma once
// How a 3D surface is drawn (colours, lighting, shading, filling, an optional texture) and the font of 3D text.
// Both are value objects owned by the shape whose property they are; changes are reported through OnChange.
#include <cstdint>
#include <memory>
#include <string>

#include "bitmaps/Bitmap.h"
#include "classlib/classlib.h"
#include "foundation/Font.h"
#include "values/Position.h"

enum TdxTexMode { dxTexModulate, dxTexReplace };
enum TdxShadeMode { dxFlat, dxGouraud };
enum TdxFillMode { dxSolid, dxWireframe };
enum TdxFontStyle { dxFontRegular, dxFontBold, dxFontItalic, dxFontBoldItalic };
template <>
const TEnumNames& EnumNames<TdxTexMode>();
template <>
const TEnumNames& EnumNames<TdxShadeMode>();
template <>
const TEnumNames& EnumNames<TdxFillMode>();
template <>
const TEnumNames& EnumNames<TdxFontStyle>();

class TdxMaterial : public TPersistent {
  DECLARE_CLASS(TdxMaterial, TPersistent)
  static void DescribeClass(TClassBuilder<TdxMaterial>& c);

 public:
  TdxMaterial();

  uint32_t DiffuseColor() const { return FDiffuse; }
  void SetDiffuseColor(uint32_t Value);
  uint32_t AmbientColor() const { return FAmbient; }
  void SetAmbientColor(uint32_t Value);
  // The colours as 3D colour text.
  std::string Diffuse() const;
  void SetDiffuse(const std::string& Value) { SetDiffuseColor(StringToColor3DText(Value)); }
  std::string Ambient() const;
  void SetAmbient(const std::string& Value) { SetAmbientColor(StringToColor3DText(Value)); }
  bool Lighting() const { return FLighting; }
  void SetLighting(bool Value);
  const std::string& Bitmap() const { return FBitmap; }
  void SetBitmap(const std::string& Value);
  TdxTexMode BitmapMode() const { return FBitmapMode; }
  void SetBitmapMode(TdxTexMode Value);
  // Kept within 0.01 .. 10.
  float BitmapTileX() const { return FBitmapTileX; }
  void SetBitmapTileX(float Value);
  float BitmapTileY() const { return FBitmapTileY; }
  void SetBitmapTileY(float Value);
  // Changes of the rectangle report nothing to the material.
  TdxBitmapRect& BitmapRect() const { return *FBitmapRect; }
  void SetBitmapRect(const TdxBitmapRect& Value) { FBitmapRect->Assign(&Value); }
  TdxFillMode FillMode() const { return FFillMode; }
  void SetFillMode(TdxFillMode Value);
  TdxShadeMode ShadeMode() const { return FShadeMode; }
  void SetShadeMode(TdxShadeMode Value);

  // Not owned: whoever sets it clears it before freeing the bitmap.
  TdxBitmap* Texture() const { return FTexture; }
  void SetTexture(TdxBitmap* Value);
  // The explicit texture, else the named bitmap of the moment; nil draws without texture.
  TdxBitmap* GetTexture() const;

  // Copies everything but the explicit texture.
  void Assign(const TPersistent* Source) override;
  // Assign, with Diffuse in place of the source's diffuse colour, reported as one change.
  void AssignWithDiffuse(const TdxMaterial& Source, uint32_t Diffuse);
  // Diffuse and Ambient 0, no bitmap name and no explicit texture, firing nothing: a canvas starts each frame so.
  void ClearForFrame();
  // No explicit texture, firing nothing.
  void ForgetTexture() { FTexture = nullptr; }

  TNotifyEvent OnChange;

 private:
  static uint32_t StringToColor3DText(const std::string& Value);
  void Changed() { OnChange(this); }
  void CopyFrom(const TdxMaterial& Source);

  uint32_t FAmbient = 0xFF303030;
  std::string FBitmap;
  TdxTexMode FBitmapMode = dxTexModulate;
  bool FLighting = true;
  TdxBitmap* FTexture = nullptr;
  TdxShadeMode FShadeMode = dxGouraud;
  TdxFillMode FFillMode = dxSolid;
  float FBitmapTileX = 1, FBitmapTileY = 1;
  std::unique_ptr<TdxBitmapRect> FBitmapRect;
  uint32_t FDiffuse = 0xFF707070;
};

class TdxFont : public TPersistent {
  DECLARE_CLASS(TdxFont, TPersistent)
  static void DescribeClass(TClassBuilder<TdxFont>& c);

 public:
  TdxFont() = default;

  float Size() const { return FSize; }
  void SetSize(float Value);
  // Compared with case: a family differing only in case is a change and is stored.
  const std::string& Family() const { return FFamily; }
  void SetFamily(const std::string& Value);
  TdxFontStyle Style() const { return FStyle; }
  void SetStyle(TdxFontStyle Value);

  // From a 3D or vector font; a vector style beyond bold-italic leaves Style as it was.
  void Assign(const TPersistent* Source) override;
  // Size := |Height|; a style set with underline or strike-out leaves Style as it was.
  void Assign(const TPlatformFont& Source);
  // Height := -Size rounded to the nearest integer.
  void AssignTo(TPlatformFont& Dest) const;

  TNotifyEvent OnChange;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  bool IsFamilyStored() const { return FFamily != "Tahoma"; }
  bool IsSizeStored() const { return FSize != 12; }

  float FSize = 12;
  std::string FFamily = "Tahoma";
  TdxFontStyle FStyle = dxFontRegular;
};
