/*
 * Converts a variant's stored value to the type a caller asks for, and holds the number-text
 * helpers this relies on. Each conversion switches on the stored type: numbers and booleans
 * convert directly, while both string kinds pass through AsString and are then parsed as UTF-8
 * text. An empty variant yields the target's zero value, and an object converts only through
 * AsObject. A value that does not fit ends in the EConvertError built by CannotConvert.
 */
#include "Variant.h"

#include <charconv>
#include <cmath>

#include "Errors.h"
#include "StrUtils.h"

std::string IntToStr(int64_t V) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, V);
  // to_chars writes no terminating zero, so the end pointer sets the length. The longest int64_t
  // text has 20 characters, well within the buffer.
  return std::string(buf, r.ptr);
}

std::string FloatToStrExact(double V) {
  // NaN and the infinities get fixed spellings here. TryStrToFloat refuses them, so these texts do
  // not convert back to a number.
  if (std::isnan(V)) return "Nan";
  if (std::isinf(V)) return V > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, V);
  return std::string(buf, r.ptr);
}

// Strips every byte up to and including the space, control characters too. The unsigned cast keeps
// UTF-8 bytes above 127 from looking negative and being stripped.
static std::string_view Trim(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

bool TryStrToInt64(std::string_view S, int64_t& V) {
  S = Trim(S);
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  if (S.empty()) return false;
  auto r = std::from_chars(S.data(), S.data() + S.size(), V);
  // The end check refuses trailing text: "12x" parses as 12 but returns false. V may already be
  // overwritten then, so use it only after true. Numbers outside the 64-bit range also fail.
  return r.ec == std::errc() && r.ptr == S.data() + S.size();
}

bool TryStrToFloat(std::string_view S, double& V) {
  S = Trim(S);
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  if (S.empty()) return false;
  // from_chars would take "inf" and "nan"; number text never holds them.
  char c = S.front() == '-' && S.size() > 1 ? S[1] : S.front();
  if (!((c >= '0' && c <= '9') || c == '.')) return false;
  auto r = std::from_chars(S.data(), S.data() + S.size(), V, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == S.data() + S.size();
}

// Returns the exception for the caller to throw. The names must stay in the order of TVarType,
// which in turn must match the order of the alternatives in FValue, since VarType is a cast of its
// index.
static EConvertError CannotConvert(const TVariant& V, const char* To) {
  static const char* names[] = {"Empty", "Boolean", "Integer", "Double", "String", "WideString", "Object"};
  return EConvertError(FormatMessage("Could not convert variant of type (%s) into type (%s)",
                                     {names[static_cast<int>(V.VarType())], To}));
}

bool TVariant::AsBoolean() const {
  switch (VarType()) {
    case TVarType::Empty:
      return false;
    case TVarType::Boolean:
      return std::get<bool>(FValue);
    case TVarType::Integer:
      return std::get<int64_t>(FValue) != 0;
    case TVarType::Double:
      return std::get<double>(FValue) != 0;
    case TVarType::String:
    case TVarType::WideString: {
      // Text is true or false by word in any ASCII case, or else by whole number: "TRUE" and "2"
      // give true, "0" gives false, and "1.5" or an empty string raises.
      std::string s = AsString();
      if (SameText(s, "true")) return true;
      if (SameText(s, "false")) return false;
      int64_t i;
      if (TryStrToInt64(s, i)) return i != 0;
      throw CannotConvert(*this, "Boolean");
    }
    case TVarType::Object:
      break;
  }
  throw CannotConvert(*this, "Boolean");
}

int64_t TVariant::AsInteger() const {
  switch (VarType()) {
    case TVarType::Empty:
      return 0;
    case TVarType::Boolean:
      return std::get<bool>(FValue) ? 1 : 0;
    case TVarType::Integer:
      return std::get<int64_t>(FValue);
    case TVarType::Double: {
      // Rounds by the current rounding mode, by default to the nearest with ties to even: 2.5
      // gives 2 and 3.5 gives 4.
      double d = std::nearbyint(std::get<double>(FValue));
      // The upper bound is exclusive because 2^63 is one more than the largest int64_t, and
      // casting it would be undefined. The negated form also catches NaN, for which both
      // comparisons are false.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw CannotConvert(*this, "Int64");
      return static_cast<int64_t>(d);
    }
    case TVarType::String:
    case TVarType::WideString: {
      int64_t i;
      if (TryStrToInt64(AsString(), i)) return i;
      throw CannotConvert(*this, "Int64");
    }
    case TVarType::Object:
      break;
  }
  throw CannotConvert(*this, "Int64");
}

double TVariant::AsFloat() const {
  switch (VarType()) {
    case TVarType::Empty:
      return 0;
    case TVarType::Boolean:
      return std::get<bool>(FValue) ? 1 : 0;
    case TVarType::Integer:
      // Integers beyond 2^53 may lose their low digits here: 9007199254740993 becomes
      // 9007199254740992.
      return static_cast<double>(std::get<int64_t>(FValue));
    case TVarType::Double:
      return std::get<double>(FValue);
    case TVarType::String:
    case TVarType::WideString: {
      double d;
      if (TryStrToFloat(AsString(), d)) return d;
      throw CannotConvert(*this, "Double");
    }
    case TVarType::Object:
      break;
  }
  throw CannotConvert(*this, "Double");
}

std::string TVariant::AsString() const {
  switch (VarType()) {
    case TVarType::Empty:
      return "";
    case TVarType::Boolean:
      return std::get<bool>(FValue) ? "True" : "False";
    case TVarType::Integer:
      return IntToStr(std::get<int64_t>(FValue));
    case TVarType::Double:
      return FloatToStrExact(std::get<double>(FValue));
    case TVarType::String:
      return std::get<std::string>(FValue);
    case TVarType::WideString:
      return Utf16ToUtf8(std::get<std::u16string>(FValue));
    case TVarType::Object:
      break;
  }
  throw CannotConvert(*this, "String");
}

std::u16string TVariant::AsWideString() const {
  if (VarType() == TVarType::WideString) return std::get<std::u16string>(FValue);
  // Other types are formatted as UTF-8 first, so an object raises from AsString, with "String" as
  // the target named in the message.
  return Utf8ToUtf16(AsString());
}

TPersistent* TVariant::AsObject() const {
  // Empty stands for no object and gives a null pointer, so callers must check the result.
  if (VarType() == TVarType::Empty) return nullptr;
  if (VarType() == TVarType::Object) return std::get<TPersistent*>(FValue);
  throw CannotConvert(*this, "Object");
}
