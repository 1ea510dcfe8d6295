#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Memory.h"
#include "classlib/PixelBuffer.h"
#include "support/Sanitizers.h"
#include "support/Allocations.h"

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

// Sized for overwrite, a buffer keeps the pixels it has as it grows, and storage it took without clearing (a kept
// block holding another picture) is never taken for cleared: pixels a later resize grows into are zero.
TEST(PixelBuffer, SizedForOverwrite_KeepsItsPixels_AndWhatResizeGrowsIntoIsStillZero) {
  const plat::classlib::TReuseFreedMemory keep;
  for (const std::size_t count : {std::size_t(8), Large}) {
    SCOPED_TRACE(count);
    // The storage the growth below takes, full of another picture's pixels while kept.
    { PixelBuffer used(count * 3 / 2, 0xFFFFFFFFu); }
    PixelBuffer b(count * 3 / 4, 0x12345678u);
    b.resize_for_overwrite(count);
    EXPECT_EQ(b.size(), count);
    EXPECT_EQ(b[count * 3 / 4 - 1], 0x12345678u);
    std::fill(b.begin() + count * 3 / 4, b.end(), 0x9u);
    b.resize(count * 3 / 2);
    EXPECT_EQ(b[count - 1], 0x9u);
    EXPECT_TRUE(AllZero(b, count, count * 3 / 2));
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

// What the memory probe (a process built without sanitizers) saw in one of its parts, by name; fails the test when
// the probe failed.
std::map<std::string, long> Probe(const std::string& Part) {
  std::map<std::string, long> seen;
  std::string command = LUMI_MEMORY_PROBE;
  command.append(" ").append(Part);
  std::FILE* probe = popen(command.c_str(), "r");
  EXPECT_NE(probe, nullptr);
  if (!probe) return seen;
  std::string out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, probe)) out += chunk;
  EXPECT_EQ(pclose(probe), 0) << out;
  std::istringstream in(out);
  std::string name;
  for (long value = 0; in >> name >> value;) seen[name] = value;
  return seen;
}

// Pictures freed on threads serve the next of their size on others while the memory is kept, large ones too, and
// come zeroed where asked; the kept memory goes back to the system when the keeping ends, and none is held when
// nothing is kept.
TEST(LargeBlocks, KeptForAnyThreadWhileAsked_ZeroedWhereAsked_AndAllGivenBackAfter) {
  auto seen = Probe("threads");
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_GT(seen["first"], 0);
  EXPECT_LT(seen["again"] * 10, seen["first"]) << "pictures freed on threads were made afresh";
  EXPECT_GT(seen["big"], 0);
  EXPECT_LT(seen["bigAgain"] * 10, seen["big"]) << "a 96 MiB picture was made afresh";
  EXPECT_EQ(seen["stale"], 0) << "a block asked for zeroed held another picture's bytes";
  // Four pictures of 40 MiB held at once.
  EXPECT_GE(seen["kept"], 160) << "pictures freed while kept were not kept";
  EXPECT_GT(seen["keptRss"], 150 * 1024) << "nothing was kept";
  EXPECT_EQ(seen["endedKept"], 0);
  EXPECT_LT(seen["endedRss"], 16 * 1024) << "kept memory stayed with the process";
  EXPECT_LT(seen["unkeptRss"], 16 * 1024) << "a picture freed with nothing kept stayed with the process";
}

// Kept memory makes room for a picture mapped afresh rather than adding to it, goes back when an export asks while
// the keeping goes on, and a band of a picture let go of leaves the process, reading zero, the rest untouched.
TEST(LargeBlocks, KeptMemoryMakesRoomForFreshPictures_GoesBackWhenAsked_AndBandsLetGoLeave) {
  auto seen = Probe("room");
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_GE(seen["kept"], 160);
  // 96 MiB mapped afresh beside 160 kept: at least 96 of them went.
  EXPECT_LE(seen["keptBeside"], 64) << "kept blocks stayed beside a picture mapped afresh";
  EXPECT_LT(seen["besideRss"], 160 + 24) << "the process grew past what its pictures took";
  EXPECT_EQ(seen["letGoKept"], 0);
  EXPECT_LT(seen["letGoRss"], 96 + 16) << "kept blocks stayed with the process when let go of";
  EXPECT_LT(seen["bandRss"], 32 + 16) << "the band's pages stayed with the process";
  EXPECT_EQ(seen["bandNonZero"], 0);
  EXPECT_EQ(seen["restNonZero"], 32L * 1024 * 1024 + 4096) << "pages beyond the band were let go of too";
  EXPECT_EQ(seen["keptAfter"], 96) << "blocks freed after the kept ones went back are no longer kept";
}

// A picture a pass lets go of from its start gives its pages back as the pass goes, never more than a huge page
// behind it, and is backed by huge pages again when written anew: the huge pages are let go of whole, not split.
TEST(LargeBlocks, APictureLetGoOfBehindAPassGoesAsItPasses_AndKeepsItsHugePages) {
  auto seen = Probe("behind");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_LE(seen["lagKb"], 2048 + 512) << "pages the pass had left stayed with the process";
  EXPECT_EQ(seen["aheadLost"], 0) << "pages ahead of the pass were let go of";
  EXPECT_LT(seen["passedRss"], 8) << "the picture's pages stayed with the process";
  EXPECT_EQ(seen["passedNonZero"], 0);
  // Without huge pages on this machine there is nothing to split, and both read 0.
  EXPECT_GE(seen["hugeAgainKb"], seen["hugeKb"] - 4096) << "huge pages were split as the pass let them go";
}

// Kept blocks hold at most an eighth of the machine's memory, and the store keeps up to that.
TEST(LargeBlocks, KeptUpToAShareOfTheMachinesMemory) {
  auto seen = Probe("cap");
  ASSERT_EQ(seen.size(), 2u);
  const long machineMib = long(sysconf(_SC_PHYS_PAGES) / 256 * (sysconf(_SC_PAGESIZE) / 4096));
  EXPECT_LE(seen["mostMib"], machineMib / 8);
  EXPECT_LE(seen["keptMib"], seen["mostMib"]);
  EXPECT_GT(seen["keptMib"], seen["mostMib"] - 256 - 32);
}

// A block the store cannot note for want of memory is given back at once: nil answered, nothing left mapped.
TEST(LargeBlocks, ABlockThatCannotBeNoted_IsNotLeftMapped) {
  auto seen = Probe("cannotnote");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen["threw"], 0);
  EXPECT_EQ(seen["given"], 0);
  EXPECT_LT(seen["mappedMib"], 16) << "the block's mapping was left behind";
  EXPECT_EQ(seen["inUseMib"], 0);
}

// Large blocks come from the system and are counted, in every build but the address sanitizer's, whose allocator
// checks them instead: the threads' tree takes the store's own path.
TEST(LargeBlocks, ComeFromTheSystemUnlessTheAddressSanitizerChecksThem) {
  const std::size_t before = plat::classlib::LargeBlocksHeld().InUse;
  {
    PixelBuffer picture(Large);
#if defined(LUMI_UNDER_ASAN)
    EXPECT_EQ(plat::classlib::LargeBlocksHeld().InUse, before);
#else
    EXPECT_GE(plat::classlib::LargeBlocksHeld().InUse - before, Large * sizeof(uint32_t));
#endif
  }
  EXPECT_EQ(plat::classlib::LargeBlocksHeld().InUse, before);
}
