#pragma once
// Showing a rendered frame: pixels read back from a renderer painted as one picture into a drawing context.
#include <cstdint>

#include "draw/Context.h"

namespace plat::draw {

// How the rows of a frame lie in memory.
enum class FrameRows { TopDown, BottomUp };

// Paints Width x Height pixels over the rectangle (0, 0, Width, Height) of C's user space, replacing what was
// there, alpha included; outside it nothing changes. BottomUp rows (as GL reads them back) are flipped in the same
// pass. Opaque ignores the pixels' alpha byte, whatever it holds; otherwise the pixels must be premultiplied.
// Nothing happens for an invalid context, no pixels or a size outside 1 .. MaxTargetSide.
void PaintFrame(Context& C, const uint32_t* Pixels, int Width, int Height, FrameRows Rows, bool Opaque);

}  // namespace plat::draw
