/*
 * Converts variants into the ordinals, set masks and integers that the generated property setters
 * pass on. Each function checks the value against the TPropInfo first, so a name or number outside
 * the described range raises an exception before the object is touched.
 */
#include "ClassBuilder.h"

#include "StrUtils.h"

namespace classlib_detail {

int64_t EnumFromVariant(const TVariant& Value, const TPropInfo& Prop) {
  if (Value.VarType() == TVarType::String || Value.VarType() == TVarType::WideString) {
    int64_t v = Prop.ValueOfName(Value.AsString());
    if (v < 0)
      throw EPropertyError(FormatMessage("Invalid enumeration value \"%s\" for %s", {Value.AsString(), Prop.Name}));
    return v;
  }
  // A number must index Names: with three names 0 to 2 pass, and a property without names accepts
  // none.
  int64_t v = Value.AsInteger();
  if (!Prop.Names || v < 0 || v >= static_cast<int64_t>(Prop.Names->size()))
    throw EPropertyError(FormatMessage("Invalid enumeration value %s for %s", {IntToStr(v), Prop.Name}));
  return v;
}

uint32_t SetFromVariant(const TVariant& Value, const TPropInfo& Prop) {
  size_t count = Prop.Names ? Prop.Names->size() : 0;
  if (Value.VarType() == TVarType::String || Value.VarType() == TVarType::WideString) {
    // "[a, b]" or "a,b"
    std::string s = Value.AsString();
    uint32_t mask = 0;
    std::string item;
    // Adds the collected name's bit and empties the buffer; the early return lets brackets, commas
    // and blanks follow one another. With ordinals a=0 and c=2, "[a, c]" gives 1 | 4 = 5.
    auto flush = [&] {
      if (item.empty()) return;
      int64_t v = Prop.ValueOfName(item);
      if (v < 0 || v >= 32) throw EPropertyError(FormatMessage("Invalid set element \"%s\" for %s", {item, Prop.Name}));
      mask |= 1u << v;
      item.clear();
    };
    for (char c : s) {
      if (c == '[' || c == ']' || c == ',' || static_cast<unsigned char>(c) <= ' ')
        flush();
      else
        item += c;
    }
    flush();
    return mask;
  }
  int64_t v = Value.AsInteger();
  // Three names allow the mask 7, so 8 is rejected; from 32 names on, all 32 bits are allowed.
  uint64_t allowed = count >= 32 ? 0xFFFFFFFFull : ((1ull << count) - 1);
  if (v < 0 || (static_cast<uint64_t>(v) & ~allowed))
    throw EPropertyError(FormatMessage("Invalid set value %s for %s", {IntToStr(v), Prop.Name}));
  return static_cast<uint32_t>(v);
}

int64_t IntegerFromVariant(const TVariant& Value, const TPropInfo& Prop) {
  int64_t v = Value.AsInteger();
  if (v < Prop.MinValue || v > Prop.MaxValue)
    throw EConvertError(FormatMessage("Range check error: %s for %s", {IntToStr(v), Prop.Name}));
  return v;
}

void InvalidObject(const TPropInfo& Prop) {
  throw EPropertyError(FormatMessage("Invalid property value for %s", {Prop.Name}));
}

}  // namespace classlib_detail
