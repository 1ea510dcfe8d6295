/*
 * Reads and writes the binary form of component streams and implements the tagged value type both
 * forms share. TreeReader and TreeWriter mirror each other: a component is an optional prefix, two
 * names, properties and children, and the lists end with a zero byte. The writer therefore refuses
 * whatever would put a zero or a prefix byte where the reader expects something else. A value
 * pairs a tag with a variant; factories set both, and accessors check both before handing out the
 * data. The entry points at the end add the signature and turn tag errors raised during writing
 * into EWriteError.
 */
#include "StreamTree.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "Errors.h"
#include "StrUtils.h"

namespace plat::classlib {

namespace {

// Takes a raw byte because the reader asks about a peeked tag that has not been validated yet.
// Currency, Date and QWord also hold an int64_t but do not count as integers.
bool IsIntegerType(uint8_t Code) {
  return Code == uint8_t(ValueType::Int8) || Code == uint8_t(ValueType::Int16) ||
         Code == uint8_t(ValueType::Int32) || Code == uint8_t(ValueType::Int64);
}

[[noreturn]] void WrongKind(const char* Wanted, ValueType Found) {
  throw EReadError(FormatMessage("%s value expected but %s found", {Wanted, ValueTypeName(uint8_t(Found))}));
}

// Needs two matches: the tag must be in Types and the variant must hold a T. A tag that matches
// over the wrong data ends in the same error as a wrong tag. The result refers into V and lasts
// only as long as V's data is left alone.
template <typename T>
const T& Get(const StreamValue& V, const char* Wanted, std::initializer_list<ValueType> Types) {
  for (ValueType t : Types) {
    if (V.Type == t) {
      if (const T* p = std::get_if<T>(&V.Data)) return *p;
      break;
    }
  }
  WrongKind(Wanted, V.Type);
}

class TreeReader {
 public:
  explicit TreeReader(ByteReader& R) : FR(R) {}

  // Reads one component and, by recursion, its children. A component with neither properties nor
  // children ends in two zero bytes, one for each list.
  StreamNode Component() {
    Enter();
    StreamNode n;
    const uint8_t first = FR.PeekU8();
    // A first byte of 0xF0 or more is a prefix with the flags in its low half; a lower one is
    // already the length of the class name and stays unread.
    if ((first & 0xF0) == 0xF0) {
      FR.ReadU8();
      n.Flags = first & 0x0F;
      // Remembers a prefix of exactly 0xF0, which carries no flags, so that writing the tree gives
      // the same bytes again.
      n.ForcePrefix = n.Flags == 0;
      if (n.Flags & ffChildPos) {
        const size_t at = FR.Position();
        // Peeked and not read, as Value below has to see the tag itself.
        if (!IsIntegerType(FR.PeekU8())) Fail("The child position is not an integer", at);
        n.ChildPos = Value();
      }
    }
    const size_t at = FR.Position();
    n.ClassName = FR.ReadShortString();
    if (n.ClassName.empty()) Fail("Empty class name", at);
    // Can happen only behind a prefix byte; without one, a length of 240 or more has been taken
    // for a prefix above.
    if (n.ClassName.size() > MaxClassNameLength) Fail("A class name's length byte reads as a prefix byte", at);
    n.Name = FR.ReadShortString();
    PropertyList(n.Properties);
    while (FR.PeekU8() != 0) n.Children.push_back(Component());
    // Consumes the zero that ended the child loop. It cannot be mistaken for a child, whose first
    // byte is a prefix or a non-zero name length.
    FR.ReadU8();
    Leave();
    return n;
  }

