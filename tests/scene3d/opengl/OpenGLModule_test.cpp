/*
 * Checks that ColorToGLColor splits a 0xAARRGGBB value into red, green, blue and alpha floats from
 * 0 to 1.
 */
#include "opengl/OpenGLModule.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenGLModule, ColorToGLColor_DividesEachByteInGlOrder) {
  struct Case {
    uint32_t Colour;
    // In the last case alpha 0x80 becomes 128/255, about 0.502, and red 0x33 becomes 51/255, or
    // 0.2.
    TdxGLColor Expected;
  } Cases[] = {
      {0xFFFF0000u, {1, 0, 0, 1}},
      {0xFF00FF00u, {0, 1, 0, 1}},
      {0xFF0000FFu, {0, 0, 1, 1}},
      {0x80336699u, {0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 0x80 / 255.f}},
  };
  for (const Case& C : Cases) {
    const TdxGLColor G = ColorToGLColor(C.Colour);
    EXPECT_FLOAT_EQ(G.R, C.Expected.R) << std::hex << C.Colour;
    EXPECT_FLOAT_EQ(G.G, C.Expected.G) << std::hex << C.Colour;
    EXPECT_FLOAT_EQ(G.B, C.Expected.B) << std::hex << C.Colour;
    EXPECT_FLOAT_EQ(G.A, C.Expected.A) << std::hex << C.Colour;
  }
}

}  // namespace
