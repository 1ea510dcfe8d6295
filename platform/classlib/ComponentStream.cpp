/*
 * Turns a component tree into a neutral node tree and back, and moves that tree through streams in
 * binary or text form. Writing walks the class information of each component, flattens nested
 * objects into dotted names and adds the values of named properties defined in code. Reading
 * applies the values in tree order, creates the children as it meets them, and holds references to
 * other components back until the whole tree exists, since a name may point forward. Only then are
 * the components taken out of the loading state and told so. Setters and handlers run in the
 * middle of all this and may free what is being read, so the reader holds components through weak
 * references.
 */
#include "ComponentStream.h"

#include <algorithm>
#include <unordered_set>
#include <memory>

#include "ClassBuilder.h"
#include "Collection.h"
#include "Errors.h"
#include "Filer.h"
#include "StrUtils.h"
#include "StreamText.h"

using namespace plat::classlib;

namespace {

// Collects the values a class's named properties write.
class TTreeWriter final : public TWriter {
 public:
  TTreeWriter(std::string Prefix, std::vector<StreamProperty>& Props) : FPrefix(std::move(Prefix)), FProps(Props) {}

  // The writer procedure runs with one empty bottom frame on FStack, and each list it opens adds a
  // frame. For a list of 3 and 4, WriteListBegin makes two frames, the upper one collects 3 and 4,
  // and WriteListEnd moves them as one list value into the bottom frame. What remains must be one
  // frame holding one value.
  void DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData, bool HasData) override {
    if (!HasData || !WriteData) return;
    FStack.clear();
    FStack.emplace_back();
    WriteData(*this);
    // A list left open shows up as a second frame, while no value or several values show up in the
    // bottom frame's size.
    if (FStack.size() != 1 || FStack[0].size() != 1)
      throw EWriteError("Property " + FPrefix + Name + " must write exactly one value");
    FProps.push_back({FPrefix + Name, std::move(FStack[0][0])});
    // With the stack empty again, Put raises an error for a value written outside a property
    // procedure instead of losing it.
    FStack.clear();
  }

  // Binary data bypasses FStack: the procedure writes to a memory stream whose bytes become the
  // value, so even an empty result is stored once HasData is true.
  void DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc WriteData, bool HasData) override {
    if (!HasData || !WriteData) return;
    TMemoryStream m;
    WriteData(m);
    FProps.push_back({FPrefix + Name, StreamValue::Binary(std::move(m.Bytes()))});
  }

  void WriteString(std::string_view V) override { Put(StreamValue::String(std::string(V))); }
  void WriteWideString(std::u16string_view V) override { Put(StreamValue::WideString(std::u16string(V))); }
  void WriteInteger(int64_t V) override { Put(StreamValue::Integer(V)); }
  void WriteFloat(double V) override { Put(StreamValue::FromDouble(V)); }
  void WriteBoolean(bool V) override { Put(StreamValue::Boolean(V)); }
  void WriteIdent(std::string_view V) override { Put(StreamValue::IdentOrSpecial(std::string(V))); }
  void WriteListBegin() override { FStack.emplace_back(); }
  void WriteListEnd() override {
    // The bottom frame belongs to the property itself and must stay, so closing a list needs at
    // least two frames.
    if (FStack.size() < 2) throw EWriteError("List end without a list");
    auto items = std::move(FStack.back());
    FStack.pop_back();
    FStack.back().push_back(StreamValue::List(std::move(items)));
  }

 private:
  void Put(StreamValue V) {
    if (FStack.empty()) throw EWriteError("A value written outside a named property");
    FStack.back().push_back(std::move(V));
  }

  std::string FPrefix;
  std::vector<StreamProperty>& FProps;
  // One frame for the property value and one for each list still open, innermost last.
  std::vector<std::vector<StreamValue>> FStack;
};

class TObjectWriter {
 public:
  explicit TObjectWriter(TComponent& Root) : FRoot(Root) {}

  // Builds the node for C and, through GetChildren, the nodes below it, one level of recursion per
  // level of nesting. The root counts as depth 1. csWriting stays on while the children are
  // written and is cleared on the error path too.
  StreamNode WriteComponent(TComponent& C, int Depth = 1) {
    // What no reader would take is refused here, before a deep tree can exhaust the stack.
    if (Depth > MaxStreamDepth) throw EWriteError("The components nest too deeply for a stream");
    StreamNode node;
    node.ClassName = C.ClassName();
    node.Name = C.Name();
    C.SetComponentState(csWriting, true);
    try {
      WriteProperties(C, "", node.Properties);
      C.GetChildren([&](TComponent* Child) { node.Children.push_back(WriteComponent(*Child, Depth + 1)); }, &FRoot);
    } catch (...) {
      C.SetComponentState(csWriting, false);
      throw;
    }
    C.SetComponentState(csWriting, false);
    return node;
  }

