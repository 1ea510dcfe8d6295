#pragma once
// What the text layer's own tests look at, no part of its interface.
#include <cstddef>
#include <cstdint>

namespace plat::text::detail {

// Texts this thread has laid out so far: the work a draw does, counted rather than timed, so that a test can tell a
// kept layout from a new one on a busy machine.
std::uint64_t LayoutsMade();
// The bytes of text this thread has handed the engine to lay out or measure so far.
std::uint64_t BytesShaped();
// Bounds the memory this thread's kept layouts take (128 MB unless set), so that a test reaches the bound cheaply.
void KeepLayoutBytes(std::size_t ABytes);

}  // namespace plat::text::detail
