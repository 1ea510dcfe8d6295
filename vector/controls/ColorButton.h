#pragma once
// The colour button: shows its Color in the style's "fill" part and, when clicked, opens the platform's colour
// chooser on it. Color is colour text, "#AARRGGBB"; OnChange tells each real change, from the chooser or from
// code. Controls docked on it lie over the colour.
#include <string>

#include "controls/Buttons.h"
#include "foundation/Color.h"

class TvxColorButton : public TvxButton {
  DECLARE_CLASS(TvxColorButton, TvxButton)
  static void DescribeClass(TClassBuilder<TvxColorButton>& c);

 public:
  explicit TvxColorButton(TComponent* AOwner);

  // Any colour text reads (names, integers, "#" with hex digits); it is kept as "#AARRGGBB".
  std::string Color() const { return ColorToString(FColor); }
  void SetColor(const std::string& Value) { SetColorValue(StringToColor(Value)); }
  TvxColor ColorValue() const { return FColor; }
  void SetColorValue(TvxColor Value);
  TNotifyEvent OnChange;

  // Opens the colour chooser; a colour chosen there becomes Color.
  void Click() override;

 protected:
  ~TvxColorButton() override = default;
  void ApplyStyle() override;

 private:
  void UpdateFill();

  TvxColor FColor = 0xFF000000;
};