  // Appends the properties of Obj to Props under Prefix. A nested object adds no node of its own:
  // it is written into the same list with a longer prefix, so Size inside Font becomes
  // "Font.Size", which ReadProperty splits again at the dots.
  void WriteProperties(TPersistent& Obj, const std::string& Prefix, std::vector<StreamProperty>& Props) {
    for (const TPropInfo* p : Obj.ClassInfo().Properties()) {
      if (!p->ShouldWrite(Obj)) continue;
      std::string name = Prefix + p->Name;
      switch (p->Kind) {
        case TPropKind::Integer:
        case TPropKind::Int64: {
          int64_t v = p->Getter(Obj).AsInteger();
          std::string ident;
          // A number that has a named constant is written as that identifier, otherwise as a plain
          // integer. SetValue takes both forms.
          if (p->IntToIdent(v, ident))
            Props.push_back({name, StreamValue::Ident(std::move(ident))});
          else
            Props.push_back({name, StreamValue::Integer(v)});
          break;
        }
        case TPropKind::Enumeration:
          Props.push_back({name, StreamValue::Ident(p->NameOfValue(p->Getter(Obj).AsInteger()))});
          break;
        case TPropKind::Set: {
          // Each bit stands for the enumeration value of the same number: a mask of 5 writes the
          // names of values 0 and 2.
          uint32_t mask = static_cast<uint32_t>(p->Getter(Obj).AsInteger());
          std::vector<std::string> names;
          for (int i = 0; i < 32; ++i)
            if (mask & (1u << i)) names.push_back(p->NameOfValue(i));
          Props.push_back({name, StreamValue::Set(std::move(names))});
          break;
        }
        case TPropKind::Boolean:
          Props.push_back({name, StreamValue::Boolean(p->Getter(Obj).AsBoolean())});
          break;
        case TPropKind::Single:
        case TPropKind::Double:
          Props.push_back({name, StreamValue::FromDouble(p->Getter(Obj).AsFloat())});
          break;
        case TPropKind::String:
          Props.push_back({name, StreamValue::String(p->Getter(Obj).AsString())});
          break;
        case TPropKind::WideString:
          Props.push_back({name, StreamValue::WideString(p->Getter(Obj).AsWideString())});
          break;
        case TPropKind::Variant:
          // Variants with no stream form, such as empty ones, are left out rather than written as
          // a null value.
          if (auto v = VariantValue(p->Getter(Obj))) Props.push_back({name, std::move(*v)});
          break;
        case TPropKind::Object: {
          TPersistent* sub = p->Getter(Obj).AsObject();
          // The collection test has to come first, because a collection is also a TPersistent and
          // would otherwise be flattened into dotted names, losing its items.
          if (auto* coll = dynamic_cast<TCollection*>(sub)) {
            std::vector<CollectionItem> items;
            for (int i = 0; i < coll->Count(); ++i) {
              CollectionItem item;
              // Item property names are relative to the item, hence the empty prefix;
              // ReadProperties resolves them against the new item in the same way.
              WriteProperties(*coll->Items(i), "", item.Properties);
              items.push_back(std::move(item));
            }
            Props.push_back({name, StreamValue::Collection(std::move(items))});
          } else if (sub) {
            WriteProperties(*sub, name + ".", Props);
          }
          break;
        }
        case TPropKind::Component: {
          auto* ref = dynamic_cast<TComponent*>(p->Getter(Obj).AsObject());
          std::string refName = ReferenceName(ref);
          // A component that cannot be named from the root gives an empty name, and the property
          // is then left out.
          if (!refName.empty()) Props.push_back({name, StreamValue::Ident(refName)});
          break;
        }
        case TPropKind::Method: {
          TMethod m = p->MethodGetter(Obj);
          // Only a handler of the root being written has a name here; others are not written.
          if (m.Info && m.Data == &FRoot && FRoot.ClassInfo().FindMethod(m.Info->Name) == m.Info)
            Props.push_back({name, StreamValue::Ident(m.Info->Name)});
          break;
        }
      }
    }
    // Named properties come after the declared ones and share their prefix, so those of a nested
    // object carry its dotted path as well.
    TTreeWriter filer(Prefix, Props);
    Obj.DefineProperties(filer);
  }

 private:
  // Gives the name FindReference can look up from the root: "Owner" for the root itself, the plain
  // name for a component the root owns, and "Frame1.Edit1" for Edit1 owned by another named
  // component. An empty result means the reference has no name to write.
  std::string ReferenceName(TComponent* Ref) const {
    if (!Ref) return "";
    if (Ref == &FRoot) return "Owner";
    if (Ref->Name().empty()) return "";
    if (Ref->Owner() == &FRoot) return Ref->Name();
    if (Ref->Owner() && !Ref->Owner()->Name().empty()) return Ref->Owner()->Name() + "." + Ref->Name();
    return "";
  }

