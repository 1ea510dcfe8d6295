/*
 * Checks the binary form of the tree: the bytes of single values, the nesting of nodes, lists and
 * collections, and what reader and writer refuse. Encode and Decode handle one value through
 * ByteWriter and ByteReader, while whole streams go through TreeToBinary and BinaryToTree. The
 * central rule is that accepted bytes are written back unchanged, which is why the tree keeps
 * details such as integer width, an empty prefix and item order. Bad bytes must raise EReadError,
 * and trees that the format cannot hold must raise EWriteError.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "StreamTestUtil.h"
#include "classlib/Errors.h"
#include "classlib/StreamTree.h"

using namespace plat::classlib;
using streamtest::FixtureBytes;
using streamtest::Hex;

namespace {

// Gives the value alone, beginning with its type code and without the stream signature.
Bytes Encode(const StreamValue& V) {
  ByteWriter w;
  WriteValue(w, V);
  return w.Take();
}

// The value must use up all the bytes. A reader that stopped too early could still return the
// right value, and the AtEnd check is what reveals it.
StreamValue Decode(const Bytes& B) {
  ByteReader r(B);
  StreamValue v = ReadValue(r);
  EXPECT_TRUE(r.AtEnd());
  return v;
}

// Leaves Order unset, so an encoded item starts directly with its 01 marker and has no order value
// before it.
CollectionItem Item(std::vector<StreamProperty> Props) {
  CollectionItem i;
  i.Properties = std::move(Props);
  return i;
}

// Puts the signature before a body in Hex notation, where quoted parts stand for their characters:
// 'TPF0' gives 54 50 46 30.
Bytes Stream(std::string_view Body) {
  Bytes b = Hex("'TPF0'");
  const Bytes rest = Hex(Body);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

}  // namespace

TEST(StreamTree, Values_EncodeToTheFormatsBytesAndBack) {
  // Lengths on both sides of the one-byte limit: 255 is written as code 06 with length FF, 256 as
  // code 0C with the four-byte length 00010000.
  const std::string x255(255, 'x'), x256(256, 'x');
  // Numbers are stored low byte first: 300 is hex 012C and appears as 2C01. Integer picks the
  // smallest signed width, so 127 takes code 02 and 128 takes code 03. The ten bytes of 0.5 are a
  // mantissa with its top bit set followed by the exponent 3FFE. The apostrophe in "two's" is
  // given as 27, because a quote would end the Hex string.
  struct Case {
    StreamValue Value;
    Bytes Expected;
  } cases[] = {
      {StreamValue::Integer(-128), Hex("02 80")},
      {StreamValue::Integer(127), Hex("02 7F")},
      {StreamValue::Integer(128), Hex("03 8000")},
      {StreamValue::Integer(-129), Hex("03 7FFF")},
      {StreamValue::Integer(300), Hex("03 2C01")},
      {StreamValue::Integer(32767), Hex("03 FF7F")},
      {StreamValue::Integer(32768), Hex("04 00800000")},
      {StreamValue::Integer(40000), Hex("04 409C0000")},
      {StreamValue::Integer(2147483647), Hex("04 FFFFFF7F")},
      {StreamValue::Integer(-2147483648LL), Hex("04 00000080")},
      {StreamValue::Integer(2147483648LL), Hex("13 0000008000000000")},
      {StreamValue::Integer(5000000000LL), Hex("13 00F2052A01000000")},
      {StreamValue::FromDouble(0.5), Hex("05 0000000000000080FE3F")},
      {StreamValue::String(""), Hex("06 00")},
      {StreamValue::String(x255), Hex("06 FF '" + x255 + "'")},
      {StreamValue::String(x256), Hex("0C 00010000 '" + x256 + "'")},
      {StreamValue::Ident("vaTop"), Hex("07 05'vaTop'")},
      {StreamValue::Boolean(false), Hex("08")},
      {StreamValue::Boolean(true), Hex("09")},
      {StreamValue::Binary({1, 2}), Hex("0A 02000000 0102")},
      {StreamValue::Set({"kA", "kC"}), Hex("0B 02'kA' 02'kC' 00")},
      {StreamValue::Set({}), Hex("0B 00")},
      {StreamValue::Nil(), Hex("0D")},
      {StreamValue::Null(), Hex("00")},
      {StreamValue::List({StreamValue::String("one"), StreamValue::String("two's")}),
       Hex("01 06 03'one' 06 05'two' 27 's' 00")},
      {StreamValue::Collection({Item({{"Color", StreamValue::String("#FF000000")}}), Item({})}),
       Hex("0E 01 05'Color' 06 09'#FF000000' 00 01 00 00")},
      {StreamValue::Collection({}), Hex("0E 00")},
      {StreamValue::FromSingle(0.1f), Hex("0F CDCCCC3D")},
      {StreamValue::FromCurrency(123456), Hex("10 40E2010000000000")},
      {StreamValue::FromDate(45000.5), Hex("11 00000000 10F9E540")},
      {StreamValue::WideString(u"Caf\u00E9"), Hex("12 04000000 4300 6100 6600 E900")},
      {StreamValue::Utf8String("\xC3\xA9"), Hex("14 02000000 C3A9")},
      {StreamValue::WideString(u"x\u263A", ValueType::UString), Hex("15 02000000 7800 3A26")},
      {StreamValue::FromQWord(0xFFFFFFFFFFFFFFF0ull), Hex("16 F0FFFFFFFFFFFFFF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ValueTypeName(uint8_t(c.Value.Type)));
    // Both directions are held against the same literal bytes, so a mistake that writer and reader
    // share is still found.
    EXPECT_EQ(Encode(c.Value), c.Expected);
    EXPECT_EQ(Decode(c.Expected), c.Value);
  }
}

TEST(StreamTree, Values_KnowTheirKindAndRefuseTheWrongAccessor) {
  // The special words are matched without regard to case, but as whole words: "Nullable" stays an
  // identifier.
  EXPECT_EQ(StreamValue::IdentOrSpecial("NIL").Type, ValueType::Nil);
  EXPECT_EQ(StreamValue::IdentOrSpecial("false").Type, ValueType::False);
  EXPECT_EQ(StreamValue::IdentOrSpecial("True").Type, ValueType::True);
  EXPECT_EQ(StreamValue::IdentOrSpecial("null").Type, ValueType::Null);
  EXPECT_EQ(StreamValue::IdentOrSpecial("Nullable").Text(), "Nullable");
  EXPECT_EQ(StreamValue::FromSingle(0.1f).SingleValue(), 0.1f);
  EXPECT_EQ(StreamValue::FromDate(-1.25).DateValue(), -1.25);
  EXPECT_EQ(StreamValue::FromQWord(~0ull).QWordValue(), ~0ull);
  EXPECT_THROW(StreamValue::Integer(5).Text(), EReadError);
  // Accessors check the type and do not convert, so the string "5" is not read as the number 5.
  EXPECT_THROW(StreamValue::String("5").IntValue(), EReadError);
  EXPECT_THROW(StreamValue::FromCurrency(5).IntValue(), EReadError);
  EXPECT_THROW(StreamValue::Nil().ListItems(), EReadError);
}

TEST(StreamTree, WorkedExample_BuiltByHand_WritesThe204Bytes) {
  StreamNode root;
  root.ClassName = "TvxRectangle";
  // Property order matters, since the result is compared byte by byte; the children below are
  // subject to the same rule.
  root.Properties = {
      {"Tag", StreamValue::Integer(300)},
      {"Align", StreamValue::Ident("vaTop")},
      {"Position.Point", StreamValue::String("(4,4)")},
      {"Opacity", StreamValue::FromDouble(0.5)},
      {"Corners", StreamValue::Set({"vgCornerTopLeft", "vgCornerBottomRight"})},
  };
  StreamNode label;
  label.ClassName = "TvxText";
  label.Name = "Label1";
  label.Properties = {{"Text", StreamValue::WideString(u"Caf\u00E9")}};
  StreamNode path;
  path.ClassName = "TvxPath";
  path.Properties = {{"Data.Path", StreamValue::Binary(Hex("01000000 00000000 0000803F 00000040"))}};
  root.Children = {label, path};

  const Bytes expected = FixtureBytes("worked_example.bin");
  // Checks the fixture itself first, so a damaged or replaced file is not mistaken for a writer
  // fault.
  ASSERT_EQ(expected.size(), 204u);
  EXPECT_EQ(TreeToBinary(root), expected);
  EXPECT_EQ(BinaryToTree(expected), root);
  // Lookup ignores case, as both spellings here differ from "Opacity". The null check must stop
  // the test before the next line follows the pointer.
  ASSERT_NE(root.FindProperty("opacity"), nullptr);
  EXPECT_EQ(ExtendedToDouble(root.FindProperty("OPACITY")->Value.ExtendedValue()), 0.5);
}

TEST(StreamTree, AnyAcceptedStream_WritesBackToTheSameBytes) {
  const Bytes handMade = Stream(
      // F0 prefix without flags; Int16 holding a small value; LString of 3 bytes; QWord; UTF8String; NaN payloads.
      "F0 01'A' 00 03'I16' 03 0500 02'LS' 0C 03000000'abc' 01'Q' 16 0100000000000000 02'U8' 14 01000000 41"
      " 03'NaN' 05 0100000000000080FF7F 03'sNa' 0F 0100807F 03'Cur' 10 0100000000000000"
      // a collection item with an order value, a nested list, an empty set, an Int64 holding 1
      " 01'C' 0E 02 07 01 01'L' 01 01 00 00 00 00 01'S' 0B 00 01'W' 13 0100000000000000 00"
      // children: inherited with an Int32 child position; inline; an unknown flag bit
      " F3 04 02000000 02'TX' 01'N' 00 00 F4 02'TY' 00 00 00 F8 02'TZ' 00 00 00 00");
  for (const Bytes& b : {handMade, FixtureBytes("worked_example.bin"), FixtureBytes("fpc_objects.bin"),
                         FixtureBytes("fpc_exotic.bin"), FixtureBytes("fpc_syntax.bin")}) {
    size_t consumed = 0;
    const StreamNode tree = BinaryToTree(b, &consumed);
    // These streams end exactly at the root's end, so a smaller count would mean that the reader
    // stopped too soon.
    EXPECT_EQ(consumed, b.size());
    EXPECT_EQ(TreeToBinary(tree), b);
  }
  const StreamNode t = BinaryToTree(handMade);
  // The byte F0 carries no flags, so Flags alone could not show that it was there. ForcePrefix
  // remembers it, and without it the output would be one byte shorter.
  EXPECT_TRUE(t.ForcePrefix);
  // The low half of the prefix byte holds the flags: F3 is inherited plus child position, F4 is
  // inline, and F8 gives the unknown bit 08, which is kept.
  EXPECT_EQ(t.Children[0].Flags, ffInherited | ffChildPos);
  // The number 2 would fit an Int8, but the width found in the stream is kept so that the same
  // bytes can be written again.
  EXPECT_EQ(t.Children[0].ChildPos.Type, ValueType::Int32);
  EXPECT_EQ(t.Children[0].ChildPos.IntValue(), 2);
  EXPECT_EQ(t.Children[1].Flags, ffInline);
  EXPECT_EQ(t.Children[2].Flags, 0x08);
  EXPECT_EQ(t.FindProperty("C")->Value.Items()[0].Order->IntValue(), 7);
}

TEST(StreamTree, Reading_StopsAtTheRootsEndAndLeavesTrailingBytes) {
  Bytes b = FixtureBytes("worked_example.bin");
  const size_t size = b.size();
  // Two bytes that belong to no object. The reader must neither reject them nor include them in
  // consumed.
  b.insert(b.end(), {0xDE, 0xAD});
  size_t consumed = 0;
  BinaryToTree(b, &consumed);
  EXPECT_EQ(consumed, size);
}

TEST(StreamTree, MalformedStreams_GiveAReadError) {
  struct Case {
    const char* Name;
    // Lengths are low byte first: 00000001 asks for 16777216 bytes when two remain, and FFFFFFFF
    // for almost 4 GB when five remain. The WString count 00000080 is 2147483648 units; doubled to
    // bytes that is 2^32, which would wrap to 0 in 32-bit arithmetic.
    Bytes Data;
  } cases[] = {
      {"empty", {}},
      {"no signature", Hex("'TPF1' 01'T' 00 00 00")},
      {"empty class name", Stream("00 00 00 00")},
      {"unknown value type", Stream("01'T' 00 01'A' 17 00 00")},
      {"value type 255", Stream("01'T' 00 01'A' FF 00 00")},
      {"absurd LString length", Stream("01'T' 00 01'A' 0C FFFFFFFF 'abc' 00 00")},
      {"absurd Binary length", Stream("01'T' 00 01'A' 0A 00000001 00 00")},
      {"absurd WString count", Stream("01'T' 00 01'A' 12 00000080 4100 00 00")},
      {"name past the end", Stream("01'T' 00 09'A'")},
      {"child position not an integer", Stream("F2 06 01'x' 01'T' 00 00 00")},
      {"collection item without list", Stream("01'T' 00 01'C' 0E 06 00 00 00 00")},
      {"set without end", Stream("01'T' 00 01'S' 0B 01'a'")},
      {"missing child list end", Stream("01'T' 00 00")},
      // After a prefix byte the class name's length byte cannot be 0xF0 or more: it would be a second prefix.
      {"class name of 240 bytes", Stream("F0 F0 '" + std::string(240, 'x') + "' 00 00 00")},
  };
  for (const auto& c : cases) EXPECT_THROW(BinaryToTree(c.Data), EReadError) << c.Name;
}

TEST(StreamTree, DeepNesting_IsRefusedNotRecursed) {
  Bytes lists = Stream("01'T' 00 01'A'");
  // Each 01 opens a list as the first element of the previous one, giving 100000 levels from as
  // many bytes.
  lists.insert(lists.end(), 100000, 0x01);
  EXPECT_THROW(BinaryToTree(lists), EReadError);
  Bytes objects = Hex("'TPF0'");
  // Four bytes make a node: class T, an empty name and the end of its properties. With no end of
  // children, the next node is nested inside it.
  for (int i = 0; i < 100000; ++i) objects.insert(objects.end(), {0x01, 'T', 0x00, 0x00});
  EXPECT_THROW(BinaryToTree(objects), EReadError);
  // Just inside the limit reads and writes back.
  Bytes ok = Stream("01'T' 00 01'A'");
  ok.insert(ok.end(), MaxStreamDepth - 1, 0x01);
  // Closes as many lists as were opened; the two zeros after them end the root's properties and
  // its children.
  ok.insert(ok.end(), MaxStreamDepth - 1, 0x00);
  ok.insert(ok.end(), {0x00, 0x00});
  EXPECT_EQ(TreeToBinary(BinaryToTree(ok)), ok);
}

TEST(StreamTree, EveryTruncationAndByteChange_FailsCleanlyOrRoundTrips) {
  for (const char* name : {"worked_example.bin", "fpc_exotic.bin"}) {
    const Bytes full = FixtureBytes(name);
    for (size_t n = 0; n < full.size(); ++n) {
      // A heap copy of exactly n bytes lets AddressSanitizer see any read past the end.
      const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
      // Every shorter prefix must fail, because the stream's last byte closes the root and is
      // missing from all of them.
      EXPECT_THROW(BinaryToTree(cut), EReadError) << name << " cut at " << n;
    }
    for (size_t i = 0; i < full.size(); ++i) {
      // Chosen to hit the structure: 00 ends things, 01 and 0E open a list and a collection, 7F is
      // a large length, F2 is a prefix that announces a child position, and FF is out of range as
      // a value type.
      for (uint8_t v : {0x00, 0x01, 0x0E, 0x7F, 0xF2, 0xFF}) {
        Bytes b = full;
        b[i] = v;
        try {
          size_t consumed = 0;
          const StreamNode t = BinaryToTree(b, &consumed);
          // A changed byte can make the root end earlier, for instance a 00 where a name was
          // expected. The comparison therefore uses the changed bytes and only as many as were
          // consumed.
          EXPECT_EQ(TreeToBinary(t), Bytes(b.begin(), b.begin() + std::ptrdiff_t(consumed)));
        } catch (const EReadError&) {
        }
      }
    }
  }
}

TEST(StreamTree, TreesTheFormatCannotHold_AreRefusedOnWriting) {
  auto node = [](std::vector<StreamProperty> Props) {
    StreamNode n;
    n.ClassName = "T";
    n.Properties = std::move(Props);
    return n;
  };
  StreamNode noClass;
  StreamNode badFlags = node({});
  // Flags share a byte with the F0 marker, so only the low four bits have room; 0x10 would fall
  // into the marker itself.
  badFlags.Flags = 0x10;
  StreamNode badPos = node({});
  badPos.Flags = ffChildPos;
  badPos.ChildPos = StreamValue::String("1");
  // The form that takes a type stores what it is given, so 200 ends up under Int8, whose range
  // stops at 127. The writer has to notice this.
  StreamValue wideInt8 = StreamValue::Integer(ValueType::Int8, 200);
  // Filled in by hand, because StreamValue::String would choose LString for 256 characters and the
  // case would not arise.
  StreamValue longShort;
  longShort.Type = ValueType::String;
  longShort.Data = std::string(256, 'a');
  StreamValue mislabelled = StreamValue::String("x");
  mislabelled.Type = ValueType::Int16;
  StreamNode deep = node({});
  // Points at the innermost node. Each Children vector receives one element and is not touched
  // again, so the pointer into it stays valid as the chain grows.
  StreamNode* at = &deep;
  for (int i = 0; i < MaxStreamDepth + 1; ++i) {
    at->Children.push_back(node({}));
    at = &at->Children.back();
  }
  // The empty names and the Null inside a list would each be written as a 00, which the reader
  // takes for the end of the properties, the set or the list. The items after it would then be
  // misread.
  const StreamNode cases[] = {
      noClass,
      badFlags,
      badPos,
      deep,
      node({{"", StreamValue::Integer(1)}}),
      node({{std::string(256, 'P'), StreamValue::Integer(1)}}),
      node({{"A", wideInt8}}),
      node({{"A", longShort}}),
      node({{"A", mislabelled}}),
      node({{"A", StreamValue::List({StreamValue::Integer(1), StreamValue::Null()})}}),
      node({{"A", StreamValue::Set({"a", ""})}}),
  };
  for (const auto& c : cases) EXPECT_THROW(TreeToBinary(c), EWriteError);
}

// A class name's length byte of 0xF0..0xFF reads back as a prefix byte, with or without a prefix before it.
TEST(StreamTree, ClassNamesOf240BytesOrMore_AreRefusedAndShorterOnesReadBack) {
  // 239 is hex EF, the last length that cannot be mistaken for a prefix; 240 is F0, where the
  // prefix range begins, and 255 is its end.
  for (size_t length : {239u, 240u, 255u}) {
    for (uint8_t flags : {0, int(ffInherited)}) {
      StreamNode root;
      root.ClassName = "T";
      StreamNode child;
      child.ClassName = std::string(length, 'C');
      child.Flags = flags;
      root.Children.push_back(child);
      if (length > MaxClassNameLength) {
        EXPECT_THROW(TreeToBinary(root), EWriteError) << length;
        // The child is also written as a root, since a root's header has the same length byte and
        // the same limit.
        EXPECT_THROW(TreeToBinary(child), EWriteError) << length;
      } else {
        EXPECT_EQ(BinaryToTree(TreeToBinary(root)), root) << length;
      }
    }
  }
}
