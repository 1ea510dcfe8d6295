/*
 * Turns an object's properties into a plain list and back, so a test can compare, print or reload
 * them. StreamProperties walks the published properties and then asks a TRecordingFiler for the
 * named ones; LoadStreamProperties takes such a list and applies it entry by entry, and StreamText
 * prints it. The filer keeps the callbacks a class registers and runs them later against a
 * TValueWriter, a TValueReader or a memory stream. A missing name, a value of the wrong kind or a
 * property that writes something unexpected raises a stream exception.
 */
#pragma once
// Drives a class's named stream properties (DefineProperties) without a component stream: a filer that records
// what the class defines, a writer and a reader that hold plain values, and a property walk that lists what a
// stream would carry for an object ("Fill.Gradient.Style" = ...) in the order a stream writes it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/classlib.h"

namespace testsupport {

// One value as a stream holds it: a string, a number, an identifier, bytes, or a collection of items.
struct TStreamValue {
  // Tells which of the fields below holds the value; the others keep their defaults.
  enum TKind { vkString, vkInteger, vkFloat, vkIdent, vkBoolean, vkBinary, vkCollection } Kind = vkString;
  std::string Text;  // strings and identifiers
  int64_t Integer = 0;
  double Float = 0;
  bool Boolean = false;
  std::vector<uint8_t> Bytes;
  // Each inner vector holds one item's properties and has the same type as TStreamProps, which is
  // named only after this struct.
  std::vector<std::vector<std::pair<std::string, TStreamValue>>> Items;

  // T matters only for strings and identifiers; for the other kinds the caller fills in the
  // matching field afterwards.
  static TStreamValue Of(TKind K, std::string T = {}) {
    TStreamValue v;
    v.Kind = K;
    v.Text = std::move(T);
    return v;
  }
};
using TStreamProps = std::vector<std::pair<std::string, TStreamValue>>;

// Writes exactly the values given to it; defines nothing.
class TValueWriter : public TWriter {
 public:
  std::vector<TStreamValue> Values;
  void DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) override {}
  void DefineBinaryProperty(const std::string&, TStreamProc, TStreamProc, bool) override {}
  void WriteString(std::string_view V) override {
    Values.push_back(TStreamValue::Of(TStreamValue::vkString, std::string(V)));
  }
  // Wide strings are kept as UTF-8 under vkString, so WrittenText accepts them like narrow ones.
  void WriteWideString(std::u16string_view V) override { WriteString(Utf16ToUtf8(V)); }
  void WriteInteger(int64_t V) override {
    auto v = TStreamValue::Of(TStreamValue::vkInteger);
    v.Integer = V;
    Values.push_back(v);
  }
  void WriteFloat(double V) override {
    auto v = TStreamValue::Of(TStreamValue::vkFloat);
    v.Float = V;
    Values.push_back(v);
  }
  void WriteBoolean(bool V) override {
    auto v = TStreamValue::Of(TStreamValue::vkBoolean);
    v.Boolean = V;
    Values.push_back(v);
  }
  void WriteIdent(std::string_view V) override {
    Values.push_back(TStreamValue::Of(TStreamValue::vkIdent, std::string(V)));
  }
  // List marks leave no trace: a list of two strings shows up as two entries in Values, which
  // WrittenText refuses.
  void WriteListBegin() override {}
  void WriteListEnd() override {}
};

