// Icon files with the old run-length entries and their 8-bit masks, built by hand, and damaged ones.
#include <gtest/gtest.h>
#include <initializer_list>

#include "support/ImageTestUtil.h"

using namespace imagetest;
using plat::image::Format;

namespace {

// Overwrites four bytes already in D, most significant first, so D must reach At + 4 before the
// call. A value of 37 goes out as 0, 0, 0, 37.
void PutBe32(Bytes& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) D[At + std::size_t(I)] = std::uint8_t(V >> (24 - 8 * I));
}

// Adds one entry: a four-byte type, a big-endian length that counts these eight header bytes too,
// then the data. Icns must already start with the file header, because the total length at offset
// 4 is rewritten after each entry. Four bytes of data give an entry length of 12.
void AddEntry(Bytes& Icns, const char* Type, const Bytes& Data) {
  const std::size_t At = Icns.size();
  Icns.insert(Icns.end(), Type, Type + 4);
  // Makes room for the length field, which PutBe32 can only overwrite.
  Icns.resize(At + 8);
  PutBe32(Icns, At + 4, std::uint32_t(Data.size() + 8));
  Icns.insert(Icns.end(), Data.begin(), Data.end());
  PutBe32(Icns, 4, std::uint32_t(Icns.size()));
}

// Appends byte by byte: g++ 12 warns falsely (-Wstringop-overflow) on inserting a brace list into a small vector.
void Append(Bytes& Out, std::initializer_list<std::uint8_t> Values) {
  for (std::uint8_t V : Values) Out.push_back(V);
}

Bytes EmptyIcns() { return {'i', 'c', 'n', 's', 0, 0, 0, 8}; }

// The icon run-length code: a byte below 0x80 copies that many plus one bytes, one above repeats the next byte
// (byte - 125) times. Runs of three or more go out as repeats, so both kinds of packet appear.
Bytes IconRle(const Bytes& Plane) {
  // For 5, 5, 7, 7, 7 the first run is 2, so a literal packet 1, 5, 5 goes out, followed by the
  // repeat packet 128, 7.
  Bytes Out;
  std::size_t I = 0;
  while (I < Plane.size()) {
    std::size_t Run = 1;
    while (I + Run < Plane.size() && Run < 130 && Plane[I + Run] == Plane[I]) ++Run;
    // Run is 3 to 130 here, so the packet byte lies between 128 and 255 and cannot be taken for a
    // literal count.
    if (Run >= 3) {
      Append(Out, {std::uint8_t(Run + 125), Plane[I]});
      I += Run;
      continue;
    }
    // The literal stretch stops at 128 bytes or just before three equal bytes. No such triple
    // starts at I, since Run is below 3, so Literal is at least 1 and the count byte below stays
    // within 0 to 127.
    std::size_t Literal = 0;
    while (I + Literal < Plane.size() && Literal < 128 &&
           !(I + Literal + 2 < Plane.size() && Plane[I + Literal] == Plane[I + Literal + 1] &&
             Plane[I + Literal] == Plane[I + Literal + 2]))
      ++Literal;
    Out.push_back(std::uint8_t(Literal - 1));
    Out.insert(Out.end(), Plane.begin() + std::ptrdiff_t(I), Plane.begin() + std::ptrdiff_t(I + Literal));
    I += Literal;
  }
  return Out;
}

// Pure red, green and blue quarters and a quarter of changing colour and alpha.
std::uint32_t IconStraight(int X, int Y, int Side) {
  const int H = Side / 2;
  if (Y < H) return X < H ? Argb(255, 255, 0, 0) : Argb(255, 0, 255, 0);
  if (X < H) return Argb(255, 0, 0, 255);
  // For Side 16 the pixel at 8, 8 gets alpha 64, red 128, green 40 and blue 0. The colour is
  // straight, not yet multiplied by alpha.
  return Argb(unsigned(X * 7 + Y) & 255, unsigned(X * 16) & 255, unsigned(Y * 5) & 255, unsigned(X ^ Y) & 255);
}

// Type and Mask must have four characters, as AddEntry copies exactly that many. Name only labels
// the test, so direct callers of LegacyIcns leave it empty.
struct LegacyCase {
  const char* Name;
  const char* Type;
  const char* Mask;
  int Side;
};
void PrintTo(const LegacyCase& C, std::ostream* Os) { *Os << C.Name; }

Bytes LegacyIcns(const LegacyCase& C) {
  Bytes Rle;
  if (C.Side == 128) Rle.assign(4, 0);  // the largest entry's data starts with four zero bytes
  Bytes Mask;
  // Red, green and blue are packed one after the other with shifts of 16, 8 and 0. Each plane is
  // packed alone, so no run crosses from one channel into the next.
  for (int Channel = 0; Channel < 3; ++Channel) {
    Bytes Plane;
    for (int Y = 0; Y < C.Side; ++Y)
      for (int X = 0; X < C.Side; ++X) Plane.push_back(std::uint8_t(IconStraight(X, Y, C.Side) >> (16 - 8 * Channel)));
    const Bytes Packed = IconRle(Plane);
    Rle.insert(Rle.end(), Packed.begin(), Packed.end());
  }
  // The mask is the alpha channel, stored unpacked at one byte a pixel.
  for (int Y = 0; Y < C.Side; ++Y)
    for (int X = 0; X < C.Side; ++X) Mask.push_back(std::uint8_t(IconStraight(X, Y, C.Side) >> 24));
  Bytes Icns = EmptyIcns();
  AddEntry(Icns, C.Type, Rle);
  AddEntry(Icns, C.Mask, Mask);
  return Icns;
}

