#pragma once
// Animations that move one published property of their parent, or of an object reached from it by a dotted path
// ("Fill.Color", "Margins.Top", "Parent.Opacity"): colours, gradient stops, floats, bounds and bitmaps.
#include <memory>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "foundation/Brush.h"
#include "visual/Animation.h"

// The animated property: the object that holds it, found once by walking the path's object properties from the
// animation's parent, and the name of the property on it. The object is held weakly: it may be freed (its parent
// moved away, its holder replaced) while the animation lives, and a target that is gone is looked for again.
class TvxAnimatedProperty {
 public:
  // Walks APath from AParent unless a live target is held; a part that names no object property is skipped.
  void Resolve(TvxObject* AParent, const std::string& APath);
  TPersistent* Target() const { return FTarget.Get(); }
  // The target's published property of that name; nil without one.
  const TPropInfo* Prop() const;

  // Colour text in a string property, or the colour itself in an integer property; false for any other kind.
  bool ReadColor(TvxColor& AColor) const;
  void WriteColor(TvxColor AColor) const;
  // A Single or Double property.
  bool ReadFloat(float& AValue) const;
  void WriteFloat(float AValue) const;
  // The persistent object an object property holds; nil for anything else.
  TPersistent* ObjectValue() const;

 private:
  TWeak<TPersistent> FTarget;
  std::string FPropName;
};

class TvxColorAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxColorAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxColorAnimation>& c);

 public:
  explicit TvxColorAnimation(TComponent* AOwner);

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  // Colour text: read with StringToColor, written with ColorToString.
  std::string StartValue() const { return ColorToString(FStartColor); }
  void SetStartValue(const std::string& Value) { FStartColor = StringToColor(Value); }
  std::string StopValue() const { return ColorToString(FStopColor); }
  void SetStopValue(const std::string& Value) { FStopColor = StringToColor(Value); }

  TPersistent* Target() const { return FProperty.Target(); }

  void Start() override;
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  TvxColor FStartColor = 0xFFFFFFFF;
  TvxColor FStopColor = 0xFFFFFFFF;
  TvxAnimatedProperty FProperty;
};

// Moves the stop colours of a gradient that both values have; offsets stay.
class TvxGradientAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxGradientAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxGradientAnimation>& c);

 public:
  explicit TvxGradientAnimation(TComponent* AOwner);
  ~TvxGradientAnimation() override;

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  TvxGradient& StartValue() const { return *FStartValue; }
  void SetStartValue(const TvxGradient& Value) { FStartValue->Assign(&Value); }
  TvxGradient& StopValue() const { return *FStopValue; }
  void SetStopValue(const TvxGradient& Value) { FStopValue->Assign(&Value); }

  TPersistent* Target() const { return FProperty.Target(); }

  void Start() override;
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  std::unique_ptr<TvxGradient> FStartValue;
  std::unique_ptr<TvxGradient> FStopValue;
  TvxAnimatedProperty FProperty;
};

class TvxFloatAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxFloatAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxFloatAnimation>& c);

 public:
  explicit TvxFloatAnimation(TComponent* AOwner);

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  float StartValue() const { return FStartValue; }
  void SetStartValue(float Value) { FStartValue = Value; }
  float StopValue() const { return FStopValue; }
  void SetStopValue(float Value) { FStopValue = Value; }

  TPersistent* Target() const { return FProperty.Target(); }

  void Start() override;
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  float FStartValue = 0;
  float FStopValue = 0;
  TvxAnimatedProperty FProperty;
};

// Moves the four sides of a bounds object (Margins, Padding) together.
class TvxRectAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxRectAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxRectAnimation>& c);

 public:
  explicit TvxRectAnimation(TComponent* AOwner);
  ~TvxRectAnimation() override;

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  TvxBounds& StartValue() const { return *FStartValue; }
  void SetStartValue(const TvxBounds& Value) { FStartValue->Assign(&Value); }
  TvxBounds& StopValue() const { return *FStopValue; }
  void SetStopValue(const TvxBounds& Value) { FStopValue->Assign(&Value); }

  TPersistent* Target() const { return FProperty.Target(); }

  void Start() override;
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  std::unique_ptr<TvxBounds> FStartValue;
  std::unique_ptr<TvxBounds> FStopValue;
  std::unique_ptr<TvxBounds> FCurrent;
  TvxAnimatedProperty FProperty;
};

// Cross-fades from StartValue to StopValue; the target always receives a bitmap of StartValue's size.
class TvxBitmapAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxBitmapAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxBitmapAnimation>& c);

 public:
  explicit TvxBitmapAnimation(TComponent* AOwner);
  ~TvxBitmapAnimation() override;

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  TvxBitmap& StartValue() const { return *FStartValue; }
  void SetStartValue(const TvxBitmap& Value) { FStartValue->Assign(&Value); }
  TvxBitmap& StopValue() const { return *FStopValue; }
  void SetStopValue(const TvxBitmap& Value) { FStopValue->Assign(&Value); }

  TPersistent* Target() const { return FProperty.Target(); }

  // Resolves the path itself on the first call.
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  std::unique_ptr<TvxBitmap> FStartValue;
  std::unique_ptr<TvxBitmap> FStopValue;
  std::unique_ptr<TvxBitmap> FWork;
  TvxAnimatedProperty FProperty;
};