  // An empty optional tells the caller to omit the property.
  static std::optional<StreamValue> VariantValue(const TVariant& V) {
    switch (V.VarType()) {
      case TVarType::Boolean:
        return StreamValue::Boolean(V.AsBoolean());
      case TVarType::Integer:
        return StreamValue::Integer(V.AsInteger());
      case TVarType::Double:
        return StreamValue::FromDouble(V.AsFloat());
      case TVarType::String:
        return StreamValue::String(V.AsString());
      case TVarType::WideString:
        return StreamValue::WideString(V.AsWideString());
      default:
        return std::nullopt;
    }
  }

  TComponent& FRoot;
};

// Value conversions by property kind, accepting every code a writer of the format may have used.
bool IsFloatValue(const StreamValue& V) {
  switch (V.Type) {
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Currency:
    case ValueType::Date:
      return true;
    default:
      // Whole numbers count too, since a writer may store 2.0 as the integer 2; FloatOf converts
      // them.
      return V.IsInteger();
  }
}

double FloatOf(const StreamValue& V) {
  switch (V.Type) {
    case ValueType::Extended:
      return ExtendedToDouble(V.ExtendedValue());
    case ValueType::Single:
      return V.SingleValue();
    case ValueType::Currency:
      // Currency is held as an integer count of ten-thousandths: 125000 gives 12.5.
      return static_cast<double>(V.CurrencyValue()) / 10000.0;
    case ValueType::Date:
      return V.DateValue();
    default:
      break;
  }
  if (V.IsInteger()) return static_cast<double>(V.IntValue());
  throw EReadError("Invalid property value: a number is expected, not " + ValueTypeName(uint8_t(V.Type)));
}

int64_t IntegerOf(const StreamValue& V) {
  if (V.IsInteger()) return V.IntValue();
  // An unsigned value is accepted while it fits the signed range; a larger one raises the error
  // below instead of turning negative.
  if (V.Type == ValueType::QWord && V.QWordValue() <= uint64_t(INT64_MAX)) return int64_t(V.QWordValue());
  throw EReadError("Invalid property value: an integer is expected, not " + ValueTypeName(uint8_t(V.Type)));
}

std::string ByteStringOf(const StreamValue& V) {
  switch (V.Type) {
    case ValueType::String:
    case ValueType::LString:
    case ValueType::UTF8String:
      return V.Text();
    case ValueType::WString:
    case ValueType::UString: {
      // Units up to 255 are bytes (so "#195#169" gives back UTF-8 bytes); anything above is a character.
      std::string r;
      for (char16_t u : V.Wide()) {
        if (u <= 255)
          r += char(u);
        else
          r += Utf16ToUtf8(std::u16string(1, u));
      }
      return r;
    }
    default:
      throw EReadError("Invalid property value: a string is expected, not " + ValueTypeName(uint8_t(V.Type)));
  }
}

std::u16string WideStringOf(const StreamValue& V) {
  switch (V.Type) {
    case ValueType::WString:
    case ValueType::UString:
      return V.Wide();
    case ValueType::UTF8String:
      return Utf8ToUtf16(V.Text());
    case ValueType::String:
    case ValueType::LString: {
      // Byte strings carry no encoding mark, so valid UTF-8 is decoded as such and anything else
      // is widened byte by byte: a lone byte E9 becomes the character U+00E9. The loop reads
      // unsigned char, as a signed one would turn that byte into FFE9.
      if (IsValidUtf8(V.Text())) return Utf8ToUtf16(V.Text());
      std::u16string r;
      for (unsigned char c : V.Text()) r += char16_t(c);
      return r;
    }
    default:
      throw EReadError("Invalid property value: a string is expected, not " + ValueTypeName(uint8_t(V.Type)));
  }
}

// Some words have value codes of their own and do not arrive as identifiers. They are turned back
// into their names here, so that an enumeration value or a method with such a name can still be
// looked up.
std::string IdentOf(const StreamValue& V) {
  switch (V.Type) {
    case ValueType::Ident:
      return V.Text();
    case ValueType::Nil:
      return "nil";
    case ValueType::False:
      return "False";
    case ValueType::True:
      return "True";
    case ValueType::Null:
      return "Null";
    default:
      throw EReadError("Invalid property value: an identifier is expected, not " + ValueTypeName(uint8_t(V.Type)));
  }
}

