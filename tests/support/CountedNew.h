#pragma once
// The calling thread's C++ allocations, counted and made to fail as when memory runs out, for tests of what code does
// then. Only binaries built with tests/support/CountedNew.cpp, which replaces the global new and delete, have them;
// the memory still comes from malloc, so the sanitizers watch it as ever.
#include <cstdint>

namespace testsupport {

// This thread's calls of operator new, in any form, so far.
int64_t NewCalls();
// This thread's Nth call of operator new from now on fails (bad_alloc, or nil from the nothrow forms), once; 0 makes
// none fail.
void FailNewCall(int64_t Nth);
// While set, every call of operator new on this thread fails.
void RefuseNew(bool Refuse);

}  // namespace testsupport