  StreamValue Value() {
    // Saved before the tag is read, so that the error gives the offset of the tag.
    const size_t at = FR.Position();
    const uint8_t code = FR.ReadU8();
    // Checked before the cast, since the switch below has no default branch for other codes.
    if (code > MaxValueType) Fail(FormatMessage("Unknown value type %s", {std::to_string(code)}), at);
    StreamValue v;
    v.Type = ValueType(code);
    switch (v.Type) {
      // The tag is the entire value; no payload follows.
      case ValueType::Null:
      case ValueType::False:
      case ValueType::True:
      case ValueType::Nil:
        break;
      // Widened with its sign, so byte 0xFF becomes -1. The tag alone keeps the original width.
      case ValueType::Int8: v.Data = int64_t(FR.ReadI8()); break;
      case ValueType::Int16: v.Data = int64_t(FR.ReadI16()); break;
      case ValueType::Int32: v.Data = int64_t(FR.ReadI32()); break;
      // Eight bytes are kept as raw bits whatever they mean; the accessors interpret them,
      // DateValue as a double and QWordValue as unsigned.
      case ValueType::Int64:
      case ValueType::Currency:
      case ValueType::Date:
      case ValueType::QWord:
        v.Data = FR.ReadI64();
        break;
      // Read unsigned so that the upper half is zero, as in FromSingle. Equal floats bits then
      // compare equal however the value was made.
      case ValueType::Single: v.Data = int64_t(FR.ReadU32()); break;
      case ValueType::Extended: v.Data = FR.ReadExtended(); break;
      case ValueType::String:
      case ValueType::Ident:
        v.Data = FR.ReadShortString();
        break;
      case ValueType::LString:
      case ValueType::UTF8String:
        v.Data = FR.ReadLongString();
        break;
      case ValueType::Binary: {
        const std::string s = FR.ReadLongString();
        v.Data = Bytes(s.begin(), s.end());
        break;
      }
      case ValueType::WString:
      case ValueType::UString:
        v.Data = FR.ReadWideString();
        break;
      case ValueType::Set: {
        std::vector<std::string> names;
        for (;;) {
          std::string s = FR.ReadShortString();
          // A zero length byte, read as an empty name, ends the set.
          if (s.empty()) break;
          names.push_back(std::move(s));
        }
        v.Data = std::move(names);
        break;
      }
      case ValueType::List: {
        // The items are whole tagged values and the closing zero has the code of Null, so a list
        // cannot contain a Null.
        Enter();
        std::vector<StreamValue> items;
        while (FR.PeekU8() != 0) items.push_back(Value());
        FR.ReadU8();
        Leave();
        v.Data = std::move(items);
        break;
      }
      // An item is an optional integer order, a List tag and a property list. A collection with
      // one empty item is the bytes 14, 1, 0, 0: its tag, the item's tag, the end of the
      // properties and the end of the items.
      case ValueType::Collection: {
        Enter();
        std::vector<CollectionItem> items;
        while (FR.PeekU8() != 0) {
          CollectionItem item;
          // Kept in the tree so that binary output can repeat it; the text form has no place for
          // it.
          if (IsIntegerType(FR.PeekU8())) item.Order = Value();
          const size_t itemAt = FR.Position();
          if (FR.ReadU8() != uint8_t(ValueType::List)) Fail("A collection item does not start with a list", itemAt);
          PropertyList(item.Properties);
          items.push_back(std::move(item));
        }
        FR.ReadU8();
        Leave();
        v.Data = std::move(items);
        break;
      }
    }
    return v;
  }

 private:
  // Reads name and value pairs up to a zero byte where the next name's length would stand, and
  // consumes that zero. Names are thus never empty here.
  void PropertyList(std::vector<StreamProperty>& Props) {
    while (FR.PeekU8() != 0) {
      StreamProperty p;
      p.Name = FR.ReadShortString();
      p.Value = Value();
      Props.push_back(std::move(p));
    }
    FR.ReadU8();
  }
  void Enter() {
    // Stops a deeply nested stream before recursion uses up the stack. The count starts at zero
    // with each TreeReader.
    if (++FDepth > MaxStreamDepth) Fail("The stream nests too deeply", FR.Position());
  }
  void Leave() { --FDepth; }
  [[noreturn]] void Fail(const std::string& Msg, size_t At) {
    throw EReadError(FormatMessage("%s at offset %s", {Msg, std::to_string(At)}));
  }

