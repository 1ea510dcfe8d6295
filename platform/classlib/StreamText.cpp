/*
 * Converts component trees to their text form and back; the whole-stream conversions go through
 * the same tree, so binary and text never meet directly. TextParser is a recursive-descent parser
 * with one token of lookahead: FTok is the token under examination, Advance replaces it, and a
 * parsing method leaves it on the first token it did not use. TextWriter walks a tree the other
 * way, appends to one string and refuses names and floats the parser could not take back. Both
 * count nesting through Enter and Leave against MaxStreamDepth. Malformed text ends in
 * EParserError with a line, an unwritable tree in EWriteError.
 */
#include "StreamText.h"

#include <charconv>
#include <limits>

#include "StrUtils.h"

EParserError::EParserError(const std::string& Msg, int ALine)
    : EReadError(FormatMessage("Line %s: %s", {std::to_string(ALine), Msg})), FLine(ALine) {}

namespace plat::classlib {

namespace {

// Explicit ASCII ranges keep the locale out of it; a byte above 127 can neither start nor continue
// a name.
bool IsSymbolStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsSymbolChar(char C) { return IsSymbolStart(C) || (C >= '0' && C <= '9'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// Returns -1 for anything but a hex digit. Advance takes that as the end of a '$' number,
// ReadBinary as an error.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

enum class TokKind { End, Symbol, Integer, Float, String, Char };

// One piece of a string literal: quoted bytes, or a character code.
struct StringPiece {
  // Tells which of the other two fields counts. The difference must outlive the lexer, because
  // StringValue makes a literal wide for a code above 127 but not for a quoted byte above 127.
  bool Quoted = false;
  std::string Bytes;
  char32_t Code = 0;
};

// Kind decides which fields mean something: Ch for Char, Text for Symbol and Float, Int for
// Integer, Pieces for String. Advance resets the whole token, so a value needed later must be
// taken out first.
struct Token {
  TokKind Kind = TokKind::End;
  char Ch = 0;
  std::string Text;  // symbol, or float text without its suffix
  int64_t Int = 0;
  std::vector<StringPiece> Pieces;
  int Line = 1;
};

class TextParser {
 public:
  explicit TextParser(std::string_view Text) : FS(Text) {
    // The byte-order mark has to be stepped over before the first Advance, which would refuse 0xEF
    // as an invalid character.
    if (FS.size() >= 3 && uint8_t(FS[0]) == 0xEF && uint8_t(FS[1]) == 0xBB && uint8_t(FS[2]) == 0xBF) FPos = 3;
    Advance();
  }

  StreamNode Root() { return Object(); }

 private:
  // Reports the line of the current token. Code that has already moved past the faulty item must
  // throw EParserError itself with a line it saved.
  [[noreturn]] void Fail(const std::string& Msg) { throw EParserError(Msg, FTok.Line); }

  std::string Describe(const Token& T) {
    switch (T.Kind) {
      case TokKind::End: return "end of text";
      case TokKind::Symbol: return "'" + T.Text + "'";
      case TokKind::Integer: return "integer " + std::to_string(T.Int);
      case TokKind::Float: return "number " + T.Text;
      case TokKind::String: return "a string";
      case TokKind::Char: return std::string("'") + T.Ch + "'";
    }
    return {};
  }
  [[noreturn]] void Expected(const std::string& What) { Fail(What + " expected but " + Describe(FTok) + " found"); }

  bool IsChar(char C) const { return FTok.Kind == TokKind::Char && FTok.Ch == C; }
  // Keywords have no token kind of their own; they are symbols that get their meaning from the
  // place where they are tested. That is why "item" or "object" can still be a plain identifier
  // value.
  bool IsWord(std::string_view W) const { return FTok.Kind == TokKind::Symbol && SameText(FTok.Text, W); }
  bool IsObjectKeyword() const { return IsWord("object") || IsWord("inherited") || IsWord("inline"); }
  void ExpectChar(char C) {
    if (!IsChar(C)) Expected(std::string("'") + C + "'");
    Advance();
  }
  std::string ExpectSymbol(const char* What) {
    if (FTok.Kind != TokKind::Symbol) Expected(What);
    // The text is moved out before Advance, which overwrites FTok.
    std::string s = std::move(FTok.Text);
    Advance();
    return s;
  }
  int64_t ExpectInteger() {
    if (FTok.Kind != TokKind::Integer) Expected("Integer");
    const int64_t v = FTok.Int;
    Advance();
    return v;
  }
  // One line holds the whole name, so that a stray '.' at a line's end never joins it to the next line's name.
  std::string DottedName(const char* What) {
    // Both checks in the loop compare with this line: the first catches a dot that opens the next
    // line, the second a name that follows the dot on a later line.
    const int line = FTok.Line;
    std::string s = ExpectSymbol(What);
    while (IsChar('.')) {
      if (FTok.Line != line) Fail("A qualified name does not run on across a line end");
      Advance();
      if (FTok.Line != line) Fail("A qualified name does not run on across a line end");
      s += '.';
      s += ExpectSymbol("Identifier");
    }
    return s;
  }
  // Bounds the recursion, and with it the stack. Objects, lists and collections count one level
  // each, as they do in the binary reader and writer. A throw leaves the count raised, which is
  // harmless because the parser is given up with it.
  void Enter() {
    if (++FDepth > MaxStreamDepth) Fail("The text nests too deeply");
  }
  void Leave() { --FDepth; }

  // Reads a header, then properties, then child objects, then "end". The order is fixed: once a
  // child has been read, a further property is refused with "'end' expected".
  StreamNode Object() {
    Enter();
    StreamNode n;
    if (IsWord("inherited")) n.Flags = ffInherited;
    else if (IsWord("inline")) n.Flags = ffInline;
    else if (!IsWord("object")) Expected("'object'");
    Advance();
    // Kept because the length checks below run after the lookahead has moved on, possibly to the
    // next line; Fail would then name the wrong one.
    const int line = FTok.Line;
    // Whether this is the component name or the class name shows only at the next token: "Button1:
    // TButton" has a colon, a bare "TButton" has none.
    std::string first = ExpectSymbol("Class name");
    if (IsChar(':')) {
      Advance();
      n.Name = std::move(first);
      n.ClassName = ExpectSymbol("Class name");
    } else {
      n.ClassName = std::move(first);
    }
    if (IsChar('[')) {
      // As the platform's reader: "[n]" only after "Name: Class", so the text writer never prints it unnamed.
      if (n.Name.empty()) Fail("A child position needs a component name");
      Advance();
      // Added with |= so that an "inherited" or "inline" flag set above survives.
      n.Flags |= ffChildPos;
      n.ChildPos = StreamValue::Integer(ExpectInteger());
      ExpectChar(']');
    }
    // The length byte of a class name must stay below 0xF0, where prefix bytes begin in the binary
    // form; hence 239 and not 255.
    if (n.ClassName.size() > MaxClassNameLength) throw EParserError("A class name is longer than 239 characters", line);
    if (n.Name.size() > 255) throw EParserError("A name is longer than 255 characters", line);
    while (FTok.Kind == TokKind::Symbol && !IsObjectKeyword() && !IsWord("end")) n.Properties.push_back(Property());
    while (IsObjectKeyword()) n.Children.push_back(Object());
    if (!IsWord("end")) Expected("'end'");
    Advance();
    Leave();
    return n;
  }

  StreamProperty Property() {
    StreamProperty p;
    p.Name = DottedName("Property name");
    // The limit applies to the whole dotted name, since the binary form stores it as one short
    // string with a single length byte.
    if (p.Name.size() > 255) Fail("A property name is longer than 255 characters");
    ExpectChar('=');
    p.Value = Value();
    return p;
  }

  // Turns the current token, and for bracketed values those up to the closing bracket, into one
  // value. Plain tokens are settled in the first switch; the second sees only punctuation, and its
  // four opening brackets select set, list, collection or binary.
  StreamValue Value() {
    switch (FTok.Kind) {
      case TokKind::Integer: {
        const int64_t v = FTok.Int;
        Advance();
        return StreamValue::Integer(v);
      }
      case TokKind::Float: {
        // The text has already lost its s, d or c suffix, so "1.5s" and "1.5" both become the same
        // Extended value.
        auto e = ParseExtended(FTok.Text);
        if (!e) Fail("Invalid float " + FTok.Text);
        Advance();
        return StreamValue::FromExtended(*e);
      }
      case TokKind::String: return StringValue();
      case TokKind::Symbol: {
        // An identifier value may be qualified, as in "Form1.Button1". The comparisons below see
        // the joined name, so just a lone "nil", "true" or "false" is special.
        std::string s = DottedName("Identifier");
        if (s.size() > 255) Fail("An identifier is longer than 255 characters");
        // Unlike a writer's identifiers, "Null" in text stays an identifier.
        if (SameText(s, "nil")) return StreamValue::Nil();
        if (SameText(s, "true")) return StreamValue::Boolean(true);
        if (SameText(s, "false")) return StreamValue::Boolean(false);
        return StreamValue::Ident(std::move(s));
      }
      case TokKind::Char: break;
      case TokKind::End: Expected("Value");
    }
    switch (FTok.Ch) {
      case '[': {
        Advance();
        std::vector<std::string> names;
        // "[]" is the empty set. A comma must be followed by a name, so "[a,]" fails in
        // ExpectSymbol.
        if (!IsChar(']')) {
          for (;;) {
            names.push_back(ExpectSymbol("Set element"));
            if (names.back().size() > 255) Fail("A set element is longer than 255 characters");
            if (IsChar(']')) break;
            ExpectChar(',');
          }
        }
        Advance();
        return StreamValue::Set(std::move(names));
      }
      case '(': {
        // List items carry no separator: "(1 2)" holds two integers. At the end of the text Value
        // throws, so an unclosed list cannot loop on.
        Enter();
        Advance();
        std::vector<StreamValue> items;
        while (!IsChar(')')) items.push_back(Value());
        Advance();
        Leave();
        return StreamValue::List(std::move(items));
      }
      case '<': {
        Enter();
        Advance();
        std::vector<CollectionItem> items;
        // Each item runs from "item" to its own "end". Whatever else follows leaves the loop and
        // has to be the closing '>'.
        while (IsWord("item")) {
          Advance();
          CollectionItem item;
          // An item's index is read and dropped: no collection reader accepts an order value in the binary.
          if (IsChar('[')) {
            Advance();
            ExpectInteger();
            ExpectChar(']');
          }
          while (FTok.Kind == TokKind::Symbol && !IsWord("end")) item.Properties.push_back(Property());
          if (!IsWord("end")) Expected("'end'");
          Advance();
          items.push_back(std::move(item));
        }
        ExpectChar('>');
        Leave();
        return StreamValue::Collection(std::move(items));
      }
      case '{': {
        // The current token is '{' and FPos stands just behind it, because punctuation is lexed
        // without looking further. ReadBinary can therefore take the hex digits raw; as tokens,
        // "1E20" would become a float.
        Bytes b = ReadBinary();
        Advance();
        return StreamValue::Binary(std::move(b));
      }
      default: Expected("Value");
    }
  }

  // Joins the pieces of one literal and of those added with '+', then picks one kind for the
  // whole. Since the choice needs every piece, nothing is converted before the last '+' has been
  // followed.
  StreamValue StringValue() {
    std::vector<StringPiece> pieces = std::move(FTok.Pieces);
    Advance();
    while (IsChar('+')) {
      Advance();
      if (FTok.Kind != TokKind::String) Expected("String");
      for (auto& p : FTok.Pieces) pieces.push_back(std::move(p));
      Advance();
    }
    bool wide = false;
    // One code above 127 widens the entire literal: 'a'#233 becomes the units 97 and 233, while
    // 'a'#127 stays a byte string.
    for (const auto& p : pieces) wide = wide || (!p.Quoted && p.Code > 127);
    if (!wide) {
      std::string s;
      for (const auto& p : pieces) {
        if (p.Quoted) s += p.Bytes;
        else s += char(p.Code);
      }
      return StreamValue::String(std::move(s));
    }
    std::u16string w;
    for (const auto& p : pieces) {
      if (!p.Quoted) {
        AppendUtf16(w, p.Code);
        continue;
      }
      // Raw non-ASCII bytes in a wide value are read as UTF-8; a byte that is not part of valid UTF-8 stays a unit.
      size_t i = 0;
      while (i < p.Bytes.size()) {
        char32_t cp;
        // The loop counts on DecodeUtf8 to move i on success; on failure one byte is consumed
        // here. The cast to uint8_t keeps byte 0xE9 at 233 where char is signed.
        if (!DecodeUtf8(p.Bytes, i, cp)) cp = uint8_t(p.Bytes[i++]);
        AppendUtf16(w, cp);
      }
    }
    return StreamValue::WideString(std::move(w));
  }

  // This is the one place that advances FLine, which works because no token may run across a line
  // end.
  void SkipBlanks() {
    while (FPos < FS.size()) {
      const char c = FS[FPos];
      if (c == '\n') {
        ++FLine;
      } else if (c == '\r') {
        // In a CR LF pair the LF does the counting, so the pair is one line; a CR on its own
        // counts as a line end too.
        if (FPos + 1 >= FS.size() || FS[FPos + 1] != '\n') ++FLine;
      } else if (c != ' ' && c != '\t') {
        break;
      }
      ++FPos;
    }
  }

  // Reads the hex pairs after a '{' that is the current token, up to and including the '}'.
  Bytes ReadBinary() {
    Bytes b;
    for (;;) {
      SkipBlanks();
      // Moves the error line along with the data; otherwise a bad digit far down a long block
      // would be reported at its '{'.
      FTok.Line = FLine;
      if (FPos >= FS.size()) Fail("'}' expected but end of text found");
      if (FS[FPos] == '}') {
        ++FPos;
        return b;
      }
      const int hi = HexDigit(FS[FPos]);
      // The two digits of a byte must be adjacent, though blanks and line ends may separate pairs:
      // "0A 1B" is two bytes, "0 A" fails.
      const int lo = FPos + 1 < FS.size() ? HexDigit(FS[FPos + 1]) : -1;
      if (hi < 0 || lo < 0) Fail("Invalid binary data: hexadecimal digit pairs expected");
      b.push_back(uint8_t(hi * 16 + lo));
      FPos += 2;
    }
  }

  // Skips blanks and lexes one token, chosen by its first character. FPos ends just behind that
  // token.
  void Advance() {
    SkipBlanks();
    FTok = Token();
    // Set before lexing, so that an error within the token already carries its line. At the end of
    // the text the fresh token's default kind, End, is the answer.
    FTok.Line = FLine;
    if (FPos >= FS.size()) return;
    const char c = FS[FPos];
    if (IsSymbolStart(c)) {
      const size_t start = FPos;
      while (FPos < FS.size() && IsSymbolChar(FS[FPos])) ++FPos;
      FTok.Kind = TokKind::Symbol;
      FTok.Text.assign(FS.substr(start, FPos - start));
    } else if (IsDigit(c) || (c == '-' && FPos + 1 < FS.size() && IsDigit(FS[FPos + 1]))) {
      Number();
    } else if (c == '$') {
      ++FPos;
      uint64_t v = 0;
      size_t digits = 0;
      while (FPos < FS.size() && HexDigit(FS[FPos]) >= 0) {
        // With any of the top four bits set, another digit would push them out. Sixteen
        // significant digits pass, a seventeenth fails, and leading zeros do not count.
        if (v >> 60) Fail("Integer out of range");
        v = v * 16 + uint64_t(HexDigit(FS[FPos++]));
        ++digits;
      }
      if (digits == 0) Fail("Hexadecimal digits expected after '$'");
      FTok.Kind = TokKind::Integer;
      FTok.Int = int64_t(v);
    } else if (c == '\'' || c == '#') {
      StringRun();
    } else if (std::string_view("=:.,[]()<>{}+").find(c) != std::string_view::npos) {
      FTok.Kind = TokKind::Char;
      FTok.Ch = c;
      ++FPos;
    } else {
      Fail(FormatMessage("Invalid character #%s", {std::to_string(uint8_t(c))}));
    }
  }

  // Scans the longest number first and decides afterwards: a point, an exponent or a suffix makes
  // it a float, and otherwise its digits are summed up as an integer.
  void Number() {
    const size_t start = FPos;
    const bool negative = FS[FPos] == '-';
    if (negative) ++FPos;
    const size_t digitsStart = FPos;
    while (FPos < FS.size() && IsDigit(FS[FPos])) ++FPos;
    bool isFloat = false;
    if (FPos < FS.size() && FS[FPos] == '.') {
      isFloat = true;
      ++FPos;
      while (FPos < FS.size() && IsDigit(FS[FPos])) ++FPos;
    }
    if (FPos < FS.size() && (FS[FPos] == 'e' || FS[FPos] == 'E')) {
      isFloat = true;
      ++FPos;
      if (FPos < FS.size() && (FS[FPos] == '+' || FS[FPos] == '-')) ++FPos;
      if (FPos >= FS.size() || !IsDigit(FS[FPos])) Fail("Invalid float: exponent digits expected");
      while (FPos < FS.size() && IsDigit(FS[FPos])) ++FPos;
    }
    // Marks the end before the suffix, which selects Float but is kept out of the text: "12c"
    // gives the float "12".
    const size_t end = FPos;
    if (FPos < FS.size() && std::string_view("sSdDcC").find(FS[FPos]) != std::string_view::npos) {
      isFloat = true;
      ++FPos;
    }
    if (isFloat) {
      FTok.Kind = TokKind::Float;
      FTok.Text.assign(FS.substr(start, end - start));
      return;
    }
    uint64_t v = 0;
    for (size_t i = digitsStart; i < end; ++i) {
      const uint64_t d = uint64_t(FS[i] - '0');
      // Tests v * 10 + d against the limit without computing it. For v = 1844674407370955161 the
      // digit 5 still gives the largest 64-bit value, while 6 is refused.
      if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) Fail("Integer out of range");
      v = v * 10 + d;
    }
    FTok.Kind = TokKind::Integer;
    if (negative) {
      // A negative number may reach exactly 2^63. The subtraction is done unsigned, so
      // -9223372036854775808 is formed without signed overflow.
      if (v > uint64_t(1) << 63) Fail("Integer out of range");
      FTok.Int = int64_t(uint64_t(0) - v);
    } else {
      FTok.Int = int64_t(v);  // beyond the signed range: read as unsigned and taken as its bits
    }
  }

  // Collects quoted parts and '#' codes that touch each other into one token, as in 'a'#10'b'. A
  // blank ends the run, so 'a' 'b' in a list are two items.
  void StringRun() {
    FTok.Kind = TokKind::String;
    while (FPos < FS.size()) {
      StringPiece p;
      if (FS[FPos] == '\'') {
        p.Quoted = true;
        ++FPos;
        for (;;) {
          if (FPos >= FS.size() || FS[FPos] == '\n' || FS[FPos] == '\r') Fail("Unterminated string");
          // The platform's reader takes a NUL for the end of the text; #0 writes one.
          if (FS[FPos] == '\0') Fail("A NUL character inside a quoted string");
          if (FS[FPos] == '\'') {
            // Two quotes in a row stand for one quote inside the string: 'it''s' yields it's. Any
            // other quote closes the part, so '' yields an empty one.
            if (FPos + 1 < FS.size() && FS[FPos + 1] == '\'') {
              p.Bytes += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          p.Bytes += FS[FPos++];
        }
      } else if (FS[FPos] == '#') {
        ++FPos;
        if (FPos >= FS.size() || !IsDigit(FS[FPos])) Fail("Character code expected after '#'");
        uint32_t v = 0;
        while (FPos < FS.size() && IsDigit(FS[FPos])) {
          v = v * 10 + uint32_t(FS[FPos++] - '0');
          // Checked after each digit, which keeps v far below the 32-bit limit however long the
          // digit run is.
          if (v > 0x10FFFF) Fail("Character code out of range");
        }
        p.Code = v;
      } else {
        break;
      }
      FTok.Pieces.push_back(std::move(p));
    }
  }

  // A view, so the caller's text must outlive the parser; TextToTree uses a temporary parser
  // within one expression.
  std::string_view FS;
  // Offset of the first byte behind FTok; FLine is the line of that offset.
  size_t FPos = 0;
  int FLine = 1;
  int FDepth = 0;
  Token FTok;
};

bool IsSymbol(std::string_view S) {
  if (S.empty() || !IsSymbolStart(S[0])) return false;
  for (char c : S) {
    if (!IsSymbolChar(c)) return false;
  }
  return true;
}

bool IsShortSymbol(std::string_view S) { return S.size() <= 255 && IsSymbol(S); }

// Checks each part between dots with IsSymbol. "A.B" passes; "A..B" and "A." fail because an empty
// part is not a symbol.
bool IsDottedSymbol(std::string_view S) {
  size_t start = 0;
  for (;;) {
    const size_t dot = S.find('.', start);
    if (!IsSymbol(S.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

class TextWriter {
 public:
  std::string Take() { return std::move(FOut); }

  void Object(const StreamNode& N, int Indent) {
    Enter();
    // Names are checked against what the parser's lexer accepts as one symbol. A blank or a dot in
    // a class name would come back as several tokens.
    if (!IsSymbol(N.ClassName) || N.ClassName.size() > MaxClassNameLength) Refuse("class name", N.ClassName);
    if (!N.Name.empty() && !IsShortSymbol(N.Name)) Refuse("component name", N.Name);
    // The parser refuses "[n]" after a bare class name, so such a node has no text that reads
    // back.
    if ((N.Flags & ffChildPos) && N.Name.empty()) {
      throw EWriteError("The child position of an unnamed component cannot be written as text");
    }
    Pad(Indent);
    FOut += (N.Flags & ffInherited) ? "inherited " : (N.Flags & ffInline) ? "inline " : "object ";
    if (!N.Name.empty()) FOut += N.Name + ": ";
    FOut += N.ClassName;
    if (N.Flags & ffChildPos) FOut += "[" + IntegerText(N.ChildPos, "child position") + "]";
    FOut += '\n';
    for (const auto& p : N.Properties) Property(p, Indent + 2);
    for (const auto& c : N.Children) Object(c, Indent + 2);
    Pad(Indent);
    FOut += "end\n";
    Leave();
  }

 private:
  void Enter() {
    if (++FDepth > MaxStreamDepth) throw EWriteError("The tree nests too deeply for a stream");
  }
  void Leave() { --FDepth; }
  static std::string IntegerText(const StreamValue& V, const char* What) {
    if (!V.IsInteger()) throw EWriteError(FormatMessage("The %s must be an integer value", {What}));
    return std::to_string(V.IntValue());
  }
  [[noreturn]] static void Refuse(const char* What, std::string_view Name) {
    throw EWriteError(FormatMessage("The %s '%s' cannot be written as text", {What, std::string(Name)}));
  }
  void Pad(int N) { FOut.append(size_t(N), ' '); }

  // Inside a collection item only "end" ends the property list; in an object the object keywords do too.
  void Property(const StreamProperty& P, int Indent, bool InItem = false) {
    if (!IsDottedSymbol(P.Name) || P.Name.size() > 255) Refuse("property name", P.Name);
    // The parser decides on the first symbol token alone, so "end.Left" would close the object
    // just as "end" does. Only the part before the first dot needs the test.
    const std::string_view head = std::string_view(P.Name).substr(0, P.Name.find('.'));
    if (SameText(head, "end") ||
        (!InItem && (SameText(head, "object") || SameText(head, "inherited") || SameText(head, "inline")))) {
      Refuse("property name", P.Name);
    }
    Pad(Indent);
    FOut += P.Name;
    FOut += " = ";
    Value(P.Value, Indent);
  }

  void Float(const std::string& Text) {
    // Empty text from the formatter means that the float has no written form.
    if (Text.empty()) throw EWriteError("An infinite or NaN float cannot be written as text");
    FOut += Text;
  }

  // Serves bytes and UTF-16 units alike. Units 32 to 126 go inside quotes and the rest become '#'
  // codes, so it's followed by a line feed is written as 'it''s'#10. The output holds no raw
  // non-ASCII byte.
  template <typename Units>
  void Quoted(const Units& U) {
    if (U.empty()) {
      FOut += "''";
      return;
    }
    bool open = false;
    for (auto unit : U) {
      const auto code = uint32_t(unit);
      if (code >= 32 && code <= 126) {
        if (!open) FOut += '\'';
        open = true;
        if (code == '\'') FOut += '\'';
        FOut += char(code);
      } else {
        if (open) FOut += '\'';
        open = false;
        FOut += '#';
        FOut += std::to_string(code);
      }
    }
    if (open) FOut += '\'';
  }

  // Writes the value and the line end after it. Indent is the column of the property or list item
  // that owns the value; nested lines and closing brackets are placed from it. Lists, collections
  // and binary data end their own line and return, the others share the line end at the bottom.
  void Value(const StreamValue& V, int Indent) {
    switch (V.Type) {
      // The stored width is not written. The parser chooses the smallest one again, so an Int32 of
      // 5 comes back as an Int8.
      case ValueType::Int8:
      case ValueType::Int16:
      case ValueType::Int32:
      case ValueType::Int64:
        FOut += std::to_string(V.IntValue());
        break;
      // Printed unsigned through its own accessor, as IntValue does not accept this type.
      case ValueType::QWord: FOut += std::to_string(V.QWordValue()); break;
      case ValueType::Extended: Float(FormatExtended(V.ExtendedValue())); break;
      case ValueType::Single: Float(FormatExtended(SingleToExtended(V.SingleValue()))); break;
      case ValueType::Date: Float(FormatExtended(DoubleToExtended(V.DateValue()))); break;
      case ValueType::Currency: Float(FormatCurrency(V.CurrencyValue())); break;
      case ValueType::String:
      case ValueType::LString: {
        const std::string& s = V.Text();
        // Viewed as unsigned bytes; with a signed char, byte 0xE9 would be printed as #4294967273
        // and not as #233.
        Quoted(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        break;
      }
      case ValueType::UTF8String: {
        // Printed as the UTF-16 units it reads back as, so that the text is stable from the first conversion on.
        const std::string& s = V.Text();
        std::u16string units;
        size_t i = 0;
        while (i < s.size()) {
          char32_t cp;
          if (!DecodeUtf8(s, i, cp)) cp = uint8_t(s[i++]);
          AppendUtf16(units, cp);
        }
        Quoted(units);
        break;
      }
      case ValueType::WString:
      case ValueType::UString:
        Quoted(V.Wide());
        break;
      case ValueType::Ident:
        if (!IsDottedSymbol(V.Text()) || V.Text().size() > 255) Refuse("identifier", V.Text());
        FOut += V.Text();
        break;
      case ValueType::False: FOut += "False"; break;
      case ValueType::True: FOut += "True"; break;
      case ValueType::Nil: FOut += "nil"; break;
      // TextParser reads this word as an identifier, so Null does not come back as Null from text.
      case ValueType::Null: FOut += "Null"; break;
      case ValueType::Set: {
        FOut += '[';
        bool first = true;
        for (const auto& n : V.SetNames()) {
          // Dotted names are refused here though identifiers may have them, because the parser
          // reads a set element as a single symbol.
          if (!IsShortSymbol(n)) Refuse("set element", n);
          if (!first) FOut += ", ";
          first = false;
          FOut += n;
        }
        FOut += ']';
        break;
      }
      case ValueType::List: {
        Enter();
        FOut += '(';
        const auto& items = V.ListItems();
        // The items start on lines of their own. An empty list has no line break, just the indent
        // between its brackets.
        if (!items.empty()) FOut += '\n';
        for (const auto& item : items) {
          Pad(Indent + 2);
          Value(item, Indent + 2);
        }
        Pad(Indent);
        FOut += ")\n";
        Leave();
        return;
      }
      case ValueType::Collection: {
        Enter();
        const auto& items = V.Items();
        FOut += '<';
        for (const auto& item : items) {
          // The line break comes before an item and not after it, so the last "end" is joined to
          // the '>' and an empty collection is simply "<>".
          Pad(Indent);
          FOut += '\n';
          Pad(Indent + 2);
          FOut += "item\n";  // an order value is left out, as the text reader drops it
          for (const auto& p : item.Properties) Property(p, Indent + 4, true);
          Pad(Indent + 2);
          FOut += "end";
        }
        FOut += ">\n";
        Leave();
        return;
      }
      case ValueType::Binary: {
        static constexpr char Hex[] = "0123456789ABCDEF";
        const Bytes& b = V.BinaryData();
        FOut += "{\n";
        // Puts 32 bytes, or 64 digits, on a line: 40 bytes make one full line and one of 8 bytes.
        for (size_t i = 0; i < b.size(); i += 32) {
          Pad(Indent + 2);
          for (size_t j = i; j < b.size() && j < i + 32; ++j) {
            FOut += Hex[b[j] >> 4];
            FOut += Hex[b[j] & 15];
          }
          FOut += '\n';
        }
        Pad(Indent);
        FOut += "}\n";
        return;
      }
    }
    FOut += '\n';
  }

  std::string FOut;
  int FDepth = 0;
};

}  // namespace

StreamNode TextToTree(std::string_view Text) { return TextParser(Text).Root(); }

std::string TreeToText(const StreamNode& Root) {
  TextWriter w;
  // The accessors of StreamValue report a wrong tag as a read error; a caller who is writing
  // should see a write error.
  try {
    w.Object(Root, 0);
  } catch (const EReadError& e) {
    // A value whose tag and data disagree.
    throw EWriteError(e.what());
  }
  return w.Take();
}

std::string ObjectBinaryToText(std::span<const uint8_t> Binary) { return TreeToText(BinaryToTree(Binary)); }

// Fails with EParserError for bad text, but also with EWriteError if the binary writer refuses the
// parsed tree.
Bytes ObjectTextToBinary(std::string_view Text) { return TreeToBinary(TextToTree(Text)); }

}  // namespace plat::classlib
