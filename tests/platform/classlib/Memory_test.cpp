#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Memory.h"
#include "classlib/PixelBuffer.h"

using plat::classlib::PixelBuffer;

namespace {

constexpr std::size_t Large = plat::classlib::LargeBlockBytes / sizeof(uint32_t) * 3;

bool AllZero(const PixelBuffer& B, std::size_t From, std::size_t To) {
  for (std::size_t i = From; i < To; ++i)
    if (B[i] != 0) return false;
  return true;
}

}  // namespace

// Pixels a buffer grows into are zero whatever it held before, in small storage and in large blocks alike: a block
// kept for reuse holds the last picture's pixels, and storage the buffer shrank from holds its own.
TEST(PixelBuffer, GrownPixelsAreZero_WhateverTheStorageHeldBefore) {
  const plat::classlib::TReuseFreedMemory keep;
  for (const std::size_t count : {std::size_t(7), Large}) {
    SCOPED_TRACE(count);
    {
      PixelBuffer used(count, 0xFFFFFFFFu);
      EXPECT_EQ(used.size(), count);
      EXPECT_EQ(used[count - 1], 0xFFFFFFFFu);
    }
    // Most likely the same block again, from the store.
    PixelBuffer b(count);
    EXPECT_TRUE(AllZero(b, 0, count));
    std::fill(b.begin(), b.end(), 0x12345678u);
    b.resize(count / 2);
    b.resize(count);
    EXPECT_EQ(b[count / 2 - 1], 0x12345678u);
    EXPECT_TRUE(AllZero(b, count / 2, count));
    b.clear();
    b.resize(3, 9);
    EXPECT_EQ(b, (PixelBuffer{9, 9, 9}));
    b.push_back(4);
    b.reserve(count * 2);
    b.resize(count * 2);
    EXPECT_EQ(b[3], 4u);
    EXPECT_TRUE(AllZero(b, 4, count * 2));
  }
}

TEST(PixelBuffer, CopiesAndMovesOwnTheirPixels) {
  PixelBuffer a(Large, 0x01020304u);
  PixelBuffer b = a;
  b[0] = 7;
  EXPECT_EQ(a[0], 0x01020304u);
  EXPECT_FALSE(a == b);
  PixelBuffer c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c[0], 7u);
  EXPECT_EQ(c.size(), Large);
  a = c;
  EXPECT_EQ(a, c);
  std::vector<uint32_t> from{1, 2, 3};
  EXPECT_EQ(PixelBuffer(from.begin(), from.end()), (PixelBuffer{1, 2, 3}));
}

// In a process without sanitizers: pictures freed on one thread serve the next of their size on another while the
// memory is kept, large ones too; the kept memory goes back to the system when the keeping ends, and none is held
// when nothing is kept.
TEST(LargeBlocks, KeptForAnyThreadWhileAsked_AndAllGivenBackAfter) {
  std::FILE* probe = popen(LUMI_MEMORY_PROBE, "r");
  ASSERT_NE(probe, nullptr);
  std::string out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, probe)) out += chunk;
  ASSERT_EQ(pclose(probe), 0) << out;
  std::istringstream in(out);
  long first = 0, again = 0, big = 0, bigAgain = 0, start = 0, kept = 0, ended = 0, unkept = 0;
  ASSERT_TRUE(in >> first >> again >> big >> bigAgain >> start >> kept >> ended >> unkept) << out;
  EXPECT_GT(first, 0);
  EXPECT_LT(again * 10, first) << "pictures freed on threads were made afresh";
  EXPECT_GT(big, 0);
  EXPECT_LT(bigAgain * 10, big) << "a 96 MiB picture was made afresh";
  EXPECT_GT(kept - start, 150 * 1024) << "nothing was kept";
  EXPECT_LT(ended - start, 16 * 1024) << "kept memory stayed with the process";
  EXPECT_LT(unkept - start, 16 * 1024) << "a picture freed with nothing kept stayed with the process";
}