// The reader as a class's named properties see it: a cursor over one value.
class TTreeReader final : public TReader {
 public:
  // Target is kept as a view, so the text behind it must outlive the reader.
  explicit TTreeReader(std::string_view Target) : FTarget(Target) {}

  // Offers the value to the named property whose name matches; true when one took it.
  bool Offer(TPersistent& Obj, const StreamValue& Value) {
    FValue = &Value;
    FMatched = false;
    // DefineProperties calls back into the two Define methods below once for each name the object
    // knows; they compare it with FTarget and consume FValue on a match.
    Obj.DefineProperties(*this);
    return FMatched;
  }

  void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool) override {
    // The first matching name wins, and later ones are passed over so that the value is not read
    // twice.
    if (FMatched || !SameText(Name, FTarget)) return;
    FMatched = true;
    if (!ReadData) throw EReadError("Property " + Name + " is read-only");
    FCursor.clear();
    // The bottom frame stands for the value as a whole, not for a position inside a list, hence
    // InList is false.
    FCursor.push_back({FValue, 0, false});
    ReadData(*this);
  }

  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc, bool) override {
    if (FMatched || !SameText(Name, FTarget)) return;
    FMatched = true;
    if (FValue->Type != ValueType::Binary) throw EReadError("Invalid property value: binary data expected for " + Name);
    if (!ReadData) throw EReadError("Property " + Name + " is read-only");
    TMemoryStream m(FValue->BinaryData());
    ReadData(m);
  }

  std::string ReadString() override { return ByteStringOf(Next()); }
  std::u16string ReadWideString() override { return WideStringOf(Next()); }
  int64_t ReadInteger() override { return IntegerOf(Next()); }
  double ReadFloat() override { return FloatOf(Next()); }
  bool ReadBoolean() override {
    const StreamValue& v = Next();
    if (v.Type == ValueType::True) return true;
    if (v.Type == ValueType::False) return false;
    throw EReadError("Invalid property value: True or False expected");
  }
  std::string ReadIdent() override { return IdentOf(Next()); }
  void ReadListBegin() override {
    const StreamValue& v = Next();
    if (v.Type != ValueType::List) throw EReadError("Invalid property value: a list is expected");
    // The frame points into the value tree, which must stay unchanged while the procedure reads.
    FCursor.push_back({&v, 0, true});
  }
  // Outside a list the answer is true, so a loop that runs until the end of the list stops at
  // once. It looks at the top frame and so may be called only from within a property's read
  // procedure.
  bool EndOfList() override {
    const Frame& f = FCursor.back();
    return !f.InList || f.Index >= f.Value->ListItems().size();
  }
  void ReadListEnd() override {
    // Leaving a list with items unread is an error; a procedure that does not want the rest must
    // call SkipValue for each.
    if (FCursor.size() < 2 || !EndOfList()) throw EReadError("Invalid list end");
    FCursor.pop_back();
  }
  // A list counts as one value here, so it is skipped with all its items.
  void SkipValue() override { Next(); }

 private:
  struct Frame {
    const StreamValue* Value;
    size_t Index;
    bool InList;
  };

  // Hands out the next value of the top frame. The bottom frame yields its value once; a list
  // frame yields items in turn. For a list of 10 and 20, the first call returns the list, and
  // after ReadListBegin has pushed its frame the next two return 10 and 20. Index is then 2, which
  // EndOfList reports as the end.
  const StreamValue& Next() {
    if (FCursor.empty()) throw EReadError("No value to read");
    Frame& f = FCursor.back();
    if (!f.InList) {
      if (f.Index > 0) throw EReadError("A named property read more than one value");
      ++f.Index;
      return *f.Value;
    }
    if (f.Index >= f.Value->ListItems().size()) throw EReadError("Read past the end of a list");
    return f.Value->ListItems()[f.Index++];
  }

  std::string_view FTarget;
  const StreamValue* FValue = nullptr;
  bool FMatched = false;
  std::vector<Frame> FCursor;
};

// Reads one tree into an existing root and is used for a single Read. FCreated, FFinished and
// FFixups fill up during the walk and are worked off at its end.
class TObjectReader {
 public:
  TObjectReader(TComponent& Root, const TReadHooks& Hooks) : FRoot(Root), FHooks(Hooks) {}

