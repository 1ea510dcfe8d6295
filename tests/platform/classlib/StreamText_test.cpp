/*
 * Exercises the conversions between object text, the StreamNode tree and the binary stream, on
 * good input and bad. TextToTree and TreeToText connect text and tree, while ObjectTextToBinary
 * and ObjectBinaryToText go between text and bytes, so many tests send a result back and compare
 * it with the start. Fixtures hold bytes and text from another writer, and helpers allow for the
 * differences that are expected, such as float digits. Malformed text must raise a read error, and
 * a tree that text cannot express must raise EWriteError. The helpers keep no state, so the tests
 * do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "StreamTestUtil.h"
#include "classlib/StreamText.h"

using namespace plat::classlib;
using streamtest::FixtureBytes;
using streamtest::FixtureText;
using streamtest::Hex;
using namespace std::string_literals;

namespace {

// Wraps one value in a one-property object, so the value goes through the full text parser.
// EXPECT_EQ reports a wrong count but carries on; at(0) then throws if nothing was read instead of
// reading outside the vector.
StreamValue ValueOf(const std::string& ValueText) {
  const StreamNode n = TextToTree("object T\n  P = " + ValueText + "\nend\n");
  EXPECT_EQ(n.Properties.size(), 1u) << ValueText;
  return n.Properties.at(0).Value;
}

// Splits at '\n' and leaves any '\r' in place. A final line end yields no extra entry, so "a\n"
// and "a" give the same list.
std::vector<std::string> Lines(const std::string& S) {
  std::vector<std::string> out;
  std::istringstream in(S);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The float after " = " on a property line, as a double.
std::optional<double> FloatOf(const std::string& Line) {
  // The first " = " counts, because a string value later in the line may hold the same characters.
  const size_t eq = Line.find(" = ");
  if (eq == std::string::npos) return std::nullopt;
  std::string t = Line.substr(eq + 3);
  // The writers put a blank where a minus sign would stand, so "X =  5.0E-0001" leaves "
  // 5.0E-0001" after the cut. The blank goes before ParseExtended gets the text.
  if (!t.empty() && t[0] == ' ') t.erase(0, 1);
  auto e = ParseExtended(t);
  if (!e) return std::nullopt;
  // Rounding to double is what lets 17-digit and 21-digit spellings of one value compare equal.
  return ExtendedToDouble(*e);
}

// Our text of a stream equals the other writer's text except for the number of float digits.
void ExpectSameTextButFloatDigits(const std::string& Ours, const std::string& Theirs) {
  const auto a = Lines(Ours), b = Lines(Theirs);
  // Must be fatal, since the loop below indexes b by the size of a. ASSERT leaves this helper, not
  // the test that called it.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const auto x = FloatOf(a[i]), y = FloatOf(b[i]);
    // Lines that differ must both hold a float; a differing string, name or header has none and
    // stops the comparison here.
    ASSERT_TRUE(x && y) << "line " << i + 1 << ":\n" << a[i] << "\n" << b[i];
    EXPECT_EQ(*x, *y) << a[i];
    // The text before " = " must agree as well, or two different properties with equal values
    // would pass. It includes the indentation, so nesting is compared too.
    EXPECT_EQ(a[i].substr(0, a[i].find(" = ")), b[i].substr(0, b[i].find(" = ")));
  }
}

// Changes the code and leaves the data as it is, which suits WString and UString because both hold
// UTF-16 text. The name is matched with its exact case, and a name that is not found changes
// nothing.
void SetType(StreamNode& N, const std::string& Prop, ValueType T) {
  for (auto& p : N.Properties) {
    if (p.Name == Prop) p.Value.Type = T;
  }
}

}  // namespace

TEST(StreamText, WorkedExample_ConvertsBothWaysExactly) {
  const Bytes bin = FixtureBytes("worked_example.bin");
  const std::string text = FixtureText("worked_example.txt");
  EXPECT_EQ(ObjectTextToBinary(text), bin);
  EXPECT_EQ(ObjectBinaryToText(bin), text);
  // The other writer's text (20 fraction digits) gives the same bytes.
  EXPECT_EQ(ObjectTextToBinary(FixtureText("worked_example.out.txt")), bin);
  // "Opacity = 0.5" written by hand gives the same ten bytes too.
  std::string hand = text;
  // The 25 characters are the sign blank, "5.", 16 zeros and "E-0001". If the fixture lacked them,
  // find would give npos and replace would throw, so the test cannot pass on unchanged text.
  hand.replace(hand.find(" 5.0000000000000000E-0001"), 25, "0.5");
  EXPECT_EQ(ObjectTextToBinary(hand), bin);
}

TEST(StreamText, ObjectFixture_ReadsToTheWrittenValues) {
  const Bytes bin = FixtureBytes("fpc_objects.bin");
  const StreamNode t = BinaryToTree(bin);
  EXPECT_EQ(t.ClassName, "TFxObject");
  EXPECT_EQ(t.Name, "");
  // Returns a reference into t, which outlives the lambda. Throwing on a missing property names it
  // in the failure and avoids following a null pointer.
  auto v = [&](const char* Name) -> const StreamValue& {
    const StreamProperty* p = t.FindProperty(Name);
    if (!p) throw std::runtime_error(std::string("no property ") + Name);
    return p->Value;
  };
  // The four numbers need four widths: 300 is above 127, 40000 is above 32767 and 5000000000 is
  // above 2147483647.
  EXPECT_EQ(v("Small"), StreamValue::Integer(ValueType::Int8, -5));
  EXPECT_EQ(v("Medium"), StreamValue::Integer(ValueType::Int16, 300));
  EXPECT_EQ(v("Large"), StreamValue::Integer(ValueType::Int32, 40000));
  EXPECT_EQ(v("Big"), StreamValue::Integer(ValueType::Int64, 5000000000));
  // 0.1 has no exact binary form, so the expected value is parsed at ten-byte precision; the
  // double 0.1 carries fewer bits and would differ.
  EXPECT_EQ(v("Ext").ExtendedValue(), *ParseExtended("0.1"));
  EXPECT_EQ(ExtendedToDouble(v("Dbl").ExtendedValue()), -1.5);
  // The single was widened to ten bytes when written. Narrowing it again must give exactly 0.1f,
  // whereas comparing it with the double 0.1 would fail.
  EXPECT_EQ(ExtendedToSingle(v("Sgl").ExtendedValue()), 0.1f);
  EXPECT_EQ(v("Str"), StreamValue::String("It's\tdone"));
  EXPECT_EQ(v("Long"), StreamValue::String(std::string(300, 'x')));
  // 300 characters do not fit the one-byte length of a String, which ends at 255, so the long form
  // with its four-byte length is used.
  EXPECT_EQ(v("Long").Type, ValueType::LString);
  // This writer stores UTF-16 properties with code 21.
  EXPECT_EQ(v("Wide"), StreamValue::WideString(u"Caf\u00E9", ValueType::UString));
  EXPECT_EQ(v("Uni"), StreamValue::WideString(u"A\u263Az", ValueType::UString));
  EXPECT_EQ(v("Flag").Type, ValueType::True);
  EXPECT_EQ(v("Color"), StreamValue::Ident("fcBlue"));
  EXPECT_EQ(v("Colors"), StreamValue::Set({"fcRed", "fcBlue"}));
  ASSERT_EQ(v("Items").Items().size(), 2u);
  EXPECT_EQ(v("Items").Items()[1].Properties.at(0).Value, StreamValue::String("#FFFFFFFF"));
  EXPECT_EQ(ExtendedToDouble(v("Items").Items()[1].Properties.at(1).Value.ExtendedValue()), 1.0);
  EXPECT_EQ(v("Lines.Strings"), StreamValue::List({StreamValue::String("one"), StreamValue::String("two's")}));
  EXPECT_EQ(v("Fill.Style"), StreamValue::Ident("fcGreen"));
  ASSERT_EQ(v("Data").BinaryData().size(), 40u);
  // The product passes 255 from i = 37 on: 37 * 7 = 259, which the cast reduces to 3.
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(v("Data").BinaryData()[i], uint8_t(i * 7));
  ASSERT_EQ(t.Children.size(), 2u);
  EXPECT_EQ(t.Children[0].Name, "Child1");
  EXPECT_EQ(t.Children[0].FindProperty("Small")->Value.IntValue(), 1);
  EXPECT_EQ(t.Children[1].Name, "Child2");
  // Writing the tree back checks whatever the single comparisons above leave out, such as property
  // order and the chosen value codes.
  EXPECT_EQ(TreeToBinary(t), bin);
}

TEST(StreamText, ObjectFixture_TextAgreesWithTheOtherWriter) {
  const Bytes bin = FixtureBytes("fpc_objects.bin");
  const std::string theirs = FixtureText("fpc_objects.txt");
  ExpectSameTextButFloatDigits(ObjectBinaryToText(bin), theirs);
  // Their text reads to their tree, except that UTF-16 values come back with code 18.
  StreamNode expected = BinaryToTree(bin);
  SetType(expected, "Wide", ValueType::WString);
  SetType(expected, "Uni", ValueType::WString);
  EXPECT_EQ(TextToTree(theirs), expected);
}

TEST(StreamText, ExoticFixture_ReadsEveryValueCodeAndPrintsItAsText) {
  const Bytes bin = FixtureBytes("fpc_exotic.bin");
  const StreamNode t = BinaryToTree(bin);
  // This reference points into t, so t has to stay alive while the items are checked.
  const auto& extra = t.FindProperty("Extra")->Value.ListItems();
  ASSERT_EQ(extra.size(), 8u);
  EXPECT_EQ(extra[0].SingleValue(), 0.1f);
  // A currency is held as a whole number of ten-thousandths: 123456 stands for 12.3456, the value
  // expected after the trip through text below.
  EXPECT_EQ(extra[1].CurrencyValue(), 123456);
  EXPECT_EQ(extra[2].DateValue(), 45000.5);
  EXPECT_EQ(extra[3], StreamValue::Integer(ValueType::Int64, -5000000000));
  EXPECT_EQ(extra[4], StreamValue::WideString(u"x\u263A", ValueType::UString));
  EXPECT_EQ(extra[5], StreamValue::WideString(u"w\u00E9", ValueType::WString));
  EXPECT_EQ(extra[6].Type, ValueType::Nil);
  EXPECT_EQ(extra[7], StreamValue::Ident("SomeIdent"));
  // Text cannot keep codes 15/16/17; they come back as Extended with the same value.
  const StreamNode back = TextToTree(ObjectBinaryToText(bin));
  const auto& again = back.FindProperty("Extra")->Value.ListItems();
  EXPECT_EQ(ExtendedToSingle(again[0].ExtendedValue()), 0.1f);
  // The ten-byte value is rounded to double before comparing, because the literal 12.3456 is
  // itself a rounded double.
  EXPECT_EQ(ExtendedToDouble(again[1].ExtendedValue()), 12.3456);
  EXPECT_EQ(ExtendedToDouble(again[2].ExtendedValue()), 45000.5);
  EXPECT_EQ(again[4].Type, ValueType::WString);
}

TEST(StreamText, SyntaxFixture_ParsesAsTheOtherReaderDoes) {
  const StreamNode theirs = BinaryToTree(FixtureBytes("fpc_syntax.bin"));
  StreamNode ours = TextToTree(FixtureText("fpc_syntax.txt"));
  // One deliberate difference: raw UTF-8 in a wide value is decoded ('é' is one unit), not widened byte by byte.
  EXPECT_EQ(ours.FindProperty("S8")->Value, StreamValue::WideString(u"\u00E9a\u012C"));
  EXPECT_EQ(theirs.FindProperty("S8")->Value, StreamValue::WideString(u"\u00C3\u00A9a\u012C"));
  // Copies their S8 into our tree after both forms have been checked above, so one comparison can
  // cover the whole remaining tree.
  for (auto& p : ours.Properties) {
    if (p.Name == "S8") p.Value = theirs.FindProperty("S8")->Value;
  }
  EXPECT_EQ(ours, theirs);
  // Their text of their bytes reads back to the same tree, but for the raw 'é' byte string (S6), which any writer
  // prints as #195#169 and which therefore reads back as a wide string; ours matches theirs but for float digits.
  StreamNode reread = theirs;
  for (auto& p : reread.Properties) {
    if (p.Name == "S6") p.Value = StreamValue::WideString(u"\u00C3\u00A9");
  }
  EXPECT_EQ(TextToTree(FixtureText("fpc_syntax.out.txt")), reread);
  ExpectSameTextButFloatDigits(TreeToText(theirs), FixtureText("fpc_syntax.out.txt"));
}

TEST(StreamText, Quirks_ReadAsThePlatformDoes) {
  // One code point but two UTF-16 units, D83D DE00. The row with #128512, which is hex 1F600,
  // therefore has to produce a surrogate pair.
  std::u16string emoji = u"\U0001F600";
  // Integers take the smallest signed width that holds them: $FF is 255, too big for Int8, so it
  // becomes Int16, and $FFFFFFFF is 4294967295 and not -1, so it becomes Int64. The decimal
  // 18446744073709551615 is 2^64 - 1, which wraps to -1 and then fits Int8. The suffixes s, d and
  // C are accepted on floats, but the value is still a ten-byte float.
  struct Case {
    const char* Text;
    StreamValue Expected;
  } cases[] = {
      {"(  )", StreamValue::List({})},
      {"{}", StreamValue::Binary({})},
      {"{ 0a 1B\n   ff }", StreamValue::Binary({0x0A, 0x1B, 0xFF})},
      {"<>", StreamValue::Collection({})},
      {"<  item  end >", StreamValue::Collection({CollectionItem{}})},
      {"''", StreamValue::String("")},
      {"#9'a''b'#13#10", StreamValue::String("\ta'b\r\n")},
      {"#65#66'x'", StreamValue::String("ABx")},
      {"'Caf'#233", StreamValue::WideString(u"Caf\u00E9")},
      {"#195#169", StreamValue::WideString(u"\u00C3\u00A9")},
      {"'\xC3\xA9'", StreamValue::String("\xC3\xA9")},
      {"'\xC3\xA9'#300", StreamValue::WideString(u"\u00E9\u012C")},
      {"#128512", StreamValue::WideString(emoji)},
      {"'first ' +\n    'second' + #33", StreamValue::String("first second!")},
      {"$FF", StreamValue::Integer(ValueType::Int16, 255)},
      {"$FFFFFFFF", StreamValue::Integer(ValueType::Int64, 4294967295)},
      {"18446744073709551615", StreamValue::Integer(ValueType::Int8, -1)},
      {"-9223372036854775808", StreamValue::Integer(ValueType::Int64, INT64_MIN)},
      {"1.5s", StreamValue::FromDouble(1.5)},
      {"3d", StreamValue::FromDouble(3)},
      {"2C", StreamValue::FromDouble(2)},
      {"-2.5E+1", StreamValue::FromDouble(-25)},
      {"TRUE", StreamValue::Boolean(true)},
      {"nil", StreamValue::Nil()},
      {"Null", StreamValue::Ident("Null")},
      {"Form1 . Button1", StreamValue::Ident("Form1.Button1")},
      {"[a,b , c]", StreamValue::Set({"a", "b", "c"})},
      {"[]", StreamValue::Set({})},
      {"( 1 'two' (3) )",
       StreamValue::List({StreamValue::Integer(1), StreamValue::String("two"),
                          StreamValue::List({StreamValue::Integer(3)})})},
  };
  // For strings, low codes such as #65 keep a byte string, while #195 or #233 makes the whole
  // value wide. Raw UTF-8 between quotes stays as bytes on its own, but is decoded when a later
  // code such as #300 turns the value wide. Of the words, "nil" becomes the special value whereas
  // "Null" remains an identifier.
  for (const auto& c : cases) EXPECT_EQ(ValueOf(c.Text), c.Expected) << c.Text;
}

// No collection reader accepts an order value before an item, so the index in text is read and dropped; an order
// found in a binary stream is left out of its text.
TEST(StreamText, CollectionItemIndex_IsReadAndLeftOutOfTheBinary) {
  // After the signature come class T, an empty name and property A with code 0E. Each item opens
  // with 01 and its properties close with 00, so the second, empty item is 01 00. The last three
  // zeros end the collection, the properties and the children.
  const Bytes plain = Hex("'TPF0' 01'T' 00 01'A' 0E 01 01'B' 02 01 00 01 00 00 00 00");
  for (const char* text : {"object T\n  A = <\n    item [2]\n      B = 1\n    end\n    item[-3]\n    end>\nend\n",
                           "object T\n  A = <\n    item\n      B = 1\n    end\n    item\n    end>\nend\n"}) {
    EXPECT_EQ(ObjectTextToBinary(text), plain) << text;
  }
  // The same collection with an order value before each item: 02 02 is the Int8 2, and 03 0001 is
  // the Int16 256, low byte first.
  const Bytes ordered = Hex("'TPF0' 01'T' 00 01'A' 0E 02 02 01 01'B' 02 01 00 03 0001 01 00 00 00 00");
  const std::string text = ObjectBinaryToText(ordered);
  // The object has no set and no child position, so a '[' could come from nothing but an item
  // index.
  EXPECT_EQ(text.find('['), std::string::npos) << text;
  EXPECT_EQ(ObjectTextToBinary(text), plain) << text;
}

TEST(StreamText, Headers_BomAndLineEnds_AreRead) {
  const StreamNode bom = TextToTree(FixtureText("bom.txt"));
  EXPECT_EQ(bom.ClassName, "TBom");
  // Mixes upper-case keywords, CRLF line ends, a dotted property name and an unclosed '{' after
  // the root's end. Reading has to stop at that end, or the brace would be an error.
  const StreamNode n = TextToTree(
      "OBJECT Root: TRoot\r\n  A.B = 1\r\n  inherited Inh: TInh [2]\r\n  END\r\n  object TNoName\r\n  end\r\n"
      "  inline Inl: TInl\r\n  end\r\nend\r\nanything after the end is not read {");
  EXPECT_EQ(n.Name, "Root");
  EXPECT_EQ(n.ClassName, "TRoot");
  EXPECT_EQ(n.Properties.at(0).Name, "A.B");
  ASSERT_EQ(n.Children.size(), 3u);
  // The position flag comes from the "[2]" in the header, on top of the flag for the word
  // "inherited".
  EXPECT_EQ(n.Children[0].Flags, ffInherited | ffChildPos);
  EXPECT_EQ(n.Children[0].ChildPos, StreamValue::Integer(2));
  // With no colon the single word is the class, so the name stays empty.
  EXPECT_EQ(n.Children[1].Name, "");
  EXPECT_EQ(n.Children[1].Flags, 0);
  EXPECT_EQ(n.Children[2].Flags, ffInline);
}

TEST(StreamText, Writer_LaysOutNestedValuesAsThePlatform) {
  // Holds the layout details that are easy to break: no blank before a negative float, four blanks
  // inside an empty list or collection, a position written without a blank before '[', and "end>"
  // on one line. Binary data is split after 32 bytes, so the 33rd byte, 20, gets its own line.
  const std::string text =
      "object Root: TRoot\n"
      "  Neg = -1.0000000000000000E-0010\n"
      "  L = (\n"
      "    1\n"
      "    (    )\n"
      "    (\n"
      "      'x'\n"
      "    )\n"
      "    {\n"
      "      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
      "      20\n"
      "    }\n"
      "    <    \n"
      "      item\n"
      "        A = [a, b]\n"
      "      end>\n"
      "  )\n"
      "  E = {\n"
      "  }\n"
      "  W = 'x'#9786'y'\n"
      "  object Kid: TKid[1]\n"
      "  end\n"
      "end\n";
  const StreamNode tree = TextToTree(text);
  // The text has to be a fixed point of reading and writing, so a changed blank anywhere in the
  // layout fails here.
  EXPECT_EQ(TreeToText(tree), text);
  // Canonical forms survive binary -> text -> binary byte for byte.
  const Bytes bin = TreeToBinary(tree);
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(bin)), bin);
}

TEST(StreamText, TextAndBinary_AreStableAfterTheFirstConversions) {
  for (const char* name : {"fpc_syntax.txt", "fpc_objects.txt", "worked_example.out.txt", "fpc_floats.txt"}) {
    const Bytes first = ObjectTextToBinary(FixtureText(name));
    const std::string text = ObjectBinaryToText(first);
    const Bytes bin = ObjectTextToBinary(text);
    // The first text written reads back to the bytes it was written from, floats included; only a raw UTF-8 byte
    // string, which text escapes per byte, comes back wide.
    if (std::string_view(name) != "fpc_syntax.txt") {
      EXPECT_EQ(bin, first) << name;
    }
    // Holds for fpc_syntax.txt as well: its byte string has turned wide by now, and a wide string
    // prints the same way again.
    EXPECT_EQ(ObjectBinaryToText(bin), text) << name;
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(bin)), bin) << name;
  }
}

TEST(StreamText, MalformedText_GivesAParserErrorWithItsLine) {
  struct Case {
    // A std::string and not a char pointer, because two rows contain a NUL character. Their
    // literals carry the s suffix, which keeps the characters after the NUL.
    std::string Text;
    int Line;
  } cases[] = {
      {"", 1},
      {"obj T", 1},
      {"object T\n  A 5\nend", 2},
      {"object T\n  A = 'abc\nend", 2},
      {"object T\n  A = 1\n", 3},
      {"object T\n  A = {0G}\nend", 2},
      {"object T\n  A = {0}\nend", 2},
      {"object T\n  A = 99999999999999999999\nend", 2},
      {"object T\n  A = -9223372036854775809\nend", 2},
      {"object T\n  A = $10000000000000000\nend", 2},
      {"object T\n  A = 1e99999\nend", 2},
      {"object T\n  A = 1e\nend", 2},
      {"object T\n  A = #1114112\nend", 2},
      {"object T\n  A = 'x' +\n\n  end", 4},
      {"object T\n  A = @\nend", 2},
      {"object T\r\n  A = 1\r\n  B ? 2\r\nend", 3},
      {"object T\n  A = [a b]\nend", 2},
      {"object T\n  A = <item [x] end>\nend", 2},
      {"object T\n  A = (1\nend", 3},
      {"object :T\nend", 1},
      {"object T\n  " + std::string(256, 'P') + " = 1\nend", 2},
      // A child position only after a name, as the platform's reader wants it.
      {"object T\n  object TK [5]\n  end\nend", 2},
      {"object T\n  inherited TK[5]\n  end\nend", 2},
      {"object T\n  object : TK [5]\n  end\nend", 2},
      {"object T\n  object [5]\n  end\nend", 2},
      {"object " + std::string(240, 'C') + "\nend", 1},
      {"object T\n  object N: " + std::string(240, 'C') + "\n  end\nend", 2},
      {"object T\n  A = 'a\0b'\nend"s, 2},
      {"object T\n  A = 'a'#0'\0'\nend"s, 2},
      // A qualified name stays on one line.
      {"object T\n  Font.\n  Name = 1\nend", 3},
      {"object T\n  Font\n  .Name = 1\nend", 3},
      {"object T\n  A = Form1.\n  Button1\nend", 3},
      {"object T\n  A = (\n    Form1\n    .Button1)\nend", 4},
  };
  // Several rows sit one step past a limit: -9223372036854775809 is one below the Int64 minimum,
  // $10000000000000000 is 2^64, #1114112 is one above the last Unicode code point, and a property
  // name of 256 characters is one too long.
  for (const auto& c : cases) {
    try {
      TextToTree(c.Text);
      // Reached when TextToTree returns normally. An exception of an unrelated type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Line(), c.Line) << c.Text << " -> " << e.what();
    }
  }
  // The parser has to stop at its depth limit, because following 100000 open lists by recursion
  // could exhaust the stack.
  EXPECT_THROW(TextToTree("object T\n A = " + std::string(100000, '(')), EReadError);
  std::string objects;
  // Without an "end" in between, each "object T" is a child of the one before it, so this tests
  // the depth of objects as the line above tests that of lists.
  for (int i = 0; i < 100000; ++i) objects += "object T ";
  EXPECT_THROW(TextToTree(objects), EReadError);
}

TEST(StreamText, EveryByteChange_FailsCleanlyOrReadsBackTheSame) {
  const std::string text = FixtureText("fpc_syntax.txt");
  for (size_t i = 0; i < text.size(); ++i) {
    // Characters that open a string, a character code, a list, a collection or binary data, or
    // that alter a number or end a line. Putting one at each position breaks tokens in many
    // different places.
    for (char c : {'\0', '\'', '#', '(', '<', '{', 'e', '-', '\n'}) {
      std::string t = text;
      t[i] = c;
      try {
        // The changed text may be valid and mean something else, so its output is compared with
        // its own second conversion and not with the fixture.
        const std::string once = TreeToText(TextToTree(t));
        // After the first conversion the text is stable.
        EXPECT_EQ(TreeToText(TextToTree(once)), once) << "changed byte " << i;
      } catch (const EReadError&) {
      } catch (const EWriteError&) {
      }
    }
  }
}

TEST(StreamText, TreesTextCannotHold_AreRefused) {
  // Builds an otherwise plain node, so that the one property passed in is what the writer has to
  // refuse.
  auto node = [](std::string Prop, StreamValue V) {
    StreamNode n;
    n.ClassName = "T";
    n.Properties.push_back({std::move(Prop), std::move(V)});
    return n;
  };
  StreamNode badClass;
  badClass.ClassName = "T X";
  // The node has no name, and text allows a child position only after one.
  StreamNode badPos = node("A", StreamValue::Integer(1));
  badPos.Flags = ffChildPos;
  StreamValue deepList = StreamValue::List({});
  // Starts from an empty list and wraps it MaxStreamDepth + 1 times, which goes past the nesting
  // limit.
  for (int i = 0; i < MaxStreamDepth + 1; ++i) deepList = StreamValue::List({deepList});
  // The refused names and words would read back as something else: "two words" splits at the
  // blank, "end" would close the object, and "A..B" has an empty part. Infinity and NaN have no
  // decimal digits to print, and 256 characters is one more than a one-byte length can state.
  const StreamNode cases[] = {
      badClass,
      badPos,
      node("A", deepList),
      node("A", StreamValue::FromDouble(HUGE_VAL)),
      node("A", StreamValue::FromSingle(NAN)),
      node("A", StreamValue::Ident("two words")),
      node("end", StreamValue::Integer(1)),
      node("Object.X", StreamValue::Integer(1)),
      node("A..B", StreamValue::Integer(1)),
      node("A", StreamValue::Set({"1a"})),
      node("A", StreamValue::Set({std::string(256, 's')})),
      node("A", StreamValue::Ident(std::string(256, 'i'))),
      node(std::string(256, 'P'), StreamValue::Integer(1)),
  };
  for (const auto& c : cases) EXPECT_THROW(TreeToText(c), EWriteError);
}

// Whatever header the writer prints reads back to the same bytes; what text cannot hold is refused instead.
TEST(StreamText, Headers_WrittenAsText_ReadBackToTheSameBytes) {
  struct Case {
    const char* Name;
    std::string ClassName;
    uint8_t Flags;
    // False means TreeToText must throw; true means the text must lead back to the same bytes.
    bool Written;
  } cases[] = {
      {"", "TK", 0, true},
      {"N", "TK", 0, true},
      {"", "TK", ffInherited, true},
      {"", "TK", ffInline, true},
      {"N", "TK", ffChildPos, true},
      {"N", "TK", ffInherited | ffChildPos, true},
      {"N", "TK", ffInline | ffChildPos, true},
      {"", std::string(239, 'C'), ffInherited, true},
      // The platform's reader wants a name before "[n]", and no text gives a class name of 240 bytes.
      {"", "TK", ffChildPos, false},
      {"", "TK", ffInline | ffChildPos, false},
      {"N", std::string(240, 'C'), 0, false},
  };
  for (const auto& c : cases) {
    StreamNode root;
    root.ClassName = "TRoot";
    StreamNode child;
    child.Name = c.Name;
    child.ClassName = c.ClassName;
    child.Flags = c.Flags;
    // A negative position also checks that the sign survives inside the brackets. Nodes without
    // the flag keep the default value, as their header prints no position.
    if (c.Flags & ffChildPos) child.ChildPos = StreamValue::Integer(-7);
    // The header under test belongs to a child, since flags and positions describe a node inside
    // its parent.
    root.Children.push_back(child);
    if (!c.Written) {
      EXPECT_THROW(TreeToText(root), EWriteError) << c.Name << " " << int(c.Flags);
      continue;
    }
    const std::string text = TreeToText(root);
    EXPECT_EQ(ObjectTextToBinary(text), TreeToBinary(root)) << text;
  }
}

// Every float writes text that reads back to its own ten bytes: the platform's 21-digit text of extreme values
// reads back to its bytes, and so does ours, with 17 digits wherever they are enough.
TEST(StreamText, FloatFixture_TextReadsBackToTheSameTenBytes) {
  const Bytes bin = FixtureBytes("fpc_floats.bin");
  const std::string theirs = FixtureText("fpc_floats.txt");
  // Checks the reader by itself against the other writer's digits. Our own text comes later, so a
  // fault shared by our reader and writer cannot hide.
  EXPECT_EQ(ObjectTextToBinary(theirs), bin);
  const std::string ours = ObjectBinaryToText(bin);
  EXPECT_EQ(ObjectTextToBinary(ours), bin) << ours;
  // The leading blank and the line end fix the number of digits: 17 for 0.5. The next check wants
  // 21 for the largest finite ten-byte value, where 17 would not lead back to the same bytes.
  EXPECT_NE(ours.find(" 5.0000000000000000E-0001\n"), std::string::npos) << ours;
  EXPECT_NE(ours.find(" 1.18973149535723176502E+4932\n"), std::string::npos) << ours;
  EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(ours)), ours);
}

// Inputs the fuzz targets once tripped on (and seeds for them): each must fail cleanly or convert consistently.
TEST(StreamText, FuzzRegressions_FailCleanlyOrConvertConsistently) {
  const auto folder = testsupport::SourceDir() / "tests/platform/classlib/fuzz-regressions";
  // Counts the files so that an empty folder fails at the end instead of passing with nothing
  // tested.
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The same data is tried twice, first as a binary stream and then as text, whatever it was
    // made for.
    const std::string data = streamtest::ReadFile(entry.path());
    ++seen;
    StreamNode fromBinary;
    bool binaryRead = true;
    try {
      const Bytes bin(data.begin(), data.end());
      size_t consumed = 0;
      fromBinary = BinaryToTree(bin, &consumed);
      // Bytes may follow the root's end, so the comparison covers just the part that was consumed.
      EXPECT_EQ(TreeToBinary(fromBinary), Bytes(bin.begin(), bin.begin() + std::ptrdiff_t(consumed))) << entry.path();
    } catch (const EReadError&) {
      binaryRead = false;
    }
    if (binaryRead) {
      // Text written for an accepted binary stream reads back, and is stable from then on.
      try {
        const std::string text = TreeToText(fromBinary);
        std::string second;
        // Text we wrote ourselves must be readable. EXPECT_NO_THROW turns an error here into a
        // failure that shows the path and the text, and the loop goes on to the next file.
        EXPECT_NO_THROW(second = TreeToText(TextToTree(text))) << entry.path() << "\n" << text;
        // Still empty if the conversion above threw, in which case there is nothing further to
        // compare.
        if (!second.empty()) {
          EXPECT_EQ(TreeToText(TextToTree(second)), second) << entry.path();
        }
      } catch (const EWriteError&) {
      }
    }
    try {
      const StreamNode tree = TextToTree(data);
      // Only EReadError is caught below, so a tree that came from text must be writable both as
      // bytes and as text.
      EXPECT_EQ(BinaryToTree(TreeToBinary(tree)), tree) << entry.path();
      // The first conversion may still change a value, for example a raw UTF-8 byte string that
      // comes back wide, so stability is asked for from the second text on.
      const std::string once = TreeToText(TextToTree(TreeToText(tree)));
      EXPECT_EQ(TreeToText(TextToTree(once)), once) << entry.path();
    } catch (const EReadError&) {
    }
  }
  EXPECT_GT(seen, 0);
}
