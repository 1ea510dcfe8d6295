#pragma once
// The neutral tree of a component stream: what a "TPF0" stream or its text holds, with no class behind it.
// The object layer reads a tree into objects and writes objects into a tree; the conversions below move a tree
// to and from the binary form. Every value keeps its original type code, so binary -> tree -> binary gives the
// same bytes for any stream the reader accepts.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Extended.h"
#include "StreamBytes.h"

namespace plat::classlib {

// The value type byte of the binary form. The codes are fixed by the format.
enum class ValueType : uint8_t {
  Null = 0,         // no payload; ends lists, so never a list item
  List = 1,         // values until a 0 byte
  Int8 = 2,
  Int16 = 3,
  Int32 = 4,
  Extended = 5,     // 10-byte extended float
  String = 6,       // byte string of at most 255 bytes
  Ident = 7,        // identifier, enumeration name, method name, component reference
  False = 8,
  True = 9,
  Binary = 10,      // 32-bit byte count, then the bytes
  Set = 11,         // element names ended by an empty name
  LString = 12,     // byte string with a 32-bit length
  Nil = 13,
  Collection = 14,  // items, each a property list, until a 0 byte
  Single = 15,      // 4-byte IEEE single
  Currency = 16,    // 64-bit integer count of ten-thousandths
  Date = 17,        // 8-byte IEEE double, days since 1899-12-30
  WString = 18,     // UTF-16 with a 32-bit count of code units
  Int64 = 19,
  UTF8String = 20,  // UTF-8 bytes with a 32-bit length
  UString = 21,     // UTF-16 exactly like WString (written by newer writers)
  QWord = 22,       // unsigned 64-bit
};
constexpr uint8_t MaxValueType = 22;

// Filer flags: the low nibble of the prefix byte (0xF0 | flags) before a component's class name.
enum FilerFlag : uint8_t {
  ffInherited = 0x01,  // the object already exists (form inheritance)
  ffChildPos = 0x02,   // an integer value follows the prefix: the position among the parent's children
  ffInline = 0x04,     // a nested root (frames)
};

// A class name's length byte comes where a prefix byte (0xF0..0xFF) may stand, so it must stay below 0xF0.
constexpr size_t MaxClassNameLength = 239;

// Nesting of components, lists and collections allowed in one stream; deeper input is refused, never recursed.
constexpr int MaxStreamDepth = 200;

// Short name of a type code for messages ("Int16", "WString", "code 99" for unknown codes).
std::string ValueTypeName(uint8_t Code);

struct CollectionItem;

// One value of any type code. The type tag tells which accessor applies; the wrong accessor throws EReadError.
struct StreamValue {
  ValueType Type = ValueType::Null;
  // monostate: Null, False, True, Nil. int64_t: Int8..Int64, Currency (ten-thousandths), Single/Date/QWord (their
  // raw bits, so NaN payloads survive). Extended80: Extended. std::string: String, LString, UTF8String, Ident.
  // Bytes: Binary. std::u16string: WString, UString. Names: Set. Values: List. Items: Collection.
  std::variant<std::monostate, int64_t, Extended80, std::string, Bytes, std::u16string, std::vector<std::string>,
               std::vector<StreamValue>, std::vector<CollectionItem>>
      Data;

  // Makers. Integer picks the smallest of Int8/Int16/Int32/Int64 as a writer does.
  static StreamValue Integer(int64_t V);
  static StreamValue Integer(ValueType Width, int64_t V);  // Width must be Int8..Int64 and hold V
  static StreamValue FromExtended(const Extended80& V);
  static StreamValue FromDouble(double V);  // Extended, exactly widened
  static StreamValue FromSingle(float V);   // code 15
  static StreamValue FromCurrency(int64_t TenThousandths);
  static StreamValue FromDate(double Days);
  static StreamValue FromQWord(uint64_t V);
  static StreamValue String(std::string Bytes);  // String when it fits 255 bytes, else LString
  static StreamValue Utf8String(std::string Bytes);
  static StreamValue WideString(std::u16string Units, ValueType Code = ValueType::WString);
  static StreamValue Ident(std::string Name);  // kept as Ident even for "nil"/"True" (see IdentOrSpecial)
  static StreamValue IdentOrSpecial(std::string Name);  // nil/False/True/Null (any case) become their codes
  static StreamValue Boolean(bool V);
  static StreamValue Nil();
  static StreamValue Null();
  static StreamValue Set(std::vector<std::string> Names);
  static StreamValue List(std::vector<StreamValue> Items);
  static StreamValue Collection(std::vector<CollectionItem> Items);
  static StreamValue Binary(Bytes Data);

