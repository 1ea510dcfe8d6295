/*
 * Checks the picture library from outside: telling types apart, reading sizes, decoding, making
 * thumbnails and encoding. Most inputs come from encoding a generated pattern and then damaging it
 * or rewriting its header fields; others are assembled byte by byte. One thread through the tests
 * is that refused data must give a plain failure and leave the caller's picture alone. Another is
 * cost: allocations, processor time or resident memory are measured around a call and held to a
 * bound far below what the header claims. The last tests repeat decoding on several threads and
 * compare with results made on one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include "support/CpuClock.h"
#include "support/ImageTestUtil.h"
#include "support/LargePng.h"

using namespace imagetest;
using plat::image::Format;
using plat::image::Size;

namespace {

// The default pattern of 48 x 32 is the size that several tests below expect back. A failed
// encoding is reported here, but the function still returns, so the calling test goes on with
// whatever Out holds.
Bytes Encoded(Format Type, const Picture& P = MakePattern(48, 32), std::optional<double> Quality = 1.0) {
  Bytes Out;
  EXPECT_TRUE(plat::image::Encode(P, Type, Quality, Out)) << int(Type);
  return Out;
}

TEST(Sniff, GoesByContentNotName) {
  const Bytes Png = Encoded(Format::Png), Jpeg = Encoded(Format::Jpeg);
  // The names contradict the content on purpose; the content has to win in both directions.
  EXPECT_EQ(plat::image::Sniff(Png, "holiday.jpg"), Format::Png);
  EXPECT_EQ(plat::image::Sniff(Jpeg, "holiday.png"), Format::Jpeg);
  EXPECT_EQ(plat::image::Sniff(Encoded(Format::Gif)), Format::Gif);
  EXPECT_EQ(plat::image::Sniff(Encoded(Format::Tiff)), Format::Tiff);
  EXPECT_EQ(plat::image::Sniff(Encoded(Format::Bmp)), Format::Bmp);
  EXPECT_EQ(plat::image::Sniff(Encoded(Format::Jpeg2000)), Format::Jpeg2000);
  EXPECT_EQ(plat::image::Sniff(Bytes{'8', 'B', 'P', 'S', 0, 1}), Format::Psd);
  EXPECT_EQ(plat::image::Sniff(Bytes{'i', 'c', 'n', 's', 0, 0, 0, 8}), Format::Icns);
  // A name says TGA only for a plausible TGA header.
  EXPECT_EQ(plat::image::Sniff(Bytes(40, 'x'), "fake.tga"), Format::Unknown);
  EXPECT_EQ(plat::image::Sniff(Bytes{}, "empty.png"), Format::Unknown);

  Picture P;
  std::string Reason;
  // A hundred bytes of 7 match no known type. The refusal must also fill in a reason.
  EXPECT_FALSE(plat::image::Decode(Bytes(100, 7), P, &Reason));
  EXPECT_FALSE(Reason.empty());
  Picture FromMisnamed;
  EXPECT_TRUE(plat::image::Decode(Png, FromMisnamed, nullptr, "holiday.jpg"));
}

TEST(Decode, FailureLeavesThePictureAsItWas) {
  // The same picture goes through four refusals of different kinds: cut data, a missing file, an
  // empty path and a thumbnail fit of zero. The single comparison at the end covers them all.
  Picture P = MakePattern(6, 4);
  const Picture Before = P;
  Bytes Damaged = Encoded(Format::Png);
  Damaged.resize(Damaged.size() / 2);
  EXPECT_FALSE(plat::image::Decode(Damaged, P));
  EXPECT_FALSE(plat::image::DecodeFile("/nonexistent/picture.png", P));
  EXPECT_FALSE(plat::image::DecodeFile("", P));
  EXPECT_FALSE(plat::image::DecodeThumbnail(Encoded(Format::Png), 0, P));
  EXPECT_TRUE(SamePixels(P, Before, 0));
}

TEST(Decode, ATransparentPictureReplacesEveryPixel) {
  Picture P;
  P.Width = 48;
  P.Height = 32;
  // With the size already matching, a decoder could keep this buffer and skip transparent pixels.
  // White would then remain at 0, 31, where the pattern is fully transparent.
  P.Pixels.assign(48 * 32, 0xFFFFFFFFu);  // a previous opaque picture of the same size
  ASSERT_TRUE(plat::image::Decode(Encoded(Format::Png), P));
  EXPECT_EQ(P.At(0, 31), 0u);
}

// A loader thread walking a folder must not stall on a pipe or read a device without end.
TEST(DecodeFile, RefusesWhatIsNotAPlainFile) {
  testsupport::TempDir Dir;
  const std::string Pipe = (Dir / "pipe.png").string();
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  for (const std::string& Path : {Pipe, std::string("/dev/zero"), Dir.Path().string()}) {
    // Runs on another thread so that the test can notice a call that never returns. The size query
    // runs only after DecodeFile has refused, so both must refuse for the result to be false.
    auto Done = std::async(std::launch::async, [&] {
      Picture P;
      return plat::image::DecodeFile(Path, P) || plat::image::DecodeFileSize(Path) != Size{};
    });
    // The future of std::async waits for its task when destroyed, so a reader stuck on the pipe
    // would hang the whole test. The loop below opens the pipe for writing and closes it again,
    // which gives that reader an end of file.
    if (Done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << Path << " blocks";
      // Writers that come and go let a blocked reader through to the end.
      while (Done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        ::close(::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(Done.get()) << Path;
  }
}

// The types that these tests encode. The order matters in SeveralThreadsDecodeAtOnce, which uses
// one index for this list and for its encoded inputs.
const Format Written[] = {Format::Png, Format::Jpeg, Format::Gif, Format::Tiff, Format::Bmp, Format::Jpeg2000};

TEST(DecodeSize, ReadsTheHeaderOfEachType) {
  for (Format Type : Written) EXPECT_EQ(plat::image::DecodeSize(Encoded(Type)), (Size{48, 32})) << int(Type);
  EXPECT_EQ(plat::image::DecodeSize(Bytes{}), Size{});
  EXPECT_EQ(plat::image::DecodeFileSize("/nonexistent/picture.jpg"), Size{});
  testsupport::TempDir Dir;
  // A second size, different from the default pattern, goes through a real file here.
  WriteFile(Dir / "a.jpg", Encoded(Format::Jpeg, MakePattern(640, 480)));
  EXPECT_EQ(plat::image::DecodeFileSize((Dir / "a.jpg").string()), (Size{640, 480}));
}

// Every prefix and a run of damaged copies: a clean answer each time, never a crash (the test build checks memory).
TEST(Decode, TruncatedAndCorruptDataFailCleanly) {
  for (Format Type : Written) {
    const Bytes Full = Encoded(Type);
    Picture P;
    // Steps through about a hundred cuts whatever the file size: 1000 bytes give a step of 10, and
    // files under 194 bytes are cut at every length.
    for (std::size_t Len = 0; Len < Full.size(); Len += std::max<std::size_t>(1, Full.size() / 97)) {
      const Bytes Part(Full.begin(), Full.begin() + std::ptrdiff_t(Len));
      const bool Ok = plat::image::Decode(Part, P);
      // Half a file is never a whole picture.
      if (Len <= Full.size() / 2) {
        EXPECT_FALSE(Ok) << int(Type) << " cut at " << Len;
      }
      // The answers are not checked, because a long enough prefix may well hold a readable header.
      // What counts is that the calls return.
      plat::image::DecodeSize(Part);
      plat::image::DecodeThumbnail(Part, 8, P);
    }
    // A fixed seed makes the damage the same in every run, so a failure can be repeated.
    std::uint32_t Seed = 12345;
    for (int Round = 0; Round < 200; ++Round) {
      Bytes Damaged = Full;
      for (int K = 0; K < 4; ++K) {
        Seed = Seed * 1664525u + 1013904223u;
        // The first two bytes are left alone, which keeps for instance the opening marker of a
        // JPEG. Positions run from 2 to the last byte, and the new value comes from the top eight
        // bits of Seed.
        const std::size_t At = 2 + (Seed >> 8) % (Damaged.size() - 2);
        Damaged[At] = std::uint8_t(Seed >> 24);
      }
      plat::image::Decode(Damaged, P);
    }
  }
}

// This writer and the ones after it overwrite bytes that are already there and never grow D, so
// the caller sizes the buffer first.
void PutBe32(Bytes& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) D[At + std::size_t(I)] = std::uint8_t(V >> (24 - 8 * I));
}
void PutBe16(Bytes& D, std::size_t At, std::uint16_t V) {
  D[At] = std::uint8_t(V >> 8);
  D[At + 1] = std::uint8_t(V);
}
std::uint16_t GetBe16(const Bytes& D, std::size_t At) { return std::uint16_t((D[At] << 8) | D[At + 1]); }
void PutLe16(Bytes& D, std::size_t At, std::uint16_t V) {
  D[At] = std::uint8_t(V);
  D[At + 1] = std::uint8_t(V >> 8);
}
// Least significant byte first: 70000, or 0x11170, goes out as 0x70, 0x11, 0x01, 0x00.
void PutLe32(Bytes& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) D[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
}
// Gives the offset of the first match, or npos when there is none. Callers add field offsets to
// the result, so the needle has to be present in their data.
std::size_t Find(const Bytes& D, std::initializer_list<std::uint8_t> Needle) {
  auto It = std::search(D.begin(), D.end(), Needle.begin(), Needle.end());
  return It == D.end() ? std::string::npos : std::size_t(It - D.begin());
}

struct AbsurdCase {
  const char* Name;
  Format Type;
  // Receives an encoded 48 x 32 picture when the library can write Type, and an empty buffer
  // otherwise. In the second case it has to build the whole file.
  std::function<void(Bytes&)> Claim;  // rewrites the header to claim a huge picture
  // Needed for TGA, whose header carries no signature and is recognised with the help of the name.
  const char* FileName = "";
};
void PrintTo(const AbsurdCase& C, std::ostream* Os) { *Os << C.Name; }

class AbsurdSizes : public ::testing::TestWithParam<AbsurdCase> {};

TEST_P(AbsurdSizes, AreRefusedBeforeAllocating) {
  const AbsurdCase& C = GetParam();
  Bytes Data = plat::image::CanEncode(C.Type) ? Encoded(C.Type) : Bytes{};
  C.Claim(Data);
  Picture P;
  std::string Reason;
  // Both calls run inside the measured stretch, so the bound applies to their sum. A negative
  // result means that allocations are not being watched, and the bound is then skipped.
  const std::int64_t Taken = BytesAllocatedDuring([&] {
    EXPECT_FALSE(plat::image::Decode(Data, P, &Reason, C.FileName));
    EXPECT_FALSE(plat::image::DecodeThumbnail(Data, 100, P, nullptr, C.FileName));
  });
  EXPECT_FALSE(Reason.empty());
  // A size query must not pass on the absurd size either, since a caller might allocate from it.
  EXPECT_EQ(plat::image::DecodeSize(Data, C.FileName), Size{});
  EXPECT_TRUE(P.Pixels.empty());
  if (Taken >= 0) {
    // The bound is 8 MiB, while a picture of 100000 x 100000 would need 40 GB at four bytes a
    // pixel.
    EXPECT_LT(Taken, 8 << 20);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CraftedHeaders, AbsurdSizes,
    ::testing::Values(
        AbsurdCase{"Png100000Square", Format::Png,
                   [](Bytes& D) {
                     PutBe32(D, 16, 100000);
                     PutBe32(D, 20, 100000);
                     // The header chunk's checksum covers its type and 13 data bytes, 17 from
                     // offset 12. Without a new one the file could be refused for its checksum and
                     // the size would go untested.
                     PutBe32(D, 29, Crc32(&D[12], 17));
                   }},
        AbsurdCase{"PngTooManyPixels", Format::Png,
                   [](Bytes& D) {
                     // Each side is far smaller than in the case before, but the product is 400
                     // million pixels, so this checks the area and not just the sides.
                     PutBe32(D, 16, 20000);
                     PutBe32(D, 20, 20000);
                     PutBe32(D, 29, Crc32(&D[12], 17));
                   }},
        AbsurdCase{"Jpeg", Format::Jpeg,
                   [](Bytes& D) {
                     // After the frame marker come two length bytes and one for the precision,
                     // which puts the height at +5 and the width at +7.
                     const std::size_t Sof = Find(D, {0xFF, 0xC0});
                     PutBe16(D, Sof + 5, 65000);
                     PutBe16(D, Sof + 7, 65000);
                   }},
        AbsurdCase{"Gif", Format::Gif,
                   [](Bytes& D) {
                     PutLe16(D, 6, 65535);
                     PutLe16(D, 8, 65535);
                     // The frame descriptor starts with 0x2C and a zero left and top position. Its
                     // width and height are raised together with the screen's, so the two agree.
                     const std::size_t Desc = Find(D, {0x2C, 0, 0, 0, 0});
                     PutLe16(D, Desc + 5, 65535);
                     PutLe16(D, Desc + 7, 65535);
                   }},
        AbsurdCase{"GifScreenAroundASmallFrame", Format::Gif,
                   [](Bytes& D) {
                     // Only the screen grows; the frame inside stays 48 x 32, so a check of the
                     // frame size alone would miss this.
                     PutLe16(D, 6, 65535);
                     PutLe16(D, 8, 65535);
                   }},
        AbsurdCase{"IcnsWithAHugePngEntry", Format::Png,
                   [](Bytes& D) {
                     PutBe32(D, 16, 100000);
                     PutBe32(D, 20, 100000);
                     PutBe32(D, 29, Crc32(&D[12], 17));
                     // Both length fields start as zero and are filled in below: the entry's at
                     // offset 12, counting its own eight header bytes, and the file's at offset 4.
                     // The size to refuse sits one container deeper, in the PNG.
                     Bytes Icns{'i', 'c', 'n', 's', 0, 0, 0, 0, 'i', 'c', '1', '0', 0, 0, 0, 0};
                     PutBe32(Icns, 12, std::uint32_t(D.size() + 8));
                     Icns.insert(Icns.end(), D.begin(), D.end());
                     PutBe32(Icns, 4, std::uint32_t(Icns.size()));
                     D = Icns;
                   }},
        AbsurdCase{"Tiff", Format::Tiff,
                   [](Bytes& D) {
                     // Follows the little-endian offset at byte 4 to the directory, a two-byte
                     // count followed by entries of 12 bytes each.
                     const std::size_t Ifd = D[4] | (D[5] << 8) | (D[6] << 16) | (std::size_t(D[7]) << 24);
                     const unsigned Count = D[Ifd] | (D[Ifd + 1] << 8);
                     for (unsigned I = 0; I < Count; ++I) {
                       const std::size_t E = Ifd + 2 + I * 12;
                       const unsigned Tag = D[E] | (D[E + 1] << 8);
                       if (Tag == 256 || Tag == 257) {
                         // 70000 does not fit the 16-bit type, so the entry's type is changed
                         // along with its value.
                         PutLe16(D, E + 2, 4);  // LONG
                         PutLe32(D, E + 8, 70000);
                       }
                     }
                   }},
        AbsurdCase{"Bmp", Format::Bmp,
                   [](Bytes& D) {
                     PutLe32(D, 18, 100000);
                     PutLe32(D, 22, 100000);
                   }},
        AbsurdCase{"Jpeg2000", Format::Jpeg2000,
                   [](Bytes& D) {
                     // The size stands twice in this type: in the container's header box and again
                     // in the codestream. Both are changed so that the refusal cannot come from a
                     // mismatch.
                     const std::size_t Ihdr = Find(D, {'i', 'h', 'd', 'r'});
                     PutBe32(D, Ihdr + 4, 100000);
                     PutBe32(D, Ihdr + 8, 100000);
                     const std::size_t Siz = Find(D, {0xFF, 0x51});
                     PutBe32(D, Siz + 6, 100000);
                     PutBe32(D, Siz + 10, 100000);
                     // The tile size follows the picture size, which keeps the file at one tile.
                     PutBe32(D, Siz + 22, 100000);
                     PutBe32(D, Siz + 26, 100000);
                   }},
        AbsurdCase{"Psd", Format::Psd,
                   [](Bytes& D) {
                     // The library has no encoder for this type, so D arrives empty and is
                     // replaced by a bare header with zeros after it.
                     D = Bytes(26 + 4 * 4 + 2 + 64, 0);
                     std::memcpy(D.data(), "8BPS", 4);
                     PutBe16(D, 4, 1);
                     PutBe16(D, 12, 3);
                     PutBe32(D, 14, 300000);
                     PutBe32(D, 18, 300000);
                     PutBe16(D, 22, 8);
                     PutBe16(D, 24, 3);
                   }},
        AbsurdCase{"Tga", Format::Tga,
                   [](Bytes& D) {
                     // Without the footer that TgaWith adds, this header is recognised only
                     // through the file name given below.
                     D = Bytes(18 + 64, 0);
                     D[2] = 2;
                     PutLe16(D, 12, 65535);
                     PutLe16(D, 14, 65535);
                     D[16] = 32;
                   },
                   "huge.tga"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Mode 1 is greyscale (one channel), 3 RGB (three).
Bytes PsdHeader(std::uint32_t Width, std::uint32_t Height, std::uint16_t Compression, std::uint16_t Mode = 1) {
  // 26 header bytes, three section lengths left at zero and the two-byte compression field make 40
  // bytes, which puts the compression at offset 38. No pixel data follows.
  Bytes D(26 + 3 * 4 + 2, 0);
  std::memcpy(D.data(), "8BPS", 4);
  PutBe16(D, 4, 1);
  PutBe16(D, 12, Mode);
  PutBe32(D, 14, Height);
  PutBe32(D, 18, Width);
  PutBe16(D, 22, 8);
  // For the two modes used here the mode number equals the channel count, so Mode fills both
  // fields.
  PutBe16(D, 24, Mode);
  PutBe16(D, 38, Compression);
  return D;
}

// A little-endian TIFF of one grey page whose single PackBits tile is far larger than the picture.
Bytes TiffWithHugeTile() {
  // Each row is tag, type, count and value. A value of 0 stands for 16384 and is replaced in the
  // loop, so a 16 x 16 page gets a tile of 16384 x 16384.
  const std::uint16_t Entries[][4] = {{256, 3, 1, 16},  {257, 3, 1, 16}, {258, 3, 1, 8}, {259, 3, 1, 32773},
                                      {262, 3, 1, 1},   {277, 3, 1, 1},  {322, 4, 1, 0}, {323, 4, 1, 0},
                                      {324, 4, 1, 200}, {325, 4, 1, 16}};
  // The directory ends at 130 and the four zero bytes after it say that no other page follows. The
  // tile's 16 bytes sit at offset 200, which gives 216 in all.
  Bytes D(216, 0);
  D[0] = D[1] = 'I';
  D[2] = 42;
  D[4] = 8;
  PutLe16(D, 8, 10);
  for (std::size_t I = 0; I < 10; ++I) {
    const std::size_t E = 10 + I * 12;
    PutLe16(D, E, Entries[I][0]);
    PutLe16(D, E + 2, Entries[I][1]);
    PutLe32(D, E + 4, Entries[I][2]);
    PutLe32(D, E + 8, Entries[I][3] ? Entries[I][3] : 16384);
  }
  return D;
}

// A TGA of 32-bit pixels (Type 2 raw, 10 run-length) with the footer that names it, holding only Body.
Bytes TgaWith(std::uint8_t Type, std::uint16_t Side, const Bytes& Body) {
  Bytes D(18, 0);
  D[2] = Type;
  PutLe16(D, 12, Side);
  PutLe16(D, 14, Side);
  D[16] = 32;
  // Says that each pixel has eight alpha bits and that rows run from the top.
  D[17] = 0x28;
  // Byte by byte: g++ 12 warns falsely (-Warray-bounds) on a range insert into this small vector.
  for (const auto B : Body) D.push_back(B);
  // The footer opens with two four-byte offsets; zero means that neither optional area is present.
  D.insert(D.end(), 8, 0);
  const char Footer[] = "TRUEVISION-XFILE.";
  // sizeof counts the closing zero byte as well, which belongs to the signature, so 18 bytes are
  // added.
  D.insert(D.end(), Footer, Footer + sizeof Footer);
  return D;
}

struct GreedyCase {
  const char* Name;
  std::function<Bytes()> Make;
};
void PrintTo(const GreedyCase& C, std::ostream* Os) { *Os << C.Name; }

class SmallFilesClaimingLargePictures : public ::testing::TestWithParam<GreedyCase> {};

// Within the pixel limit, yet the file cannot hold the picture it claims: refused before large memory is taken.
TEST_P(SmallFilesClaimingLargePictures, FailWithoutTakingMemory) {
  const Bytes Data = GetParam().Make();
  Picture P;
  // Starts as true so that the check below passes only if Decode really ran and refused.
  bool Ok = true;
  const std::int64_t Taken = BytesAllocatedDuring([&] { Ok = plat::image::Decode(Data, P); });
  EXPECT_FALSE(Ok);
  // The refusal has been checked by now; only the memory bound is skipped where allocations are
  // not watched.
  if (Taken < 0) GTEST_SKIP() << "allocations are only watched in the sanitizer build";
  EXPECT_LT(Taken, 8 << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, SmallFilesClaimingLargePictures,
    ::testing::Values(GreedyCase{"PsdRaw", [] { return PsdHeader(16384, 16384, 0); }},
                      GreedyCase{"PsdRgbRaw", [] { return PsdHeader(4096, 4096, 0, 3); }},
                      GreedyCase{"PsdPackBits",
                                 [] {
                                   // 256 packed bytes are just enough for a row of 16384 pixels,
                                   // as 128 repeats of 128 each, so the row lengths look plausible
                                   // one by one. Together they claim 4 MiB, while the file ends
                                   // after its 32 KB table.
                                   Bytes D = PsdHeader(16384, 16384, 1);
                                   for (int Row = 0; Row < 16384; ++Row) D.insert(D.end(), {1, 0});  // 256 each
                                   return D;
                                 }},
                      GreedyCase{"TgaRaw", [] { return TgaWith(2, 4096, Bytes(64, 0x80)); }},
                      GreedyCase{"TgaRunLength", [] { return TgaWith(10, 4096, {0xFF, 1, 2, 3, 255}); }},
                      GreedyCase{"TiffTile", TiffWithHugeTile},
                      // Twelve full-size components of nothing: openjpeg would hold every one of them.
                      GreedyCase{"Jpeg2000Components",
                                 [] {
                                   return ReadFile(testsupport::SourceDir() /
                                                   "tests/platform/image/fixtures/twelve-components.j2k");
                                 }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Hand-made files of a few hundred bytes whose headers claim pictures of a gigabyte or more.
Bytes PngBomb(bool Interlaced) {
  Bytes D{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Adds the 13 header bytes and the checksum, so the next chunk starts at offset 33. PngHugeChunk
  // relies on that offset.
  D.resize(D.size() + 13 + 4, 0);
  // 16000 x 16000 pixels stay within the size limit but take about a gigabyte at four bytes each,
  // so the size check alone does not stop this file.
  PutBe32(D, 16, 16000);
  PutBe32(D, 20, 16000);
  D[24] = 8;
  D[25] = 6;  // RGBA
  D[28] = Interlaced ? 1 : 0;
  PutBe32(D, 29, Crc32(&D[12], 17));
  // An IDAT holding the start of a zlib stream, then the end.
  const Bytes Idat{0, 0, 0, 4, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x62, 0x60};
  D.insert(D.end(), Idat.begin(), Idat.end());
  D.resize(D.size() + 4);
  PutBe32(D, D.size() - 4, Crc32(&D[D.size() - 8], 8));
  const Bytes End{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  D.insert(D.end(), End.begin(), End.end());
  return D;
}

// A small picture with a text chunk claiming 1.6 GB ahead of its data.
Bytes PngHugeChunk() {
  Bytes D = PngBomb(false);
  // A size of 3 x 2 leaves the chunk length as the only large claim in the file.
  PutBe32(D, 16, 3);
  PutBe32(D, 20, 2);
  PutBe32(D, 29, Crc32(&D[12], 17));
  // The first four bytes are the chunk length, 0x64617465 or 1684108389. Only seven bytes of the
  // text follow before the next chunk begins.
  const Bytes Text{0x64, 0x61, 0x74, 0x65, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0, '2', '0'};
  D.insert(D.begin() + 33, Text.begin(), Text.end());
  return D;
}

// Passing 0 leaves the screen without a size, so the claim of 16000 x 16000 comes from the frame
// alone.
Bytes GifBomb(std::uint16_t ScreenSide) {
  Bytes D{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  PutLe16(D, 6, ScreenSide);
  PutLe16(D, 8, ScreenSide);
  const Bytes Desc{0x2C, 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 0, 2, 4, 0x84, 0x8F, 0xA9, 0xCB, 0, 0x3B};
  D.insert(D.end(), Desc.begin(), Desc.end());  // a 16000 x 16000 frame with four bytes of data
  return D;
}

// One grey component, a Huffman table of one 1-bit code and a few bytes of scan data.
Bytes JpegBomb(bool Progressive) {
  // The quantisation table is written out with 64 ones; its length of 67 counts the two length
  // bytes, the table number and the entries.
  Bytes D{0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  D.insert(D.end(), 64, 1);
  const Bytes Frame{0xFF, std::uint8_t(Progressive ? 0xC2 : 0xC0), 0, 11, 8, 0x3E, 0x80, 0x3E, 0x80, 1, 1, 0x11, 0};
  D.insert(D.end(), Frame.begin(), Frame.end());
  // Writes the same table twice, once for the DC and once for the AC coefficients. The length of
  // 20 covers itself, the class byte, 16 counts and one symbol.
  for (std::uint8_t Class : {0x00, 0x10}) {
    const Bytes Table{0xFF, 0xC4, 0, 20, Class, 1};
    D.insert(D.end(), Table.begin(), Table.end());
    D.insert(D.end(), 15, 0);
    D.push_back(0);
  }
  // A progressive file's first scan holds DC values alone, so its last coefficient is 0 instead of
  // 63.
  const Bytes Scan{0xFF, 0xDA, 0, 8, 1, 1, 0, 0, std::uint8_t(Progressive ? 0 : 63), 0};
  D.insert(D.end(), Scan.begin(), Scan.end());
  // A zero bit is the one code of either table, so a baseline block takes two bits. These 16 bytes
  // give 64 blocks, where 16000 x 16000 pixels need four million.
  D.insert(D.end(), 16, 0);
  D.insert(D.end(), {0xFF, 0xD9});
  return D;
}

// Our own small JPEG 2000 file with its size rewritten, one tile for the whole picture.
Bytes Jpeg2000Bomb() {
  Bytes D = Encoded(Format::Jpeg2000, MakePattern(8, 8));
  // As in the refused case above, container and codestream must agree, but 16000 a side is within
  // the limit. The file therefore gets past the size check and tests what happens after it.
  const std::size_t Ihdr = Find(D, {'i', 'h', 'd', 'r'});
  PutBe32(D, Ihdr + 4, 16000);
  PutBe32(D, Ihdr + 8, 16000);
  const std::size_t Siz = Find(D, {0xFF, 0x51});
  PutBe32(D, Siz + 6, 16000);
  PutBe32(D, Siz + 10, 16000);
  PutBe32(D, Siz + 22, 16000);
  PutBe32(D, Siz + 26, 16000);
  return D;
}

// A bare codestream of tiles 64 pixels wide with 80 components: some 60000 tiles of bookkeeping for each.
Bytes Jpeg2000TileBomb() {
  const Bytes Jp2 = Encoded(Format::Jpeg2000, MakePattern(8, 8));
  // Drops the container's boxes and starts at the codestream's first marker, which puts the size
  // segment at offset 2.
  Bytes D(Jp2.begin() + std::ptrdiff_t(Find(Jp2, {0xFF, 0x4F, 0xFF, 0x51})), Jp2.end());
  const std::size_t Siz = 2;
  for (std::size_t At : {Siz + 6, Siz + 10}) PutBe32(D, At, 16000);
  // 16000 / 64 is 250 tiles each way, so 62500 tiles, and with 80 components five million pairs to
  // keep track of.
  for (std::size_t At : {Siz + 22, Siz + 26}) PutBe32(D, At, 64);
  const std::uint16_t Had = GetBe16(D, Siz + 38), Components = 80;
  const std::size_t More = 3 * std::size_t(Components - Had);
  // Each component takes three bytes, for the depth and the two sampling steps. The new ones go in
  // after those already there; had there been 4, this would add 76, or 228 bytes.
  for (std::size_t I = 0; I < More; I += 3) D.insert(D.begin() + std::ptrdiff_t(Siz + 40 + 3 * Had), {7, 1, 1});
  // The segment length has to grow by the same number of bytes, or the markers after it would be
  // looked for in the wrong place.
  PutBe16(D, Siz + 2, std::uint16_t(GetBe16(D, Siz + 2) + More));
  PutBe16(D, Siz + 38, Components);
  return D;
}

// A grey 16000 x 16000 page in one strip of four bytes.
Bytes TiffBomb(std::uint16_t Compression) {
  // Each row is tag, type and value, with the count fixed at 1. One strip holds all 16000 rows,
  // yet its byte count is 4.
  const std::uint32_t Entries[][3] = {{256, 4, 16000}, {257, 4, 16000}, {258, 3, 8},      {259, 3, Compression},
                                      {262, 3, 1},     {273, 4, 130},   {277, 3, 1},      {278, 4, 16000},
                                      {279, 4, 4}};
  // Nine entries from offset 10 end at 118, and four zero bytes then close the page list. The
  // strip lies at 130, which is the offset given in tag 273.
  Bytes D(134, 0);
  D[0] = D[1] = 'I';
  D[2] = 42;
  D[4] = 8;
  PutLe16(D, 8, 9);
  for (std::size_t I = 0; I < 9; ++I) {
    const std::size_t E = 10 + I * 12;
    PutLe16(D, E, std::uint16_t(Entries[I][0]));
    PutLe16(D, E + 2, std::uint16_t(Entries[I][1]));
    PutLe32(D, E + 4, 1);
    if (Entries[I][1] == 3)
      PutLe16(D, E + 8, std::uint16_t(Entries[I][2]));
    else
      PutLe32(D, E + 8, Entries[I][2]);
  }
  // The usual first two bytes of a zlib stream, so the deflate case starts out readable; the raw
  // case takes them as plain pixels.
  D[130] = 0x78;
  D[131] = 0x9C;
  return D;
}

struct BombCase {
  const char* Name;
  std::function<Bytes()> Make;
  // An empty size means that the query itself has to refuse the file.
  Size Claimed;  // what a size query reads from the header
};
void PrintTo(const BombCase& C, std::ostream* Os) { *Os << C.Name; }

class PictureBombs : public ::testing::TestWithParam<BombCase> {};

// Whatever the header claims, memory follows the data present: every call fails quickly and takes little memory.
// Allocations are summed, freed ones included, so the sum bounds the peak.
TEST_P(PictureBombs, AreAnsweredQuicklyInLittleMemory) {
  const BombCase& C = GetParam();
  const Bytes Data = C.Make();
  // Keeps the cases honest: a larger input could justify more memory and time.
  ASSERT_LT(Data.size(), 1024u);
  struct Call {
    const char* What;
    std::function<bool()> Run;
  };
  Picture P;
  // Filled by the DecodeSize call in the loop and compared after it, so that the query is measured
  // like the other two.
  Size Header;
  const Call Calls[] = {{"Decode", [&] { return plat::image::Decode(Data, P); }},
                        {"DecodeThumbnail", [&] { return plat::image::DecodeThumbnail(Data, 64, P); }},
                        {"DecodeSize", [&] { return (Header = plat::image::DecodeSize(Data)) != Size{}; }}};
  for (const Call& Each : Calls) {
    bool Ok = false;
    // The process's own work, its page-feeding thread's included: a busy machine does not add to it. The bound
    // leaves room for the sanitizers, not for touching a gigabyte (tens of seconds here).
    const auto Start = testsupport::ProcessCpuTime();
    const std::int64_t Taken = BytesAllocatedDuring([&] { Ok = Each.Run(); });
    const auto Spent = testsupport::ProcessCpuTime() - Start;
    EXPECT_LT(Spent, std::chrono::milliseconds(250) * testsupport::SanitizedSlowdown) << Each.What;
    if (Taken >= 0) {
      EXPECT_LT(Taken, 64 << 20) << Each.What;
    }
    // The size query is left out because it may succeed: for most cases the header alone is
    // readable. Its answer is checked against Claimed below.
    if (std::string_view(Each.What) != "DecodeSize") {
      EXPECT_FALSE(Ok) << Each.What;
    }
  }
  EXPECT_EQ(Header, C.Claimed);
  EXPECT_TRUE(P.Pixels.empty());
}

// The two cases with an empty size fail as early as the header: one has the huge chunk ahead of
// its data, the other has too many tiles and components.
INSTANTIATE_TEST_SUITE_P(
    Claims, PictureBombs,
    ::testing::Values(BombCase{"Png", [] { return PngBomb(false); }, {16000, 16000}},
                      BombCase{"PngInterlaced", [] { return PngBomb(true); }, {16000, 16000}},
                      BombCase{"PngHugeChunk", PngHugeChunk, {}},
                      BombCase{"Gif", [] { return GifBomb(16000); }, {16000, 16000}},
                      BombCase{"GifWithoutScreenSize", [] { return GifBomb(0); }, {16000, 16000}},
                      BombCase{"JpegBaseline", [] { return JpegBomb(false); }, {16000, 16000}},
                      BombCase{"JpegProgressive", [] { return JpegBomb(true); }, {16000, 16000}},
                      BombCase{"Jpeg2000OneTile", Jpeg2000Bomb, {16000, 16000}},
                      BombCase{"Jpeg2000TilesOfManyComponents", Jpeg2000TileBomb, {}},
                      BombCase{"TiffDeflate", [] { return TiffBomb(8); }, {16000, 16000}},
                      BombCase{"TiffRaw", [] { return TiffBomb(1); }, {16000, 16000}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Only a sequential JPEG whose first scan carries every component decodes holding rows alone: the encoder here writes
// that, whatever its quality; a progressive file, or one with a scan per component, keeps every block until the end.
TEST(Jpeg, OneScanSequentialFilesAreToldFromProgressiveAndMultiScanOnes) {
  // JpegBomb's frame with a second component that its one scan leaves out.
  Bytes TwoScans = JpegBomb(false);
  const std::size_t Sof = Find(TwoScans, {0xFF, 0xC0});
  // The frame length grows from 11 to 14 for the three bytes of the added component, and the count
  // at +9 becomes 2. The first component's entry ends at +13, where the new one goes in.
  TwoScans[Sof + 3] = 14;
  TwoScans[Sof + 9] = 2;
  TwoScans.insert(TwoScans.begin() + std::ptrdiff_t(Sof) + 13, {2, 0x11, 0});
  // Refusal to answer counts as false: data of another type, or a file cut after 20 bytes inside
  // its first table, is not reported as a one-scan file.
  const struct {
    const char* What;
    Bytes Data;
    bool OneScan;
  } Cases[] = {
      {"written here", Encoded(Format::Jpeg, MakePattern(48, 32), 1.0), true},
      {"written here at a low quality", Encoded(Format::Jpeg, MakePattern(48, 32), 0.3), true},
      {"baseline, one component", JpegBomb(false), true},
      {"progressive", JpegBomb(true), false},
      {"a scan for one of two components", TwoScans, false},
      {"a PNG", Encoded(Format::Png), false},
      {"cut inside its header", Bytes(TwoScans.begin(), TwoScans.begin() + 20), false},
  };
  for (const auto& C : Cases) EXPECT_EQ(plat::image::IsOneScanSequentialJpeg(C.Data), C.OneScan) << C.What;
}

// A grey 1-bit 8000 x 8000 PNG whose stored (uncompressed) data ends after about two hundred rows.
Bytes PngCutAfterAFewRows() {
  Bytes D{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  D.resize(D.size() + 13 + 4, 0);
  PutBe32(D, 16, 8000);
  PutBe32(D, 20, 8000);
  // One bit a pixel makes a row of 1000 bytes plus its filter byte. The 196605 stored bytes below
  // are therefore enough for 196 rows out of 8000.
  D[24] = 1;
  PutBe32(D, 29, Crc32(&D[12], 17));
  Bytes Idat{'I', 'D', 'A', 'T', 0x78, 0x01};
  for (int Block = 0; Block < 3; ++Block) {
    Idat.insert(Idat.end(), {0, 0xFF, 0xFF, 0, 0});  // not the last block, 65535 bytes stored
    Idat.insert(Idat.end(), 65535, 0);
  }
  D.resize(D.size() + 4);
  // The chunk length leaves out the four type bytes that Idat starts with, while the checksum
  // below includes them.
  PutBe32(D, D.size() - 4, std::uint32_t(Idat.size() - 4));
  D.insert(D.end(), Idat.begin(), Idat.end());
  D.resize(D.size() + 4);
  PutBe32(D, D.size() - 4, Crc32(Idat.data(), Idat.size()));
  const Bytes End{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  D.insert(D.end(), End.begin(), End.end());
  return D;
}

// A grey 8000 x 8000 JPEG with enough comment bytes to hold the picture, but a scan cut after a few bytes.
Bytes JpegCutInTheFirstRows() {
  Bytes Cut = JpegBomb(false);
  const std::size_t Sof = Find(Cut, {0xFF, 0xC0});
  // 8000 x 8000 pixels at four bytes each make the 256 MB that CutShortFiles speaks of.
  PutBe16(Cut, Sof + 5, 8000);
  PutBe16(Cut, Sof + 7, 8000);
  const std::size_t Sos = Find(Cut, {0xFF, 0xDA});
  Bytes D(Cut.begin(), Cut.begin() + std::ptrdiff_t(Sos));
  for (int I = 0; I < 3; ++I) {
    // The segment length of 65535 counts its own two bytes, which leaves 65533 for the text. Three
    // such comments go in ahead of the scan.
    D.insert(D.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    D.insert(D.end(), 65533, ' ');
  }
  D.insert(D.end(), Cut.begin() + std::ptrdiff_t(Sos), Cut.end());
  return D;
}

// Reads one value in kilobytes from the process status. Field must include the colon, since the
// number is parsed from one character after it; -1 means that no such line was found.
long StatusKb(const char* Field) {
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind(Field, 0) == 0) return std::atol(Line.c_str() + std::strlen(Field) + 1);
  return -1;
}

// How far the resident memory rose above its level at the start while Body ran; -1 where the kernel cannot reset
// its peak mark.
std::int64_t ResidentGrowthDuring(const std::function<void()>& Body) {
  {
    // Writing 5 here resets the peak mark to the current resident size. The inner block closes the
    // stream, which sends the buffered text to the kernel before the starting level is read.
    std::ofstream Reset("/proc/self/clear_refs");
    Reset << "5";
    if (!Reset) return -1;
  }
  const long Start = StatusKb("VmRSS:");
  Body();
  const long Peak = StatusKb("VmHWM:");
  if (Start < 0 || Peak < 0) return -1;
  // The start is the resident size at that moment and the end is the peak mark, so memory touched
  // and given back inside Body counts as well.
  return std::int64_t(Peak - Start) * 1024;
}

struct CutCase {
  const char* Name;
  std::function<Bytes()> Make;
};
void PrintTo(const CutCase& C, std::ostream* Os) { *Os << C.Name; }

class CutShortFiles : public ::testing::TestWithParam<CutCase> {};

// Files long enough to hold the 256 MB picture they claim, cut off early: pixel memory is touched only for the
// rows that arrived. (The sanitizer build marks an eighth of any big block in its shadow memory.)
TEST_P(CutShortFiles, TouchOnlyTheMemoryOfTheRowsTheyHold) {
  // Built before the measurement starts, so the file's own bytes do not count as growth.
  const Bytes Data = GetParam().Make();
  Picture P;
  std::string Reason;
  bool Ok = true;
  const std::int64_t Grown = ResidentGrowthDuring([&] { Ok = plat::image::Decode(Data, P, &Reason); });
  EXPECT_FALSE(Ok);
  EXPECT_FALSE(Reason.empty());
  // Kernels or containers that do not allow the reset still run the checks above.
  if (Grown < 0) GTEST_SKIP() << "the peak resident size cannot be reset here";
  // The 196 rows in the PNG come to about 6 MB of pixels, so the bound leaves ample room and still
  // lies far below 256 MB.
  EXPECT_LT(Grown, 64 << 20);
}

INSTANTIATE_TEST_SUITE_P(Claims, CutShortFiles,
                         ::testing::Values(CutCase{"Png", PngCutAfterAFewRows},
                                           CutCase{"Jpeg", JpegCutInTheFirstRows}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A GIF whose logical screen is 0 x 0 takes its size from the first frame, the same for a size query and a decode.
TEST(Gif, WithoutAScreenSizeTakesTheFrameSizeEverywhere) {
  Bytes Data = Encoded(Format::Gif);
  // Clears the width and height of the screen but leaves the frame descriptor at 48 x 32.
  PutLe16(Data, 6, 0);
  PutLe16(Data, 8, 0);
  Picture P;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(Data, P, &Reason)) << Reason;
  EXPECT_EQ((Size{P.Width, P.Height}), (Size{48, 32}));
  EXPECT_EQ(plat::image::DecodeSize(Data), (Size{48, 32}));
}

// A size query reads the header, not the gigabyte of data behind it.
TEST(DecodeFileSize, ReadsOnlyTheHeaderOfABigFile) {
  testsupport::TempDir Dir;
  for (Format Type : Written) {
    const std::string Path = (Dir / "big").string();
    WriteFile(Path, Encoded(Type));
    // Extends the file to 1 GiB with a hole that reads as zeros, so it takes hardly any disk
    // space. A query that loaded the file would show up in both the time and the allocations.
    ASSERT_EQ(::truncate(Path.c_str(), off_t(1) << 30), 0);
    Size Got;
    const auto Start = testsupport::ProcessCpuTime();
    const std::int64_t Taken = BytesAllocatedDuring([&] { Got = plat::image::DecodeFileSize(Path); });
    EXPECT_LT(testsupport::ProcessCpuTime() - Start, std::chrono::milliseconds(250) * testsupport::SanitizedSlowdown)
        << int(Type);
    EXPECT_EQ(Got, (Size{48, 32})) << int(Type);
    if (Taken >= 0) {
      EXPECT_LT(Taken, 32 << 20) << int(Type);
    }
  }
}

struct ThumbCase {
  Size Source;
  int Fit;
  Size Expected;
};
void PrintTo(const ThumbCase& C, std::ostream* Os) {
  *Os << C.Source.Width << "x" << C.Source.Height << " fit " << C.Fit;
}

class ThumbnailSizes : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(ThumbnailSizes, FitTheLongestSideWithoutEnlarging) {
  EXPECT_EQ(plat::image::ThumbnailSize(GetParam().Source, GetParam().Fit), GetParam().Expected);
}

// The shorter side is rounded to the nearest pixel but never below 1: 480 x 99 / 640 is 74.25 and
// gives 74, while 1000 x 1 at 10 gives a height of 1. A fit of zero or less, or an empty source,
// gives an empty size.
INSTANTIATE_TEST_SUITE_P(Fits, ThumbnailSizes,
                         ::testing::Values(ThumbCase{{640, 480}, 100, {100, 75}}, ThumbCase{{640, 480}, 99, {99, 74}},
                                           ThumbCase{{480, 640}, 100, {75, 100}}, ThumbCase{{50, 40}, 100, {50, 40}},
                                           ThumbCase{{1000, 1}, 10, {10, 1}}, ThumbCase{{640, 480}, 0, {0, 0}},
                                           ThumbCase{{640, 480}, -5, {0, 0}}, ThumbCase{{0, 0}, 100, {0, 0}}));

TEST(Thumbnail, EachTypeGivesTheFittedSizeAndColours) {
  const Picture Source = MakePattern(640, 480);
  for (Format Type : Written) {
    Picture Thumb;
    std::string Reason;
    ASSERT_TRUE(plat::image::DecodeThumbnail(Encoded(Type, Source), 100, Thumb, &Reason)) << Reason;
    ASSERT_EQ((Size{Thumb.Width, Thumb.Height}), (Size{100, 75})) << int(Type);
    Picture Expected = MakePattern(100, 75);
    // Not every type can store each colour and alpha of the pattern, so the expected pixels are
    // first turned into what the type can hold.
    for (std::uint32_t& P : Expected.Pixels) P = Holdable(Type, P);
    // Block edges blend; their interiors keep the pure colours.
    const auto NearEdge = [](int X, int Y) {
      // The pattern has three blocks across and two down. Bx and By give the place within a block,
      // so in a width of 100 column 33 gives 99 and is near an edge, while column 50 gives 50 and
      // is compared.
      const int Bx = X * 3 % 100, By = Y * 2 % 75;
      return Bx < 6 || Bx > 94 || By < 6 || By > 69;
    };
    EXPECT_TRUE(SamePixels(Thumb, Expected, Type == Format::Jpeg ? 4 : 1, NearEdge)) << int(Type);
  }
}

TEST(Thumbnail, ReducedJpegDecodeKeepsTheSizeRule) {
  Picture Source = MakePattern(1600, 1200);
  // JPEG stores no alpha, so the source is made opaque first.
  for (std::uint32_t& P : Source.Pixels) P |= 0xFF000000u;
  const Bytes Jpeg = Encoded(Format::Jpeg, Source, 0.9);
  // The fits cover an exact tenth, a width that does not divide evenly, an exact half and one
  // larger than the source, which must not enlarge it.
  for (auto [Fit, Expected] : {std::pair{160, Size{160, 120}}, {99, {99, 74}}, {800, {800, 600}}, {5000, {1600, 1200}}}) {
    Picture Thumb;
    ASSERT_TRUE(plat::image::DecodeThumbnail(Jpeg, Fit, Thumb));
    EXPECT_EQ((Size{Thumb.Width, Thumb.Height}), Expected) << Fit;
    // A sixth, a half and five sixths of the width are the middles of the three upper blocks, away
    // from blended edges. At 160 x 120 these are columns 26, 80 and 133 in row 30.
    EXPECT_LE(ChannelDiff(Thumb.At(Thumb.Width / 6, Thumb.Height / 4), 0xFFFF0000u), 4);
    EXPECT_LE(ChannelDiff(Thumb.At(Thumb.Width / 2, Thumb.Height / 4), 0xFF00FF00u), 4);
    EXPECT_LE(ChannelDiff(Thumb.At(Thumb.Width * 5 / 6, Thumb.Height / 4), 0xFF0000FFu), 4);
  }
}

// A valid picture of a quarter of a gigabyte in a few kilobytes: its thumbnail is made as the rows come, plain or
// from the first passes of an interlaced file, never holding the picture, and shows its four quarters.
TEST(Thumbnail, AValidPngFarLargerThanItsThumbnailIsReducedInLittleMemory) {
  constexpr std::uint32_t Red = 0xFF0000, Blue = 0x0000FF;
  for (const bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced ? "interlaced" : "plain");
    const Bytes Data = testsupport::QuarteredPng(8192, 6144, Red, Blue, Interlaced);
    ASSERT_LT(Data.size(), 1u << 20);
    // The first pass of the interlaced file holds every eighth pixel, 1024 across. That is enough
    // for a fit of 300 but not for 1400, which needs later passes too.
    for (const int Fit : {1400, 300}) {
      Picture Thumb;
      std::string Reason;
      bool Ok = false;
      const std::int64_t Taken =
          BytesAllocatedDuring([&] { Ok = plat::image::DecodeThumbnail(Data, Fit, Thumb, &Reason); });
      ASSERT_TRUE(Ok) << Reason;
      EXPECT_EQ((Size{Thumb.Width, Thumb.Height}), (Size{Fit, Fit * 3 / 4}));
      if (Taken >= 0) {
        // The whole picture would take 192 MiB at four bytes a pixel.
        EXPECT_LT(Taken, 48 << 20) << Fit;
      }
      const int W = Thumb.Width, H = Thumb.Height;
      for (const auto& [X, Y, Colour] : {std::tuple{W / 4, H / 4, Red}, {W * 3 / 4, H / 4, Blue},
                                        {W / 4, H * 3 / 4, Blue}, {W * 3 / 4, H * 3 / 4, Red}})
        EXPECT_EQ(Thumb.At(X, Y), 0xFF000000u | Colour) << X << "," << Y;
    }
  }
}

// The reduction made as the rows come is the one made from the whole picture.
TEST(Thumbnail, APngReducedAsItsRowsComeIsTheWholePictureShrunk) {
  const Picture Source = MakePattern(640, 480);
  const Bytes Png = Encoded(Format::Png, Source);
  Picture Whole, Expected, Thumb;
  ASSERT_TRUE(plat::image::Decode(Png, Whole));
  // 480 x 97 / 640 is 72.75, hence the height of 73. A width of 97 does not divide 640, so source
  // pixels fall across the borders of thumbnail pixels, where two ways of reducing would differ
  // first.
  ASSERT_TRUE(plat::image::Shrink(Whole, {97, 73}, Expected));
  ASSERT_TRUE(plat::image::DecodeThumbnail(Png, 97, Thumb));
  // The predicate marks no pixel as near an edge, so blended pixels are compared exactly too.
  EXPECT_TRUE(SamePixels(Thumb, Expected, 0, [](int, int) { return false; }));
}

TEST(Encode, TinyAndThinPicturesRoundTripInEveryType) {
  for (Size Dim : {Size{1, 1}, Size{1, 9}, Size{13, 1}}) {
    Picture P;
    P.Width = Dim.Width;
    P.Height = Dim.Height;
    P.Pixels.assign(std::size_t(Dim.Width) * std::size_t(Dim.Height), 0xFF00FF00u);
    // One red pixel among green ones shows whether the order survived along a single row or
    // column.
    P.Pixels[0] = 0xFFFF0000u;
    for (Format Type : Written) {
      Picture Back;
      ASSERT_TRUE(plat::image::Decode(Encoded(Type, P), Back)) << int(Type) << " " << Dim.Width << "x" << Dim.Height;
      // In a JPEG the red pixel shares its block with green ones and blurs into them, hence the
      // wide tolerance. The other types must return the exact pixels.
      EXPECT_TRUE(SamePixels(Back, P, Type == Format::Jpeg ? 40 : 0)) << int(Type);
    }
  }
}

TEST(EncodeFile, ReplacesTheFileOnlyWhenTheEncodingSucceeded) {
  testsupport::TempDir Dir;
  const std::string Path = (Dir / "out.png").string();
  ASSERT_TRUE(plat::image::EncodeFile(MakePattern(6, 4), Format::Png, std::nullopt, Path));
  const Bytes First = ReadFile(Path);
  EXPECT_EQ(plat::image::Sniff(First), Format::Png);

  // An empty picture and a type without an encoder both fail; the bytes on disk must then be the
  // ones read into First.
  EXPECT_FALSE(plat::image::EncodeFile(Picture{}, Format::Png, std::nullopt, Path));
  EXPECT_FALSE(plat::image::EncodeFile(MakePattern(6, 4), Format::Psd, std::nullopt, Path));
  EXPECT_EQ(ReadFile(Path), First);
  EXPECT_FALSE(plat::image::EncodeFile(MakePattern(6, 4), Format::Png, std::nullopt, (Dir / "no/such/dir.png").string()));

  // The type comes from the argument, not the name, so a JPEG now sits under a name ending in png.
  ASSERT_TRUE(plat::image::EncodeFile(MakePattern(6, 4), Format::Jpeg, 1.0, Path));
  EXPECT_EQ(plat::image::Sniff(ReadFile(Path)), Format::Jpeg);
  int Files = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir.Path())) ++Files;
  EXPECT_EQ(Files, 1);  // no temporary left behind
}

TEST(EncodeFile, ReplacesTheFileBehindALinkAndKeepsItsPermissions) {
  testsupport::TempDir Dir;
  const auto Real = Dir / "private.png", Link = Dir / "link.png";
  WriteFile(Real, Bytes{1, 2, 3});
  // Narrow permissions that a newly created file would not normally have, so losing them in the
  // replacement would show.
  std::filesystem::permissions(Real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(Real, Link);
  ASSERT_TRUE(plat::image::EncodeFile(MakePattern(6, 4), Format::Png, std::nullopt, Link.string()));
  // Renaming a new file onto the link's own path would replace the link and leave the real file
  // unchanged; this and the next check rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(Link));
  EXPECT_EQ(plat::image::Sniff(ReadFile(Real)), Format::Png);
  EXPECT_EQ(std::filesystem::status(Real).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(EncodeFile, SavesUnderTheLongestFileName) {
  testsupport::TempDir Dir;
  // 251 + 4 makes 255 characters, the usual limit for one name on Linux. A temporary file named by
  // adding to this name would be refused.
  std::string name(251, 'a');
  name += ".png";
  const std::string Path = (Dir / name).string();
  ASSERT_TRUE(plat::image::EncodeFile(MakePattern(6, 4), Format::Png, std::nullopt, Path));
  EXPECT_EQ(plat::image::Sniff(ReadFile(Path)), Format::Png);
}

TEST(Encode, RefusesWhatItCannotWriteOrPicturesWithoutPixels) {
  Bytes Out{1, 2, 3};
  EXPECT_FALSE(plat::image::Encode(MakePattern(6, 4), Format::Tga, std::nullopt, Out));
  Picture Broken = MakePattern(6, 4);
  // Leaves 23 pixels for a 6 x 4 picture. An encoder that trusted the size would read past the
  // end.
  Broken.Pixels.pop_back();
  EXPECT_FALSE(plat::image::Encode(Broken, Format::Png, std::nullopt, Out));
  EXPECT_EQ(Out, (Bytes{1, 2, 3}));
  // Quality outside 0..1 is clamped, NaN taken as the worst.
  EXPECT_TRUE(plat::image::Encode(MakePattern(6, 4), Format::Jpeg, std::nan(""), Out));
  // Out is given to both successful calls after holding other bytes, so the caller need not clear
  // it.
  EXPECT_TRUE(plat::image::Encode(MakePattern(6, 4), Format::Jpeg, 7.0, Out));
}

// Pictures big enough to have their pages faulted in by a thread beside the decoder: the pixels are the encoder's,
// whole or cut short, while other threads do the same.
TEST(Concurrency, BigPicturesDecodeBesideTheThreadFaultingTheirPages) {
  Picture Source = MakePattern(2600, 1300);
  for (std::uint32_t& P : Source.Pixels) P |= 0xFF000000u;
  const Bytes Png = Encoded(Format::Png, Source), Jpeg = Encoded(Format::Jpeg, Source);
  // JPEG loses detail, so the threads are compared with a decode made here before they start, not
  // with Source as for PNG.
  Picture JpegReference;
  ASSERT_TRUE(plat::image::Decode(Jpeg, JpegReference));
  // The threads only count, and the check comes after they are joined, so one total covers every
  // kind of mismatch.
  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 3; ++T)
    Threads.emplace_back([&] {
      for (int Round = 0; Round < 2; ++Round) {
        Picture P;
        if (!plat::image::Decode(Png, P) || P.Pixels != Source.Pixels) ++Mismatches;
        if (!plat::image::Decode(Jpeg, P) || P.Pixels != JpegReference.Pixels) ++Mismatches;
        for (const Bytes* Whole : {&Png, &Jpeg}) {
          // Half a file has to be refused even while other threads are decoding, which covers the
          // early way out beside the page-touching thread.
          const Bytes Cut(Whole->begin(), Whole->begin() + std::ptrdiff_t(Whole->size() / 2));
          if (plat::image::Decode(Cut, P)) ++Mismatches;
        }
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

// Loader threads decode, thumbnail and encode at once; each result must match the single-threaded one.
TEST(Concurrency, SeveralThreadsDecodeAtOnce) {
  const Picture Source = MakePattern(200, 150);
  std::vector<Bytes> Inputs;
  // Keeps the order of Written, so that index K names both an input and its type in the threads
  // below.
  for (Format Type : Written) Inputs.push_back(Encoded(Type, Source));
  std::vector<Picture> Reference(Inputs.size());
  for (std::size_t I = 0; I < Inputs.size(); ++I) ASSERT_TRUE(plat::image::Decode(Inputs[I], Reference[I]));

  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (int Round = 0; Round < 6; ++Round)
        for (std::size_t I = 0; I < Inputs.size(); ++I) {
          // Each thread starts one input further on, so different types are handled at the same
          // moment. With six inputs, threads 6 and 7 start where 0 and 1 do.
          const std::size_t K = (I + std::size_t(T)) % Inputs.size();
          Picture P, Thumb;
          if (!plat::image::Decode(Inputs[K], P) || P.Pixels != Reference[K].Pixels) ++Mismatches;
          // 200 x 150 fitted to 40 is 40 x 30, so checking the width is enough to tell that a
          // thumbnail was made.
          if (!plat::image::DecodeThumbnail(Inputs[K], 40, Thumb) || Thumb.Width != 40) ++Mismatches;
          Bytes Out;
          if (!plat::image::Encode(P, Written[K], 0.9, Out)) ++Mismatches;
          // A third of the file must be refused, so failing calls overlap with successful ones on
          // other threads.
          Bytes Damaged(Inputs[K].begin(), Inputs[K].begin() + std::ptrdiff_t(Inputs[K].size() / 3));
          if (plat::image::Decode(Damaged, P)) ++Mismatches;
        }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

}  // namespace
