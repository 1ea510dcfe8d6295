#pragma once
// What the component layer's own tests look at, no part of its interface.
#include <cstdint>

namespace plat::classlib::detail {

// Owned components visited by this thread's notification walks and settles so far: the work a walk does, counted
// rather than timed, so that a test can tell linear from quadratic on a busy machine.
uint64_t ListenerVisits();

}  // namespace plat::classlib::detail