  // The order matters: the root's name and properties, then the children, then the references
  // between components, then FinishLoading. An error that no hook handles skips the remaining
  // steps but still ends the loading state.
  void Read(const StreamNode& Tree) {
    FRootAlive.Reset(&FRoot);
    FRoot.SetComponentState(csLoading, true);
    FRoot.SetComponentState(csReading, true);
    try {
      // A setter or handler may free the root itself: reading then stops without touching it again.
      if (!Tree.Name.empty() && Tree.Name != FRoot.Name()) Guard([&] { FRoot.SetName(Tree.Name); });
      // Must be set before the first property is read, because a component reference records its
      // holder through this pointer.
      FHolder = &FRoot;
      for (const StreamProperty& p : Tree.Properties) {
        if (!FRootAlive) break;
        Guard([&] { ReadProperty(FRoot, p.Name, p.Value); });
      }
      for (const StreamNode& child : Tree.Children) {
        if (!FRootAlive) break;
        ReadChild(child, FRoot);
      }
      // By now every child that could be made exists, so a reference can name a component that
      // stands later in the tree.
      if (FRootAlive) ResolveReferences();
    } catch (...) {
      // What was read stays consistent: every component leaves the loading state.
      FinishLoading(false);
      throw;
    }
    // Kept outside the try block, so that an error from a Loaded call does not start FinishLoading
    // a second time.
    FinishLoading(true);
  }

 private:
  template <class F>
  void Guard(F&& Fn) {
    // Runs one step and offers its failure to the OnError hook. When the hook sets handled, only
    // that step is lost and reading goes on; without a hook, or when it declines, the same
    // exception object travels on.
    try {
      Fn();
    } catch (const std::exception& e) {
      // Any failure of a setter or a named property's reader counts, not only the class library's own errors.
      bool handled = false;
      if (FHooks.OnError) FHooks.OnError(e, handled);
      if (!handled) throw;
    }
  }

  void ReadProperties(TPersistent& Obj, const std::vector<StreamProperty>& Props) {
    // The guard sits around each property, so one rejected value does not cost the object its
    // other properties.
    for (const StreamProperty& p : Props) Guard([&] { ReadProperty(Obj, p.Name, p.Value); });
  }

  // Every part of Path before the last dot must name an object property with a live object. For
  // "Font.Size" the loop finds Font, moves cur to that object and leaves "Size" in rest, which is
  // then set on it.
  void ReadProperty(TPersistent& Obj, std::string_view Path, const StreamValue& Value) {
    TPersistent* cur = &Obj;
    std::string_view rest = Path;
    for (size_t dot; (dot = rest.find('.')) != std::string_view::npos;) {
      const TPropInfo* p = cur->ClassInfo().FindProperty(rest.substr(0, dot));
      TPersistent* sub = p && p->Kind == TPropKind::Object ? p->Getter(*cur).AsObject() : nullptr;
      if (!sub) throw EReadError("Unknown property: '" + std::string(Path) + "'");
      cur = sub;
      rest.remove_prefix(dot + 1);
    }
    if (const TPropInfo* p = cur->ClassInfo().FindProperty(rest)) {
      SetValue(*cur, *p, Value);
      return;
    }
    // Declared properties take precedence; only a name the class information does not know is
    // offered to the named properties defined in code.
    TTreeReader filer(rest);
    if (!filer.Offer(*cur, Value)) throw EReadError("Unknown property: '" + std::string(Path) + "'");
  }