  ByteReader& FR;
  int FDepth = 0;
};

class TreeWriter {
 public:
  explicit TreeWriter(ByteWriter& W) : FW(W) {}

  // Writes in exactly the order TreeReader::Component reads. Checks are made along the way, so a
  // throw can leave part of the component in the buffer.
  void Component(const StreamNode& N) {
    Enter();
    // Higher bits would vanish in the OR with 0xF0 and be lost without notice.
    if (N.Flags & 0xF0) throw EWriteError("Filer flags must fit the low four bits");
    if (N.Flags != 0 || N.ForcePrefix) {
      FW.WriteU8(uint8_t(0xF0 | N.Flags));
      if (N.Flags & ffChildPos) {
        // Value would write any type here, but the reader accepts just an integer tag after the
        // prefix.
        if (!N.ChildPos.IsInteger()) throw EWriteError("The child position must be an integer value");
        Value(N.ChildPos);
      }
    }
    if (N.ClassName.empty()) throw EWriteError("A component needs a class name");
    if (N.ClassName.size() > MaxClassNameLength) {
      throw EWriteError(FormatMessage("A class name of %s bytes would read back as a prefix byte",
                                      {std::to_string(N.ClassName.size())}));
    }
    FW.WriteShortString(N.ClassName);
    FW.WriteShortString(N.Name);
    PropertyList(N.Properties);
    for (const auto& c : N.Children) Component(c);
    FW.WriteU8(0);
    Leave();
  }

  void Value(const StreamValue& V) {
    FW.WriteU8(uint8_t(V.Type));
    switch (V.Type) {
      case ValueType::Null:
      case ValueType::False:
      case ValueType::True:
      case ValueType::Nil:
        break;
      case ValueType::Int8:
      case ValueType::Int16:
      case ValueType::Int32: {
        const int64_t i = V.IntValue();
        const int bits = V.Type == ValueType::Int8 ? 8 : V.Type == ValueType::Int16 ? 16 : 32;
        // The range of a signed field: 8 bits give -128 to 127. The cast further down would
        // otherwise cut 200 to -56.
        const int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << (bits - 1)) - 1;
        if (i < lo || i > hi) {
          throw EWriteError(FormatMessage("%s does not fit %s", {std::to_string(i), ValueTypeName(uint8_t(V.Type))}));
        }
        if (bits == 8) FW.WriteI8(int8_t(i));
        else if (bits == 16) FW.WriteI16(int16_t(i));
        else FW.WriteI32(int32_t(i));
        break;
      }
      case ValueType::Int64:
      case ValueType::Currency:
      case ValueType::Date:
      case ValueType::QWord:
        // Passing the value's own tag makes that test succeed at once, so what is really checked
        // is that the variant holds an int64_t.
        FW.WriteI64(Get<int64_t>(V, "An 8-byte", {V.Type}));
        break;
      case ValueType::Single: FW.WriteU32(uint32_t(Get<int64_t>(V, "A Single", {V.Type}))); break;
      case ValueType::Extended: FW.WriteExtended(V.ExtendedValue()); break;
      case ValueType::String:
      case ValueType::Ident:
        FW.WriteShortString(V.Text());
        break;
      case ValueType::LString:
      case ValueType::UTF8String:
        FW.WriteLongString(V.Text());
        break;
      case ValueType::Binary: {
        const Bytes& b = V.BinaryData();
        FW.WriteLongString({reinterpret_cast<const char*>(b.data()), b.size()});
        break;
      }
      case ValueType::WString:
      case ValueType::UString:
        FW.WriteWideString(V.Wide());
        break;
      case ValueType::Set:
        for (const auto& n : V.SetNames()) {
          // An empty name is written as a single zero byte, which would end the set early.
          if (n.empty()) throw EWriteError("A set element needs a name");
          FW.WriteShortString(n);
        }
        FW.WriteU8(0);
        break;
      case ValueType::List:
        Enter();
        for (const auto& item : V.ListItems()) {
          // Null's tag is the zero byte that closes a list. As a property value it does no harm,
          // because there it follows a name.
          if (item.Type == ValueType::Null) throw EWriteError("A Null value cannot stand inside a list");
          Value(item);
        }
        FW.WriteU8(0);
        Leave();
        break;
      case ValueType::Collection:
        Enter();
        for (const auto& item : V.Items()) {
          if (item.Order) {
            if (!item.Order->IsInteger()) throw EWriteError("A collection item's order must be an integer");
            Value(*item.Order);
          }
          // The reader insists on this tag at the start of the properties, with or without an
          // order before it.
          FW.WriteU8(uint8_t(ValueType::List));
          PropertyList(item.Properties);
        }
        FW.WriteU8(0);
        Leave();
        break;
    }
  }

