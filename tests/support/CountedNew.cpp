/*
 * Replaces the global operator new and delete of the binary it is linked into, so that a test can
 * count allocations and make chosen ones fail. Each form of new asks Granted first, which counts
 * the call and checks it against what the test set through FailNewCall or RefuseNew; the memory
 * then comes from malloc or aligned_alloc.
 */
#include "support/CountedNew.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

// Named, not unnamed: the file may be compiled in one batch with a test's own helpers.
namespace testsupport::countednew {

// The three are thread_local, so a test's settings do not touch allocations made by other threads.
thread_local int64_t GCalls = 0;
// The absolute number of the call that is to fail. 0 matches none, because the count is at least 1
// when compared.
thread_local int64_t GFailing = 0;
thread_local bool GRefused = false;

// Counts the call; false when it is to fail.
bool Granted() {
  // Counted before the check, so refused calls count too.
  ++GCalls;
  return !GRefused && GCalls != GFailing;
}

// malloc may return null for zero bytes, which would look like a failure, so one byte is requested
// instead.
void* Take(std::size_t Bytes) noexcept { return Granted() ? std::malloc(Bytes ? Bytes : 1) : nullptr; }

void* TakeAligned(std::size_t Bytes, std::align_val_t Align) noexcept {
  if (!Granted()) return nullptr;
  // Raised to at least the size of a pointer. With an alignment of 16, a request for 20 bytes is
  // rounded up below to 32.
  const std::size_t alignment = std::max(std::size_t(Align), sizeof(void*));
  // aligned_alloc asks for a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment, (Bytes + alignment - 1) / alignment * alignment);
}

}  // namespace testsupport::countednew

namespace testsupport {

int64_t NewCalls() { return countednew::GCalls; }
// With 10 calls made so far, an Nth of 2 stores 12: call 11 succeeds, call 12 fails and call 13
// succeeds again.
void FailNewCall(int64_t Nth) { countednew::GFailing = Nth > 0 ? countednew::GCalls + Nth : 0; }
void RefuseNew(bool Refuse) { countednew::GRefused = Refuse; }

}  // namespace testsupport

#if defined(__GNUC__) && !defined(__clang__)
// g++ takes the free of a block these operators hand out for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t Bytes) {
  // Null becomes bad_alloc at once; no new-handler is called.
  if (void* p = testsupport::countednew::Take(Bytes)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once.
void* operator new[](std::size_t Bytes) { return operator new(Bytes); }
void* operator new(std::size_t Bytes, const std::nothrow_t&) noexcept { return testsupport::countednew::Take(Bytes); }
void* operator new[](std::size_t Bytes, const std::nothrow_t&) noexcept { return testsupport::countednew::Take(Bytes); }
void* operator new(std::size_t Bytes, std::align_val_t Align) {
  if (void* p = testsupport::countednew::TakeAligned(Bytes, Align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Bytes, std::align_val_t Align) { return operator new(Bytes, Align); }
void* operator new(std::size_t Bytes, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return testsupport::countednew::TakeAligned(Bytes, Align);
}
void* operator new[](std::size_t Bytes, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return testsupport::countednew::TakeAligned(Bytes, Align);
}
// free takes blocks from both malloc and aligned_alloc, so every form of delete can ignore the
// size and alignment.
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::align_val_t, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t, const std::nothrow_t&) noexcept { std::free(P); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