  // Converts V to what the property's kind expects and calls its setter. A value of the wrong type
  // raises an error before the setter runs, so the property keeps its old value.
  void SetValue(TPersistent& Obj, const TPropInfo& P, const StreamValue& V) {
    auto wrong = [&] {
      return EReadError("Invalid property value for " + P.Name + ": " + ValueTypeName(uint8_t(V.Type)));
    };
    // Object properties are exempt because they need no setter: the object is fetched through the
    // getter and changed in place.
    if (P.IsReadOnly() && P.Kind != TPropKind::Object) throw EReadError("Property " + P.Name + " is read-only");
    switch (P.Kind) {
      case TPropKind::Integer:
      case TPropKind::Int64: {
        int64_t v = 0;
        // An identifier is looked up only when the property has named constants; otherwise
        // IntegerOf rejects it with a type error.
        if (V.Type != ValueType::Ident || P.Idents.empty())
          v = IntegerOf(V);
        else if (!P.IdentToInt(V.Text(), v))
          throw EReadError("Invalid property value: unknown identifier '" + V.Text() + "' for " + P.Name);
        P.Setter(Obj, TVariant(static_cast<long long>(v)));
        return;
      }
      case TPropKind::Enumeration: {
        std::string name = IdentOf(V);
        // Checked first so that the setter, which is handed the name rather than the number, only
        // sees names the type knows.
        if (P.ValueOfName(name) < 0) throw EReadError("Invalid enumeration value '" + name + "' for " + P.Name);
        P.Setter(Obj, TVariant(name));
        return;
      }
      case TPropKind::Set: {
        if (V.Type != ValueType::Set) throw wrong();
        uint32_t mask = 0;
        for (const std::string& n : V.SetNames()) {
          int64_t i = P.ValueOfName(n);
          // The mask has 32 bits, and shifting by 32 or more would be undefined. The names of
          // values 0 and 3 give a mask of 9.
          if (i < 0 || i >= 32) throw EReadError("Invalid set element '" + n + "' for " + P.Name);
          mask |= 1u << i;
        }
        P.Setter(Obj, TVariant(static_cast<long long>(mask)));
        return;
      }
      case TPropKind::Boolean:
        if (V.Type == ValueType::True || V.Type == ValueType::False) {
          P.Setter(Obj, TVariant(V.Type == ValueType::True));
          return;
        }
        throw wrong();
      case TPropKind::Single:
      case TPropKind::Double:
        if (!IsFloatValue(V)) throw wrong();
        P.Setter(Obj, TVariant(FloatOf(V)));
        return;
      case TPropKind::String:
        P.Setter(Obj, TVariant(ByteStringOf(V)));
        return;
      case TPropKind::WideString:
        P.Setter(Obj, TVariant(WideStringOf(V)));
        return;
      case TPropKind::Variant:
        P.Setter(Obj, VariantOf(V));
        return;
      case TPropKind::Object: {
        TPersistent* sub = P.Getter(Obj).AsObject();
        auto* coll = dynamic_cast<TCollection*>(sub);
        // Only a collection can be given as a whole value; other objects are filled through dotted
        // names.
        if (!coll || V.Type != ValueType::Collection) throw wrong();
        // An empty collection value leaves the items in place (a gradient keeps its default stops).
        if (V.Items().empty()) return;
        // The update count must come down again on the error path as well, or the collection would
        // stay in its updating state.
        coll->BeginUpdate();
        try {
          // The streamed items replace those already there, such as defaults made by a
          // constructor, instead of being added to them.
          coll->Clear();
          for (const CollectionItem& item : V.Items()) ReadProperties(*coll->Add(), item.Properties);
        } catch (...) {
          coll->EndUpdate();
          throw;
        }
        coll->EndUpdate();
        return;
      }
      case TPropKind::Component:
        if (V.Type == ValueType::Nil) {
          // A nil reference needs no lookup and is set at once, unlike the named ones below.
          P.Setter(Obj, TVariant(static_cast<TPersistent*>(nullptr)));
          return;
        }
        if (V.Type != ValueType::Ident) throw wrong();
        // The named component may not have been read yet, so the assignment waits for
        // ResolveReferences. The entry also records whose lifetime Obj depends on.
        FFixups.push_back({TWeakPersistent(Obj, *FHolder), &P, V.Text()});
        return;
      case TPropKind::Method: {
        if (V.Type == ValueType::Nil) {
          P.MethodSetter(Obj, TMethod{});
          return;
        }
        std::string name = IdentOf(V);
        // Handlers are looked up in the root's class only and bound to the root, matching what the
        // writer stores.
        const TMethodInfo* m = FRoot.ClassInfo().FindMethod(name);
        if (!m) throw EReadError("Method '" + name + "' not found in " + FRoot.ClassName());
        P.MethodSetter(Obj, TMethod{&FRoot, m});
        return;
      }
    }
    throw wrong();
  }

  static TVariant VariantOf(const StreamValue& V) {
    switch (V.Type) {
      case ValueType::True:
        return TVariant(true);
      case ValueType::False:
        return TVariant(false);
      case ValueType::Null:
      case ValueType::Nil:
        return TVariant();
      case ValueType::WString:
      case ValueType::UString:
        return TVariant(V.Wide());
      default:
        break;
    }
    // Integers are tested before floats because IsFloatValue accepts them too, and a whole number
    // would otherwise become a double.
    if (V.IsInteger()) return TVariant(static_cast<long long>(V.IntValue()));
    if (IsFloatValue(V)) return TVariant(FloatOf(V));
    // Anything that is not a string either, such as a list or an identifier, raises an error here.
    return TVariant(ByteStringOf(V));
  }