  bool IsInteger() const;  // Int8, Int16, Int32, Int64
  bool IsByteString() const { return Type == ValueType::String || Type == ValueType::LString; }
  bool IsWideString() const { return Type == ValueType::WString || Type == ValueType::UString; }

  int64_t IntValue() const;          // Int8..Int64
  uint64_t QWordValue() const;       // QWord
  int64_t CurrencyValue() const;     // Currency, in ten-thousandths
  const Extended80& ExtendedValue() const;
  float SingleValue() const;
  double DateValue() const;
  const std::string& Text() const;   // String, LString, UTF8String, Ident
  const std::u16string& Wide() const;
  const Bytes& BinaryData() const;
  const std::vector<std::string>& SetNames() const;
  const std::vector<StreamValue>& ListItems() const;
  std::vector<StreamValue>& ListItems();
  const std::vector<CollectionItem>& Items() const;
  std::vector<CollectionItem>& Items();

  bool operator==(const StreamValue& Other) const;
};

// One property: a name (may hold dots: "Fill.Gradient.Style") and its value.
struct StreamProperty {
  std::string Name;
  StreamValue Value;
  bool operator==(const StreamProperty& Other) const = default;
};

// One collection item: an optional order value (an integer, never written by writers but allowed by the format)
// and the item's properties, named relative to the item.
struct CollectionItem {
  std::optional<StreamValue> Order;
  std::vector<StreamProperty> Properties;
  bool operator==(const CollectionItem& Other) const = default;
};

// One component: prefix flags, class, name, properties in stream order, children in stream order.
struct StreamNode {
  uint8_t Flags = 0;             // FilerFlag bits (low nibble of the prefix byte)
  bool ForcePrefix = false;      // a prefix byte stands in the binary even though Flags is 0
  StreamValue ChildPos;          // an integer value; written only with ffChildPos
  std::string ClassName;         // never empty
  std::string Name;              // empty for an unnamed component
  std::vector<StreamProperty> Properties;
  std::vector<StreamNode> Children;

  const StreamProperty* FindProperty(std::string_view PropName) const;  // first match, ASCII case-insensitive
  bool operator==(const StreamNode& Other) const = default;
};

// The four signature bytes "TPF0".
inline constexpr uint8_t StreamSignature[4] = {'T', 'P', 'F', '0'};

// Binary form -> tree: the signature, then one component. Bytes after the root's end are left alone;
// Consumed (if given) receives the number of bytes the stream took. Throws EReadError on any malformed input.
StreamNode BinaryToTree(std::span<const uint8_t> Data, size_t* Consumed = nullptr);
// Tree -> binary form with the signature. Throws EWriteError for a tree the format cannot hold (an empty class
// or property name, a class name over MaxClassNameLength or another name over 255 bytes, an integer outside its width,
// a Null inside a list, ...).
Bytes TreeToBinary(const StreamNode& Root);

// The pieces, for readers and writers that handle the signature or single values themselves.
StreamNode ReadComponent(ByteReader& Reader);     // one component (prefix, class, name, properties, children)
void WriteComponent(ByteWriter& Writer, const StreamNode& Node);
StreamValue ReadValue(ByteReader& Reader);        // one type byte and its payload
void WriteValue(ByteWriter& Writer, const StreamValue& Value);

}  // namespace plat::classlib
