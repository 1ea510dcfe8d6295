#pragma once
// Large blocks (pictures) taken straight from the system, and kept for reuse while pictures of the same sizes are
// made and freed over and over.
#include <cstddef>
#include <cstdint>

namespace plat::classlib {

// Blocks of at least this many bytes are large: mapped on their own rather than taken from the C library's heaps.
inline constexpr std::size_t LargeBlockBytes = std::size_t(1) << 20;

// A block of at least Bytes (of any size: small ones come from the C library), zeroed when asked. A fresh large
// block is zeroed by the system as its pages are first written, not by a pass over it: a picture written a band at
// a time is touched a band at a time. A kept block handed out again holds the last picture's pixels unless Zeroed:
// a caller that writes every byte before reading any asks for none. Nil when no memory can be had.
void* TakeBlock(std::size_t Bytes, bool Zeroed);
// Gives back a block TakeBlock made for Bytes (the same count). Any thread may give back what any thread took.
void GiveBackBlock(void* Block, std::size_t Bytes);

// While one lives, large blocks given back stay with the process for the next that asks for about their size, on any
// thread: touching fresh memory costs far more than reusing it, and an export frees and takes pictures of the same
// sizes again and again. Kept blocks never make the process larger than its work made it: a block mapped afresh
// sends back kept ones of as many bytes first. When the last one goes, the kept blocks go back to the system, and so
// does what the C library holds freed; its settings are left as they are. Any thread may make or end one.
class TReuseFreedMemory {
 public:
  TReuseFreedMemory();
  ~TReuseFreedMemory();
  TReuseFreedMemory(const TReuseFreedMemory&) = delete;
  TReuseFreedMemory& operator=(const TReuseFreedMemory&) = delete;
};

// Gives the kept blocks back to the system now, and what the C library holds freed, as the end of the last
// TReuseFreedMemory does; blocks given back later are kept again while one lives. An export calls it once its
// picture is made: what the render freed serves nothing its file's writing takes.
void LetGoKeptBlocks();

// The whole pages within [First, First + Bytes) of a large block go back to the system and read as zero after: a
// picture used a band at a time and never read again holds only the band in hand. (Under the address sanitizer
// nothing goes.)
void LetGoPages(void* First, std::size_t Bytes);

// The bytes within [First, First + Bytes) read as zero after: their whole pages go back to the system (as with
// LetGoPages) and only the rest is cleared; under the address sanitizer all of them are cleared.
void ClearLettingPagesGo(void* First, std::size_t Bytes);

// Lets a large block's pages go from its start as a pass over it leaves them behind, a huge page at a time: a huge
// page let go of in part is split, and the system then backs that part of the block with small pages, whose first
// touches cost several times as much, for as long as the block lives (a render's scratch serves render after render).
class TPagesBehind {
 public:
  TPagesBehind(void* Block, std::size_t Bytes) : FBlock(static_cast<unsigned char*>(Block)), FBytes(Bytes) {}
  // The pass is done with the block's first Done bytes; once it is done with all, every page of it has gone.
  void Passed(std::size_t Done);

 private:
  unsigned char* FBlock;
  std::size_t FBytes;
  std::size_t FGone = 0;
};

// The most the kept blocks hold together: an eighth of the machine's memory. Beyond it the oldest go back.
std::size_t MostKeptBytes();

// What the large blocks hold now: in use, and kept for reuse (under the address sanitizer every block comes from its
// allocator, which checks them, and neither is counted); and whether a TReuseFreedMemory lives.
struct LargeBlockBytesHeld {
  std::size_t InUse = 0;
  std::size_t Kept = 0;
  bool Keeping = false;
};
LargeBlockBytesHeld LargeBlocksHeld();

}  // namespace plat::classlib