  // Reads a node and its subtree in two stages: first the component is found or made, placed under
  // its parent and named, then its properties and children are read. A failure in the first stage
  // drops the whole subtree; in the second, each property is guarded on its own.
  void ReadChild(const StreamNode& Node, TComponent& Parent) {
    if (!FRootAlive) return;
    // A setter or a handler may free what is being read: every later step checks it is still there.
    TWeak<TComponent> made;
    try {
      if (Node.Flags & ffInherited) {
        // An inherited node describes a component the root already owns, so it is looked up by
        // name and only its properties and children are read. It is not freed when something
        // fails.
        made.Reset(FRoot.FindComponent(Node.Name));
        if (!made) throw EReadError("Inherited component '" + Node.Name + "' not found");
      } else {
        const TClassInfo* cls = FindClass(Node.ClassName);
        if (!cls) throw EClassNotFound("Class \"" + Node.ClassName + "\" not found");
        // The static_cast below relies on this check.
        if (!cls->IsComponent()) throw EReadError("Class " + Node.ClassName + " is not a component");
        TComponent* owner = FHooks.Owner ? FHooks.Owner : &FRoot;
        made.Reset(static_cast<TComponent*>(cls->Create(owner)));
        // Fully constructed now, as is all it made: the owner stops forwarding to those that cannot act.
        owner->SettleListeners();
        // Recorded before its setters run, so that FinishLoading also reaches a component whose
        // reading stops partway.
        FCreated.push_back(made);
        made->SetComponentState(csLoading, true);
        made->SetComponentState(csReading, true);
        made->SetParentComponent(&Parent);
        // A local copy goes to the hook and then to SetName, so the name used is whatever the hook
        // leaves in it.
        std::string name = Node.Name;
        if (made && FHooks.OnSetName) FHooks.OnSetName(made.Get(), name);
        if (made) made->SetName(name);
      }
    } catch (const std::exception& e) {
      // A component that cannot be made or named is skipped with its whole subtree.
      if (made && !(Node.Flags & ffInherited)) {
        FCreated.pop_back();
        made->Free();
      }
      bool handled = false;
      if (FHooks.OnError) FHooks.OnError(e, handled);
      // An unhandled error ends the whole read; a handled one lets the caller go on with the next
      // sibling.
      if (!handled) throw;
      return;
    }
    if (!made) return;
    // Reading the children moves this on and it is not set back, which works because a component's
    // own properties are all read before its first child.
    FHolder = made.Get();
    for (const StreamProperty& p : Node.Properties) {
      Guard([&] { ReadProperty(*made.Get(), p.Name, p.Value); });
      if (!made || !FRootAlive) return;
    }
    for (const StreamNode& child : Node.Children) {
      ReadChild(child, *made.Get());
      if (!made) return;
    }
    // Entered after the children, so children stand before their parent: for A with children B and
    // C the list gets B, C, A.
    FFinished.push_back(made);
  }

  // A value object lives as long as the component whose properties are being read when it is met.
  struct TWeakPersistent {
    // A component is watched through its own token. Any other object, such as a collection item,
    // borrows the holder's token and counts as alive for as long as the holder does.
    TWeakPersistent(TPersistent& P, TComponent& Holder) : Obj(&P) {
      auto* c = dynamic_cast<TComponent*>(&P);
      Token = (c ? c : &Holder)->AliveToken();
    }
    TPersistent* Get() const { return Token->Alive ? Obj : nullptr; }
    TPersistent* Obj;
    std::shared_ptr<TComponent::TAliveToken> Token;
  };

  struct TFixup {
    TWeakPersistent Target;
    const TPropInfo* Prop;
    std::string Name;
  };

  // Walks a dotted name down the ownership from the root. For "Frame1.Edit2" it finds Frame1 among
  // the root's components, then Edit2 among those of Frame1. A part that is not found ends the
  // walk with null.
  TComponent* FindReference(const std::string& Name) {
    if (SameText(Name, "Owner")) return &FRoot;
    TComponent* cur = &FRoot;
    size_t start = 0;
    while (cur) {
      size_t dot = Name.find('.', start);
      std::string part = Name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      cur = cur->FindComponent(part);
      if (dot == std::string::npos) return cur;
      start = dot + 1;
    }
    return nullptr;
  }

  void ResolveReferences() {
    for (const TFixup& f : FFixups) {
      TPersistent* target = f.Target.Get();
      // The target may have been freed by a setter or handler since the reference was recorded.
      if (!target) continue;
      // Unresolved names leave the property as it was.
      if (TComponent* ref = FindReference(f.Name))
        Guard([&] { f.Prop->Setter(*target, TVariant(static_cast<TPersistent*>(ref))); });
    }
  }

  // Takes the root first, then the finished components with children before parents, then those
  // read only in part. RunLoaded is false after a failed read: the state flags are cleared but
  // Loaded is not called.
  void FinishLoading(bool RunLoaded) {
    std::vector<TWeak<TComponent>> order{FRootAlive};
    order.insert(order.end(), FFinished.begin(), FFinished.end());
    // Components read only partly (the read failed under them) also leave the loading state.
    std::unordered_set<const TComponent*> finished;
    for (const auto& f : FFinished) finished.insert(f.Get());
    // Finished components are in FCreated too; the set keeps them from being told twice.
    for (const auto& c : FCreated)
      if (c && !finished.count(c.Get())) order.push_back(c);
    // csReading is cleared on all of them before the first Loaded runs, so no Loaded call meets a
    // component of this read that is still marked as reading.
    for (auto& w : order)
      if (w) w->SetComponentState(csReading, false);
    // One failing Loaded must not leave the others loading for good: the first error is raised after all ran.
    std::exception_ptr firstError;
    for (auto& w : order) {
      // An earlier Loaded may have freed this one.
      if (!w) continue;
      if (!RunLoaded) {
        w->SetComponentState(csLoading, false);
        continue;
      }
      try {
        w->Loaded();
      } catch (...) {
        // The flag is cleared by TComponent::Loaded, which an override that threw may not have
        // reached.
        if (w) w->SetComponentState(csLoading, false);
        if (!firstError) firstError = std::current_exception();
      }
    }
    if (firstError) std::rethrow_exception(firstError);
  }