// Reads from a queue of values; a value of another kind raises EReadError as the real reader does.
class TValueReader : public TReader {
 public:
  explicit TValueReader(std::vector<TStreamValue> V) : Values(std::move(V)) {}
  std::vector<TStreamValue> Values;
  void DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) override {}
  void DefineBinaryProperty(const std::string&, TStreamProc, TStreamProc, bool) override {}
  std::string ReadString() override { return Take(TStreamValue::vkString).Text; }
  std::u16string ReadWideString() override { return Utf8ToUtf16(ReadString()); }
  int64_t ReadInteger() override { return Take(TStreamValue::vkInteger).Integer; }
  double ReadFloat() override {
    // A whole number is accepted where a float is asked for, so a queued integer 3 reads as 3.0.
    // The reverse is refused: ReadInteger raises on a vkFloat.
    TStreamValue v = Take(Peek() == TStreamValue::vkInteger ? TStreamValue::vkInteger : TStreamValue::vkFloat);
    return v.Kind == TStreamValue::vkInteger ? static_cast<double>(v.Integer) : v.Float;
  }
  bool ReadBoolean() override { return Take(TStreamValue::vkBoolean).Boolean; }
  std::string ReadIdent() override { return Take(TStreamValue::vkIdent).Text; }
  void ReadListBegin() override {}
  // With no list marks in the queue, a list runs until the values do, so a reader that loops on
  // this takes everything that is left.
  bool EndOfList() override { return Values.empty(); }
  void ReadListEnd() override {}
  void SkipValue() override {
    // Unlike the Read methods, skipping on an empty queue does nothing.
    if (!Values.empty()) Values.erase(Values.begin());
  }

 private:
  TStreamValue::TKind Peek() const {
    if (Values.empty()) throw EReadError("No value left");
    return Values.front().Kind;
  }
  // Peek raises on an empty queue, so front() has a value here. The kind is checked before
  // anything is removed, and a refused value therefore stays first in the queue.
  TStreamValue Take(TStreamValue::TKind Kind) {
    if (Peek() != Kind) throw EReadError("Invalid property value");
    TStreamValue v = Values.front();
    Values.erase(Values.begin());
    return v;
  }
};

// Records a class's named properties so a test can write and read each one.
class TRecordingFiler : public TFiler {
 public:
  // HasData is the answer the class gave while the filer was being built; a later change to the
  // object does not update it, though Write runs anew at each call.
  struct TText {
    std::string Name;
    TReaderProc Read;
    TWriterProc Write;
    bool HasData;
  };
  struct TBinary {
    std::string Name;
    TStreamProc Read;
    TStreamProc Write;
    bool HasData;
  };
  std::vector<TText> Texts;
  std::vector<TBinary> Binaries;

  // Obj itself is not kept, but the callbacks it hands over may still point into it, so it should
  // outlive every use of the filer.
  explicit TRecordingFiler(TPersistent& Obj) { Obj.DefineProperties(*this); }

  // Properties without data are recorded too: WrittenText passes over them, while ReadText can
  // still set them.
  void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override {
    Texts.push_back({Name, std::move(ReadData), std::move(WriteData), HasData});
  }
  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override {
    Binaries.push_back({Name, std::move(ReadData), std::move(WriteData), HasData});
  }

  // The first property of that name wins. The pointer goes into Texts and holds only until that
  // vector changes.
  const TText* FindText(const std::string& Name) const {
    for (auto& t : Texts)
      if (t.Name == Name) return &t;
    return nullptr;
  }
  const TBinary* FindBinary(const std::string& Name) const {
    for (auto& b : Binaries)
      if (b.Name == Name) return &b;
    return nullptr;
  }

  // The one string a text property writes; nothing when it has no data (a stream would skip it).
  std::optional<std::string> WrittenText(const std::string& Name) const {
    const TText* t = FindText(Name);
    // An unknown name and a property without data give the same answer; use FindText to tell them
    // apart.
    if (!t || !t->HasData || !t->Write) return std::nullopt;
    TValueWriter w;
    t->Write(w);
    // StreamProperties comes through here for each text property, so a class that writes a number,
    // an identifier or several values makes the whole listing raise.
    if (w.Values.size() != 1 || w.Values[0].Kind != TStreamValue::vkString) throw EWriteError("not one string");
    return w.Values[0].Text;
  }
  void ReadText(const std::string& Name, const std::string& Value) const {
    const TText* t = FindText(Name);
    if (!t) throw EReadError("Unknown property " + Name);
    // The queue holds this one string, so a callback that asks for a second value, or for another
    // kind, gets EReadError.
    TValueReader r({TStreamValue::Of(TStreamValue::vkString, Value)});
    t->Read(r);
  }
  std::optional<std::vector<uint8_t>> WrittenBinary(const std::string& Name) const {
    const TBinary* b = FindBinary(Name);
    if (!b || !b->HasData || !b->Write) return std::nullopt;
    TMemoryStream s;
    b->Write(s);
    return s.Bytes();
  }
  // As the stream reader does: a memory stream holding exactly the property's bytes.
  void ReadBinary(const std::string& Name, const std::vector<uint8_t>& Bytes) const {
    const TBinary* b = FindBinary(Name);
    if (!b) throw EReadError("Unknown property " + Name);
    TMemoryStream s(Bytes);
    b->Read(s);
  }
};