 private:
  void PropertyList(const std::vector<StreamProperty>& Props) {
    for (const auto& p : Props) {
      // An empty name would be the zero byte that ends the property list.
      if (p.Name.empty()) throw EWriteError("A property needs a name");
      FW.WriteShortString(p.Name);
      Value(p.Value);
    }
    FW.WriteU8(0);
  }
  void Enter() {
    if (++FDepth > MaxStreamDepth) throw EWriteError("The tree nests too deeply for a stream");
  }
  void Leave() { --FDepth; }

  ByteWriter& FW;
  int FDepth = 0;
};

}  // namespace

std::string ValueTypeName(uint8_t Code) {
  // Indexed by the type code, so the order of the names must follow the numbering of ValueType,
  // and a new type needs its name at the matching place.
  static constexpr const char* Names[] = {"Null",   "List",       "Int8",    "Int16",    "Int32",   "Extended",
                                          "String", "Ident",      "False",   "True",     "Binary",  "Set",
                                          "LString", "Nil",       "Collection", "Single", "Currency", "Date",
                                          "WString", "Int64",     "UTF8String", "UString", "QWord"};
  if (Code <= MaxValueType) return Names[Code];
  // Reached for codes that are not value types, so that an error message can still name them.
  return "code " + std::to_string(Code);
}

// Chooses the narrowest type that holds V: 127 becomes Int8, 128 and -129 Int16, 40000 Int32. The
// text parser relies on this, having no width to go by.
StreamValue StreamValue::Integer(int64_t V) {
  if (V >= -128 && V <= 127) return Integer(ValueType::Int8, V);
  if (V >= -32768 && V <= 32767) return Integer(ValueType::Int16, V);
  if (V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max()) {
    return Integer(ValueType::Int32, V);
  }
  return Integer(ValueType::Int64, V);
}

// Stores V without testing it against Width; for the three narrower integer types TreeWriter does
// that later. It also builds Currency, Date and QWord, which share the int64_t storage.
StreamValue StreamValue::Integer(ValueType Width, int64_t V) {
  StreamValue r;
  r.Type = Width;
  r.Data = V;
  return r;
}

StreamValue StreamValue::FromExtended(const Extended80& V) {
  StreamValue r;
  r.Type = ValueType::Extended;
  r.Data = V;
  return r;
}

StreamValue StreamValue::FromDouble(double V) { return FromExtended(DoubleToExtended(V)); }

StreamValue StreamValue::FromSingle(float V) {
  StreamValue r;
  r.Type = ValueType::Single;
  // Holds the float's bit pattern, not its numeric value, so nothing is rounded on the way through
  // the tree.
  r.Data = int64_t(std::bit_cast<uint32_t>(V));
  return r;
}

// The amount is a scaled integer: 12500 stands for 1.25.
StreamValue StreamValue::FromCurrency(int64_t TenThousandths) { return Integer(ValueType::Currency, TenThousandths); }

StreamValue StreamValue::FromDate(double Days) { return Integer(ValueType::Date, std::bit_cast<int64_t>(Days)); }

