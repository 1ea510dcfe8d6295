#pragma once
// The two concrete 3D animations: each writes one published property of its parent, or of an object reached
// from it along a dotted path such as "Position.X", through the property's own setter at every step.
#include <cstdint>
#include <string>

#include "objects/Animation.h"

// The property an animation writes, found on its first start.
class TdxAnimatedProperty {
 public:
  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  // The last component of PropertyName once resolved.
  const std::string& PropertyPath() const { return FPropertyPath; }
  // Nil until resolved, and again once the object is freed (the next start resolves anew).
  TPersistent* PropertyInstance() const { return FPropertyInstance.Get(); }

  // Walks the dotted path from AParent when nothing is resolved: a component naming an object property of the
  // current object moves to that object, any other component is skipped. A resolved path stays as it is.
  void Resolve(TdxObject* AParent);
  // The published property named PropertyPath on the instance, when it has one of a kind AcceptKind takes.
  const TPropInfo* Find(bool (*AcceptKind)(TPropKind)) const;

 private:
  std::string FPropertyPath;
  std::string FPropertyName;
  TWeak<TPersistent> FPropertyInstance;
};

class TdxFloatAnimation : public TdxAnimation, public IdxPropertyAnimation {
  DECLARE_CLASS(TdxFloatAnimation, TdxAnimation)
  static void DescribeClass(TClassBuilder<TdxFloatAnimation>& c);

 public:
  explicit TdxFloatAnimation(TComponent* AOwner);

  float StartValue() const { return FStartValue; }
  void SetStartValue(float Value) { FStartValue = Value; }
  float StopValue() const { return FStopValue; }
  void SetStopValue(float Value) { FStopValue = Value; }
  const std::string& PropertyName() const override { return FProperty.PropertyName(); }
  void SetPropertyName(const std::string& Value) { FProperty.SetPropertyName(Value); }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  const TdxAnimatedProperty& Property() const { return FProperty; }

  void Start() override;
  void ProcessAnimation() override;

 private:
  float FStartValue = 0;
  float FStopValue = 0;
  TdxAnimatedProperty FProperty;
  bool FStartFromCurrent = false;
};

class TdxColorAnimation : public TdxAnimation, public IdxPropertyAnimation {
  DECLARE_CLASS(TdxColorAnimation, TdxAnimation)
  static void DescribeClass(TClassBuilder<TdxColorAnimation>& c);

 public:
  explicit TdxColorAnimation(TComponent* AOwner);

  // 0xAARRGGBB; published as colour text.
  uint32_t StartColor() const { return FStartValue; }
  void SetStartColor(uint32_t Value) { FStartValue = Value; }
  uint32_t StopColor() const { return FStopValue; }
  void SetStopColor(uint32_t Value) { FStopValue = Value; }
  std::string StartValue() const;
  void SetStartValue(const std::string& Value);
  std::string StopValue() const;
  void SetStopValue(const std::string& Value);
  const std::string& PropertyName() const override { return FProperty.PropertyName(); }
  void SetPropertyName(const std::string& Value) { FProperty.SetPropertyName(Value); }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  const TdxAnimatedProperty& Property() const { return FProperty; }

  // A colour text property takes the colour's text, an integer property the colour itself.
  void Start() override;
  void ProcessAnimation() override;

 private:
  uint32_t FStartValue = 0xFFFFFFFF;
  uint32_t FStopValue = 0xFFFFFFFF;
  TdxAnimatedProperty FProperty;
  bool FStartFromCurrent = false;
};

// Registers both under "Animations" and makes AnimateFloat use the float animation.
void InitAnimationsModule();
void DoneAnimationsModule();
