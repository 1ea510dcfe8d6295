#pragma once
// Key-frame animations: a colour or a float moved through a list of keys, each a position in the run and a value.
// Keys are used in the order they are listed, never sorted.
#include <memory>
#include <string>

#include "visual/PropertyAnimation.h"

class TvxKey : public TCollectionItem {
  DECLARE_CLASS(TvxKey, TCollectionItem)
  static void DescribeClass(TClassBuilder<TvxKey>& c);

 public:
  TvxKey() = default;

  float Key() const { return FKey; }
  // Clamped into 0 .. 1; NaN is ignored.
  void SetKey(float Value);

  void Assign(const TPersistent* Source) override;

 private:
  float FKey = 0;
};

class TvxColorKey : public TvxKey {
  DECLARE_CLASS(TvxColorKey, TvxKey)
  static void DescribeClass(TClassBuilder<TvxColorKey>& c);

 public:
  TvxColorKey() = default;

  // Colour text, kept as written and read with StringToColor when used.
  const std::string& Value() const { return FValue; }
  void SetValue(const std::string& AValue) { FValue = AValue; }

  void Assign(const TPersistent* Source) override;

 private:
  std::string FValue;
};

class TvxFloatKey : public TvxKey {
  DECLARE_CLASS(TvxFloatKey, TvxKey)
  static void DescribeClass(TClassBuilder<TvxFloatKey>& c);

 public:
  TvxFloatKey() = default;

  float Value() const { return FValue; }
  void SetValue(float AValue) { FValue = AValue; }

  void Assign(const TPersistent* Source) override;

 private:
  float FValue = 0;
};

// The keys of one animation, all of one TvxKey class.
class TvxKeys : public TCollection {
  DECLARE_CLASS(TvxKeys, TCollection)

 public:
  explicit TvxKeys(const TClassInfo& AItemClass) : TCollection(AItemClass) {}
  // Raises EListError outside the collection.
  TvxKey* GetKey(int Index) const { return static_cast<TvxKey*>(Items(Index)); }
  // The pair of neighbouring keys around AProgress, the first in list order with Key(i) <= AProgress <=
  // Key(i + 1), and the progress between them; false without such a pair or when the pair has no length.
  bool FindKeys(float AProgress, int& AIndex, float& ALocal) const;
};

class TvxColorKeyAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxColorKeyAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxColorKeyAnimation>& c);

 public:
  explicit TvxColorKeyAnimation(TComponent* AOwner);
  ~TvxColorKeyAnimation() override;

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  // TvxColorKey items.
  TvxKeys& Keys() const { return *FKeys; }
  void SetKeys(const TvxKeys& Value) { FKeys->Assign(&Value); }

  TPersistent* Target() const { return FProperty.Target(); }

  void Start() override;
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  std::unique_ptr<TvxKeys> FKeys;
  TvxAnimatedProperty FProperty;
};

class TvxFloatKeyAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxFloatKeyAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxFloatKeyAnimation>& c);

 public:
  explicit TvxFloatKeyAnimation(TComponent* AOwner);
  ~TvxFloatKeyAnimation() override;

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  // TvxFloatKey items.
  TvxKeys& Keys() const { return *FKeys; }
  void SetKeys(const TvxKeys& Value) { FKeys->Assign(&Value); }

  TPersistent* Target() const { return FProperty.Target(); }

  void Start() override;
  void ProcessAnimation() override;

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  std::unique_ptr<TvxKeys> FKeys;
  TvxAnimatedProperty FProperty;
};
