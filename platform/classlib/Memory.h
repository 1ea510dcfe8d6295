#pragma once
// Memory freed kept for the next allocation while large pictures are made and freed over and over.

namespace plat::classlib {

// While one lives, memory the process frees stays with it for its next allocation, however large, instead of going
// back to the system: touching fresh memory costs far more here than reusing it, and an export frees and takes
// pictures of the same sizes again and again. When the last one goes, the free memory goes back to the system.
// Any thread may make or end one.
class TReuseFreedMemory {
 public:
  TReuseFreedMemory();
  ~TReuseFreedMemory();
  TReuseFreedMemory(const TReuseFreedMemory&) = delete;
  TReuseFreedMemory& operator=(const TReuseFreedMemory&) = delete;
};

}  // namespace plat::classlib
