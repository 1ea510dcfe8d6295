/*
 * Checks the byte reader and writer against hex literals, both for the layout of values and for
 * the calls they must refuse.
 */
#include <gtest/gtest.h>

#include "StreamTestUtil.h"
#include "classlib/Errors.h"
#include "classlib/StreamBytes.h"

using namespace plat::classlib;
using streamtest::Hex;

TEST(StreamBytes, Reader_ReadsLittleEndianOnEveryHost) {
  // Low bytes come first: 2C01 is 0x012C, or 300, and 409C0000 is 0x9C40, or 40000. FB is 251,
  // which as a signed byte is -5.
  const Bytes b = Hex("FB 2C01 409C0000 00F2052A01000000 FFFFFFFF 02'ab'");
  ByteReader r(b);
  EXPECT_EQ(r.ReadI8(), -5);
  EXPECT_EQ(r.ReadI16(), 300);
  EXPECT_EQ(r.ReadI32(), 40000);
  EXPECT_EQ(r.ReadI64(), 5000000000);
  EXPECT_EQ(r.ReadU32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.ReadShortString(), "ab");
  EXPECT_TRUE(r.AtEnd());
}

TEST(StreamBytes, Reader_RefusesEveryLengthBeyondTheBytesLeft) {
  // Each input ends too early. "05 'abcd'" announces five bytes and has four; "00000080 4100"
  // announces 0x80000000 characters, whose byte count would wrap to 0 in 32 bits.
  struct Case {
    const char* Bytes;
    int What;  // 0 short string, 1 long string, 2 wide string, 3 Int32, 4 Extended
  } cases[] = {
      {"05 'abcd'", 0},          {"", 0},
      {"FFFFFFFF 'abc'", 1},     {"04000000 'abc'", 1}, {"0000", 1},
      {"00000080 4100", 2},      {"02000000 410042", 2}, {"FFFFFFFF", 2},
      {"010203", 3},             {"000000000000008000", 4},
  };
  for (const auto& c : cases) {
    const Bytes b = Hex(c.Bytes);
    ByteReader r(b);
    auto read = [&] {
      switch (c.What) {
        case 0: r.ReadShortString(); break;
        case 1: r.ReadLongString(); break;
        case 2: r.ReadWideString(); break;
        case 3: r.ReadI32(); break;
        default: r.ReadExtended(); break;
      }
    };
    EXPECT_THROW(read(), EReadError) << c.Bytes;
    EXPECT_EQ(r.Position(), 0u) << "a failed read consumes nothing: " << c.Bytes;
  }
}

TEST(StreamBytes, Writer_WritesLittleEndianAndRefusesLongShortStrings) {
  ByteWriter w;
  w.WriteI16(-129);
  w.WriteU32(0x01020304);
  w.WriteShortString("ab");
  w.WriteLongString("x");
  // The length counts characters, not bytes: 1, followed by the two bytes E9 00.
  w.WriteWideString(u"\u00E9");
  EXPECT_EQ(w.Data(), Hex("7FFF 04030201 02'ab' 01000000'x' 01000000 E900"));
  // The length is a single byte, so 255 is the longest that fits.
  EXPECT_NO_THROW(w.WriteShortString(std::string(255, 'a')));
  EXPECT_THROW(w.WriteShortString(std::string(256, 'a')), EWriteError);
}