// What a component stream would write for Obj's properties: published properties in declaration order under
// their stored rules (owned objects by dotted names, collections as items), then the named properties.
inline TStreamProps StreamProperties(TPersistent& Obj, const std::string& Prefix = {}) {
  TStreamProps out;
  for (const TPropInfo* p : Obj.ClassInfo().Properties()) {
    if (p->Kind == TPropKind::Method || !p->ShouldWrite(Obj)) continue;
    const std::string name = Prefix + p->Name;
    TVariant v = p->Getter(Obj);
    TStreamValue value;
    switch (p->Kind) {
      case TPropKind::Object: {
        TPersistent* sub = v.AsObject();
        if (auto* coll = dynamic_cast<TCollection*>(sub)) {
          value.Kind = TStreamValue::vkCollection;
          // Items are listed without a prefix: their names are relative to the item, which is how
          // LoadStreamProperties applies them to each item it adds.
          for (int i = 0; i < coll->Count(); ++i) value.Items.push_back(StreamProperties(*coll->Items(i)));
          break;
        }
        // The dot is added here, so Prefix arrives ready to use. For Fill the nested call gets
        // "Fill.", for its Gradient "Fill.Gradient.", and Style is then listed as
        // "Fill.Gradient.Style".
        TStreamProps nested = StreamProperties(*sub, name + ".");
        out.insert(out.end(), nested.begin(), nested.end());
        // The object has no entry of its own, only those of its properties, so this skips the
        // emplace_back below. A collection breaks instead and does get one.
        continue;
      }
      case TPropKind::Enumeration:
        // Stored by name and not by number, so loading passes the name back as text.
        value = TStreamValue::Of(TStreamValue::vkIdent, p->NameOfValue(v.AsInteger()));
        break;
      case TPropKind::Boolean:
        value.Kind = TStreamValue::vkBoolean;
        value.Boolean = v.AsBoolean();
        break;
      case TPropKind::Integer:
      case TPropKind::Int64:
        value.Kind = TStreamValue::vkInteger;
        value.Integer = v.AsInteger();
        break;
      case TPropKind::Single:
      case TPropKind::Double:
        value.Kind = TStreamValue::vkFloat;
        value.Float = v.AsFloat();
        break;
      case TPropKind::String:
      case TPropKind::WideString:
        value = TStreamValue::Of(TStreamValue::vkString, v.AsString());
        break;
      case TPropKind::Component:
        value = TStreamValue::Of(TStreamValue::vkIdent, static_cast<TComponent*>(v.AsObject())->Name());
        break;
      default:
        // Kinds not handled above are left out of the list.
        continue;
    }
    out.emplace_back(name, value);
  }
  // Named properties follow the published ones, text before binary. Nested objects and collection
  // items get theirs through their own recursive call, under their own prefix.
  TRecordingFiler filer(Obj);
  for (auto& t : filer.Texts)
    if (auto text = filer.WrittenText(t.Name))
      out.emplace_back(Prefix + t.Name, TStreamValue::Of(TStreamValue::vkString, *text));
  for (auto& b : filer.Binaries)
    if (auto bytes = filer.WrittenBinary(b.Name)) {
      auto value = TStreamValue::Of(TStreamValue::vkBinary);
      value.Bytes = *bytes;
      out.emplace_back(Prefix + b.Name, value);
    }
  return out;
}

