/*
 * Turns the steady clock's reading into a plain millisecond count.
 */
#include "TickCount.h"

#include <chrono>

uint64_t TickCount() {
  using namespace std::chrono;
  // The cast truncates: 1,999,999 ns gives 1.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