StreamValue StreamValue::FromQWord(uint64_t V) { return Integer(ValueType::QWord, int64_t(V)); }

StreamValue StreamValue::String(std::string Bytes) {
  StreamValue r;
  // A short string has one length byte, so 255 bytes still fit and 256 need the 32-bit length of
  // LString.
  r.Type = Bytes.size() <= 255 ? ValueType::String : ValueType::LString;
  r.Data = std::move(Bytes);
  return r;
}

StreamValue StreamValue::Utf8String(std::string Bytes) {
  StreamValue r;
  r.Type = ValueType::UTF8String;
  r.Data = std::move(Bytes);
  return r;
}

StreamValue StreamValue::WideString(std::u16string Units, ValueType Code) {
  StreamValue r;
  r.Type = Code;
  r.Data = std::move(Units);
  return r;
}

StreamValue StreamValue::Ident(std::string Name) {
  StreamValue r;
  r.Type = ValueType::Ident;
  r.Data = std::move(Name);
  return r;
}

// Maps the words that have a tag of their own to that tag. TextParser does its own mapping
// instead, as it leaves "null" an identifier.
StreamValue StreamValue::IdentOrSpecial(std::string Name) {
  if (SameText(Name, "nil")) return Nil();
  if (SameText(Name, "false")) return Boolean(false);
  if (SameText(Name, "true")) return Boolean(true);
  if (SameText(Name, "null")) return Null();
  return Ident(std::move(Name));
}

StreamValue StreamValue::Boolean(bool V) {
  StreamValue r;
  r.Type = V ? ValueType::True : ValueType::False;
  return r;
}

StreamValue StreamValue::Nil() {
  StreamValue r;
  r.Type = ValueType::Nil;
  return r;
}

StreamValue StreamValue::Null() { return StreamValue(); }

StreamValue StreamValue::Set(std::vector<std::string> Names) {
  StreamValue r;
  r.Type = ValueType::Set;
  r.Data = std::move(Names);
  return r;
}

StreamValue StreamValue::List(std::vector<StreamValue> Items) {
  StreamValue r;
  r.Type = ValueType::List;
  r.Data = std::move(Items);
  return r;
}

StreamValue StreamValue::Collection(std::vector<CollectionItem> Items) {
  StreamValue r;
  r.Type = ValueType::Collection;
  r.Data = std::move(Items);
  return r;
}

StreamValue StreamValue::Binary(Bytes Data) {
  StreamValue r;
  r.Type = ValueType::Binary;
  r.Data = std::move(Data);
  return r;
}

// Tests tag and data together, so after a true result IntValue does not throw.
bool StreamValue::IsInteger() const { return IsIntegerType(uint8_t(Type)) && std::holds_alternative<int64_t>(Data); }

int64_t StreamValue::IntValue() const {
  return Get<int64_t>(*this, "An integer", {ValueType::Int8, ValueType::Int16, ValueType::Int32, ValueType::Int64});
}

uint64_t StreamValue::QWordValue() const { return uint64_t(Get<int64_t>(*this, "A QWord", {ValueType::QWord})); }

int64_t StreamValue::CurrencyValue() const { return Get<int64_t>(*this, "A Currency", {ValueType::Currency}); }

const Extended80& StreamValue::ExtendedValue() const {
  return Get<Extended80>(*this, "An Extended", {ValueType::Extended});
}

float StreamValue::SingleValue() const {
  // The narrowing drops only the upper half, which is zero for values from FromSingle and the
  // reader.
  return std::bit_cast<float>(uint32_t(Get<int64_t>(*this, "A Single", {ValueType::Single})));
}

double StreamValue::DateValue() const {
  return std::bit_cast<double>(Get<int64_t>(*this, "A Date", {ValueType::Date}));
}