// Sets properties listed as StreamProperties lists them, as a stream reader would.
inline void LoadStreamProperties(TPersistent& Obj, const TStreamProps& Props) {
  for (auto& [path, value] : Props) {
    // Published properties are looked up first; a path not found among them is taken for a named
    // property and handled after the switch.
    if (TPropTarget t = FindPropertyPath(Obj, path)) {
      switch (value.Kind) {
        case TStreamValue::vkCollection: {
          auto* coll = dynamic_cast<TCollection*>(t.Prop->Getter(*t.Instance).AsObject());
          if (!coll) throw EReadError("Not a collection: " + path);
          // The listed items replace those already there, and since Add is called in list order
          // they keep their order. An empty list leaves the collection empty.
          coll->Clear();
          for (auto& item : value.Items) LoadStreamProperties(*coll->Add(), item);
          break;
        }
        case TStreamValue::vkInteger:
          SetPropValue(Obj, path, TVariant(static_cast<long long>(value.Integer)));
          break;
        case TStreamValue::vkFloat:
          SetPropValue(Obj, path, TVariant(value.Float));
          break;
        case TStreamValue::vkBoolean:
          SetPropValue(Obj, path, TVariant(value.Boolean));
          break;
        default:
          // Strings and identifiers both arrive here, so enumeration values are set by name.
          SetPropValue(Obj, path, TVariant(value.Text));
          break;
      }
      continue;
    }
    // The last dot splits the owner from the property: "Fill.Data" has its dot at 4, so the owner
    // is the object at "Fill" and the name is "Data". Without a dot the owner is Obj itself.
    const size_t dot = path.rfind('.');
    TPersistent* owner = dot == std::string::npos ? &Obj : GetPropValue(Obj, path.substr(0, dot)).AsObject();
    const std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
    // The owner defines its properties afresh for each entry, and a name it does not define raises
    // EReadError.
    TRecordingFiler filer(*owner);
    if (value.Kind == TStreamValue::vkBinary)
      filer.ReadBinary(name, value.Bytes);
    else
      filer.ReadText(name, value.Text);
  }
}

// "Name = value" lines, one per property, values written as the text form writes them.
inline std::string StreamText(const TStreamProps& Props, const std::string& Indent = {}) {
  std::string out;
  for (auto& [name, value] : Props) {
    out += Indent + name + " = ";
    switch (value.Kind) {
      case TStreamValue::vkString: {
        out += '\'';
        // A quote inside the text is doubled, so it's becomes 'it''s'.
        for (char c : value.Text) out += c == '\'' ? std::string("''") : std::string(1, c);
        out += '\'';
        break;
      }
      case TStreamValue::vkIdent:
        out += value.Text;
        break;
      case TStreamValue::vkInteger:
        out += IntToStr(value.Integer);
        break;
      case TStreamValue::vkFloat:
        out += FloatToStrExact(value.Float);
        break;
      case TStreamValue::vkBoolean:
        out += value.Boolean ? "True" : "False";
        break;
      case TStreamValue::vkBinary: {
        static const char* hex = "0123456789ABCDEF";
        out += '{';
        for (uint8_t b : value.Bytes) {
          // High half first, two digits a byte: 0x5A gives 5 and then 10, written "5A".
          out += hex[b >> 4];
          out += hex[b & 15];
        }
        out += '}';
        break;
      }
      case TStreamValue::vkCollection: {
        out += "<";
        // Item and end stand two spaces in from Indent and the item's properties four. The nested
        // text ends in a line break, which puts end on its own line. A collection without items
        // prints as <>.
        for (auto& item : value.Items)
          out += "\n" + Indent + "  item\n" + StreamText(item, Indent + "    ") + Indent + "  end";
        out += ">";
        break;
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace testsupport
