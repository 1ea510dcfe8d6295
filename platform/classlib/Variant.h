#pragma once
// A variant value: what published properties, bindings and data exchange pass around.
#include <cstdint>
#include <string>
#include <variant>

class TPersistent;

enum class TVarType { Empty, Boolean, Integer, Double, String, WideString, Object };

class TVariant {
 public:
  TVariant() = default;
  TVariant(bool V) : FValue(V) {}
  TVariant(int V) : FValue(int64_t(V)) {}
  TVariant(unsigned V) : FValue(int64_t(V)) {}
  TVariant(long V) : FValue(int64_t(V)) {}
  TVariant(long long V) : FValue(int64_t(V)) {}
  TVariant(unsigned long V) : FValue(int64_t(V)) {}
  TVariant(float V) : FValue(double(V)) {}
  TVariant(double V) : FValue(V) {}
  TVariant(const char* V) : FValue(std::string(V)) {}
  TVariant(std::string V) : FValue(std::move(V)) {}
  TVariant(const char16_t* V) : FValue(std::u16string(V)) {}
  TVariant(std::u16string V) : FValue(std::move(V)) {}
  TVariant(TPersistent* V) : FValue(V) {}

  TVarType VarType() const { return static_cast<TVarType>(FValue.index()); }
  bool IsEmpty() const { return FValue.index() == 0; }

  // Conversions raise EConvertError when the value does not convert. Number text is locale-free.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
  std::u16string AsWideString() const;
  TPersistent* AsObject() const;

  bool operator==(const TVariant& Other) const { return FValue == Other.FValue; }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, std::u16string, TPersistent*> FValue;
};

// Locale-free number text shared by the class library: integers in decimal, doubles in the shortest form that
// reads back exactly.
std::string IntToStr(int64_t V);
std::string FloatToStrExact(double V);
// Whole text must be a number (blanks around it allowed); false otherwise.
bool TryStrToInt64(std::string_view S, int64_t& V);
bool TryStrToFloat(std::string_view S, double& V);