// Also returns the name of an identifier, so a caller to whom the difference matters must look at
// Type.
const std::string& StreamValue::Text() const {
  return Get<std::string>(*this, "A string or identifier",
                          {ValueType::String, ValueType::LString, ValueType::UTF8String, ValueType::Ident});
}

const std::u16string& StreamValue::Wide() const {
  return Get<std::u16string>(*this, "A UTF-16 string", {ValueType::WString, ValueType::UString});
}

const Bytes& StreamValue::BinaryData() const { return Get<Bytes>(*this, "A Binary", {ValueType::Binary}); }

const std::vector<std::string>& StreamValue::SetNames() const {
  return Get<std::vector<std::string>>(*this, "A Set", {ValueType::Set});
}

const std::vector<StreamValue>& StreamValue::ListItems() const {
  return Get<std::vector<StreamValue>>(*this, "A List", {ValueType::List});
}

std::vector<StreamValue>& StreamValue::ListItems() {
  // Reuses the checks of the const version. Casting const away is allowed since this overload is
  // called on a non-const object. Items below does the same.
  return const_cast<std::vector<StreamValue>&>(std::as_const(*this).ListItems());
}

const std::vector<CollectionItem>& StreamValue::Items() const {
  return Get<std::vector<CollectionItem>>(*this, "A Collection", {ValueType::Collection});
}

std::vector<CollectionItem>& StreamValue::Items() {
  return const_cast<std::vector<CollectionItem>&>(std::as_const(*this).Items());
}

bool StreamValue::operator==(const StreamValue& Other) const { return Type == Other.Type && Data == Other.Data; }

// Returns the first match in stream order, or nullptr. The pointer goes into Properties and is
// void once that vector is changed.
const StreamProperty* StreamNode::FindProperty(std::string_view PropName) const {
  for (const auto& p : Properties) {
    if (SameText(p.Name, PropName)) return &p;
  }
  return nullptr;
}

StreamNode ReadComponent(ByteReader& Reader) { return TreeReader(Reader).Component(); }

namespace {

// A value whose tag and data disagree is the tree's fault, reported as a write error.
template <typename F>
void AsWriteError(F&& Write) {
  try {
    Write();
  } catch (const EReadError& e) {
    throw EWriteError(e.what());
  }
}

}  // namespace

void WriteComponent(ByteWriter& Writer, const StreamNode& Node) {
  // On an exception, Writer keeps the bytes appended before it; a caller that goes on using the
  // buffer has to allow for that.
  AsWriteError([&] { TreeWriter(Writer).Component(Node); });
}

StreamValue ReadValue(ByteReader& Reader) { return TreeReader(Reader).Value(); }

void WriteValue(ByteWriter& Writer, const StreamValue& Value) {
  AsWriteError([&] { TreeWriter(Writer).Value(Value); });
}

// Reads one signed stream. Bytes behind the root component are not an error; Consumed, which may
// be null, receives the offset where they begin and is set only on success.
StreamNode BinaryToTree(std::span<const uint8_t> Data, size_t* Consumed) {
  ByteReader r(Data);
  // The length is tested first, so memcmp never looks beyond a short input.
  if (r.Remaining() < 4 || std::memcmp(Data.data(), StreamSignature, 4) != 0) {
    throw EReadError("Invalid stream format: the signature TPF0 is missing");
  }
  // The signature is consumed through the same reader, so offsets in error messages and in
  // Consumed count from the start of Data.
  r.ReadBytes(4);
  StreamNode root = ReadComponent(r);
  if (Consumed) *Consumed = r.Position();
  return root;
}

Bytes TreeToBinary(const StreamNode& Root) {
  ByteWriter w;
  // Byte by byte: a range insert into the empty buffer trips a false -Wstringop-overflow in g++ 12 at -O3.
  for (uint8_t b : StreamSignature) w.WriteU8(b);
  // If this throws, the partly filled buffer is local and goes with it, so callers get a whole
  // stream or an exception.
  WriteComponent(w, Root);
  return w.Take();
}

}  // namespace plat::classlib