  TComponent& FRoot;
  TWeak<TComponent> FRootAlive;
  // Held by reference, so the hooks must outlive the reader.
  const TReadHooks& FHooks;
  std::vector<TWeak<TComponent>> FCreated;
  std::vector<TWeak<TComponent>> FFinished;
  std::vector<TFixup> FFixups;
  TComponent* FHolder = nullptr;  // the component whose properties are being read
};

}  // namespace

StreamNode ComponentToTree(TComponent& Root) { return TObjectWriter(Root).WriteComponent(Root); }

void TreeToComponent(const StreamNode& Tree, TComponent& Root, const TReadHooks& Hooks) {
  TObjectReader(Root, Hooks).Read(Tree);
}

void WriteComponentBinary(TStream& Stream, TComponent& Root) {
  // The complete binary form is built before the first byte goes out, so an error while collecting
  // properties leaves the stream untouched.
  Bytes b = TreeToBinary(ComponentToTree(Root));
  Stream.WriteBuffer(b.data(), b.size());
}

void ReadComponentBinary(TStream& Stream, TComponent& Root, const TReadHooks& Hooks) {
  int64_t start = Stream.Position();
  std::vector<uint8_t> bytes = Stream.ReadRest();
  size_t consumed = 0;
  StreamNode tree = BinaryToTree(bytes, &consumed);
  // ReadRest took everything up to the end, so the position is set back to just behind the
  // component: starting at 100 with 60 bytes consumed, it becomes 160 and data stored after it can
  // still be read. This happens before any setter runs and so holds even if applying the tree
  // fails.
  Stream.SetPosition(start + static_cast<int64_t>(consumed));
  TreeToComponent(tree, Root, Hooks);
}

// Reads just far enough to learn the class of the root and leaves the stream behind that name. A
// caller that wants to read the component afterwards has to set the position back first.
std::string ReadRootClassName(TStream& Stream) {
  uint8_t sig[4];
  Stream.ReadBuffer(sig, 4);
  if (sig[0] != 'T' || sig[1] != 'P' || sig[2] != 'F' || sig[3] != '0') throw EReadError("Invalid stream format");
  uint8_t b;
  Stream.ReadBuffer(&b, 1);
  // A high half of F marks a flags byte in front of the class name; any other byte is already the
  // length of the name, as 05 is for "TForm".
  if ((b & 0xF0) == 0xF0) {
    if (b & ffChildPos) {
      uint8_t code;
      Stream.ReadBuffer(&code, 1);
      // The child position is an integer preceded by its type code, which tells how many bytes to
      // skip; other codes are refused.
      int size = code == uint8_t(ValueType::Int8)    ? 1
                 : code == uint8_t(ValueType::Int16) ? 2
                 : code == uint8_t(ValueType::Int32) ? 4
                 : code == uint8_t(ValueType::Int64) ? 8
                                                     : -1;
      if (size < 0) throw EReadError("Invalid stream format");
      uint8_t skip[8];
      Stream.ReadBuffer(skip, static_cast<size_t>(size));
    }
    // After the flags and the optional position comes the real length byte.
    Stream.ReadBuffer(&b, 1);
  }
  std::string name(b, '\0');
  Stream.ReadBuffer(name.data(), b);
  if (name.empty()) throw EReadError("Invalid stream format");
  return name;
}

void ObjectBinaryToText(TStream& Input, TStream& Output) {
  std::vector<uint8_t> bytes = Input.ReadRest();
  // The qualified name picks the conversion that works on bytes in memory. Its result is complete
  // before anything is written, so a failed conversion leaves Output as it was.
  std::string text = plat::classlib::ObjectBinaryToText(bytes);
  Output.WriteBuffer(text.data(), text.size());
}

// Consumes Input to its end. The text is passed on as a view of the bytes just read, so that
// buffer has to live until the conversion returns.
void ObjectTextToBinary(TStream& Input, TStream& Output) {
  std::vector<uint8_t> bytes = Input.ReadRest();
  Bytes b =
      plat::classlib::ObjectTextToBinary(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Output.WriteBuffer(b.data(), b.size());
}
