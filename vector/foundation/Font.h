#pragma once
// The font of a text: family, size in canvas pixels and one style value.
#include <cstdint>
#include <string>

#include "classlib/classlib.h"

enum TvxFontStyle { vgFontRegular, vgFontBold, vgFontItalic, vgFontBoldItalic, vgFontUnderline, vgFontStrikeout };
template <>
const TEnumNames& EnumNames<TvxFontStyle>();

enum TPlatformFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TPlatformFontStyles = TSet<TPlatformFontStyle>;

// A font as the platform's font chooser describes it. Height is in pixels, negative for the character height
// without the internal leading.
struct TPlatformFont {
  std::string Name;
  int32_t Height = 0;
  TPlatformFontStyles Style;
};

class TvxFont : public TPersistent {
  DECLARE_CLASS(TvxFont, TPersistent)
  static void DescribeClass(TClassBuilder<TvxFont>& c);

 public:
  TvxFont() = default;

  float Size() const { return FSize; }
  void SetSize(float Value);
  // Compared with case: a family differing only in case is a change and is stored.
  const std::string& Family() const { return FFamily; }
  void SetFamily(const std::string& Value);
  TvxFontStyle Style() const { return FStyle; }
  void SetStyle(TvxFontStyle Value);

  void Assign(const TPersistent* Source) override;
  // Size := |Height|; a style set with underline or strike-out leaves Style as it was.
  void Assign(const TPlatformFont& Source);
  // Height := -Size rounded half to even; underline and strike-out styles leave the platform style as it was.
  void AssignTo(TPlatformFont& Dest) const;

  TNotifyEvent OnChanged;

 protected:
  using TPersistent::AssignTo;

 private:
  bool IsFamilyStored() const { return FFamily != DefaultFamily; }
  static constexpr const char* DefaultFamily = "Tahoma";

  float FSize = 11;
  std::string FFamily = DefaultFamily;
  TvxFontStyle FStyle = vgFontRegular;
};