class LegacyIcon : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyIcon, DecodesRunLengthPlanesWithTheirMask) {
  const LegacyCase& C = GetParam();
  const Bytes Icns = LegacyIcns(C);
  // The file holds straight colours while the decoder hands out premultiplied ones, so the
  // expected pixels go through the library's own conversion and can be compared without tolerance.
  Picture Expected;
  Expected.Width = Expected.Height = C.Side;
  for (int Y = 0; Y < C.Side; ++Y)
    for (int X = 0; X < C.Side; ++X) Expected.Pixels.push_back(plat::image::PremultiplyPixel(IconStraight(X, Y, C.Side)));

  EXPECT_EQ(plat::image::Sniff(Icns), Format::Icns);
  EXPECT_EQ(plat::image::DecodeSize(Icns), (plat::image::Size{C.Side, C.Side}));
  Picture Got;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(Icns, Got, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Got, Expected, 0));
  // Literal colours at three corners do not depend on IconStraight, which both the file and
  // Expected are built from. They also tell a flipped picture or swapped channels.
  EXPECT_EQ(Got.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Got.At(C.Side - 1, 0), 0xFF00FF00u);
  EXPECT_EQ(Got.At(0, C.Side - 1), 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(EachSize, LegacyIcon,
                         ::testing::Values(LegacyCase{"Small16", "is32", "s8mk", 16},
                                           LegacyCase{"Large32", "il32", "l8mk", 32},
                                           LegacyCase{"Huge48", "ih32", "h8mk", 48},
                                           LegacyCase{"Thumbnail128", "it32", "t8mk", 128}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(LegacyIcon, TakesTheLargestUsableEntry) {
  Bytes Icns = LegacyIcns({"", "is32", "s8mk", 16});
  const Bytes Large = LegacyIcns({"", "il32", "l8mk", 32});
  // Skips the second file's eight-byte header so that its two entries follow the first file's. The
  // smaller icon comes first, so taking the first entry found would fail the test.
  Icns.insert(Icns.end(), Large.begin() + 8, Large.end());
  PutBe32(Icns, 4, std::uint32_t(Icns.size()));
  Picture Got;
  ASSERT_TRUE(plat::image::Decode(Icns, Got));
  EXPECT_EQ(Got.Width, 32);
  EXPECT_EQ(Got.At(31, 0), 0xFF00FF00u);
}

// Damaged entries fail cleanly: nothing is read past the data, nothing unset reaches the pixels.
TEST(LegacyIcon, DamagedEntriesAreRefused) {
  struct Case {
    const char* Name;
    std::function<Bytes()> Make;
  };
  const Case Cases[] = {
      // 37 bytes: a whole 16 x 16 entry but a one-byte mask for its 256 pixels.
      {"OneByteMask",
       [] {
         Bytes Icns = EmptyIcns();
         Bytes Rle;
         // 0xFF repeats V 130 times and 0xFB repeats it 126 times, which makes the 256 bytes of
         // one plane. Three planes take 12 bytes, and 8 + 20 + 9 gives the 37 checked below.
         for (std::uint8_t V : {std::uint8_t(255), std::uint8_t(0), std::uint8_t(0)}) Append(Rle, {0xFF, V, 0xFB, V});
         AddEntry(Icns, "is32", Rle);
         AddEntry(Icns, "s8mk", {0xFF});
         EXPECT_EQ(Icns.size(), 37u);
         return Icns;
       }},
      {"OneByteMaskOfTheLargest",
       [] {
         Bytes Icns = EmptyIcns();
         Bytes Rle(4, 0);
         // Gives 384 repeats of 130 bytes, 49920 in all, where three planes of 128 x 128 need
         // 49152. The colour data is therefore long enough, and the mask is what falls short.
         for (int I = 0; I < 3 * 128; ++I) Append(Rle, {0xFF, 0x80});
         AddEntry(Icns, "it32", Rle);
         AddEntry(Icns, "t8mk", {0xFF});
         return Icns;
       }},
      {"PlanesEndEarly",
       [] {
         Bytes Icns = LegacyIcns({"", "il32", "l8mk", 32});
         Bytes Short = EmptyIcns();
         // Two repeats unpack to 260 bytes, while three planes of 32 x 32 need 3072.
         AddEntry(Short, "il32", {0xFF, 0x10, 0xFF, 0x20});
         // The last 1032 bytes of the whole file are its mask entry with header, so the mask stays
         // complete and only the colour planes are short.
         Short.insert(Short.end(), Icns.end() - 32 * 32 - 8, Icns.end());
         PutBe32(Short, 4, std::uint32_t(Short.size()));
         return Short;
       }},
      {"LiteralPastTheEntry",
       [] {
         Bytes Icns = EmptyIcns();
         // 0x7F announces 128 literal bytes, but three follow.
         AddEntry(Icns, "is32", {0x7F, 1, 2, 3});
         AddEntry(Icns, "s8mk", Bytes(256, 255));
         return Icns;
       }},
      {"NoMask",
       [] {
         Bytes Icns = EmptyIcns();
         Bytes Rle;
         for (int I = 0; I < 3; ++I) Append(Rle, {0xFF, 9, 0xFB, 9});
         AddEntry(Icns, "is32", Rle);
         return Icns;
       }},
  };
  for (const Case& C : Cases) {
    const Bytes Icns = C.Make();
    // Starts empty for each case, so the check below shows that a refused file left no size or
    // pixels behind.
    Picture Got;
    EXPECT_FALSE(plat::image::Decode(Icns, Got)) << C.Name;
    EXPECT_TRUE(Got.Empty()) << C.Name;
    Picture Thumb;
    EXPECT_FALSE(plat::image::DecodeThumbnail(Icns, 8, Thumb)) << C.Name;
  }
}

}  // namespace
