#include "gl/Context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gl/OpenGL.h"

namespace {

using plat::gl::Context;
using plat::gl::CurrentContext;

std::vector<uint32_t> ReadBack(Context& C) {
  std::vector<uint32_t> Pixels(std::size_t(C.Width()) * std::size_t(C.Height()), 0xDEADBEEFu);
  C.ReadPixels(Pixels.data());
  return Pixels;
}

void Clear(float R, float G, float B, float A) {
  glClearColor(R, G, B, A);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Draws a rectangle-texture over the whole target, texel (0, 0) at the bottom-left, one texel per pixel.
void DrawTexture(const std::vector<uint32_t>& Texels, int W, int H) {
  GLuint Tex = 0;
  glGenTextures(1, &Tex);
  glBindTexture(GL_TEXTURE_RECTANGLE, Tex);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE, Texels.data());
  glEnable(GL_TEXTURE_RECTANGLE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(float(W), 0), glVertex2f(1, -1);
  glTexCoord2f(float(W), float(H)), glVertex2f(1, 1);
  glTexCoord2f(0, float(H)), glVertex2f(-1, 1);
  glEnd();
  glDisable(GL_TEXTURE_RECTANGLE);
  glDeleteTextures(1, &Tex);
}

TEST(GlContext, PrimaryColours_SurviveUploadDrawAndReadBack) {
  // Red, green, blue, white along the bottom row; half-transparent red, then transparent, along the top.
  const std::vector<uint32_t> Texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                        0x80800000u, 0x00000000u, 0xFF000000u, 0xFF303030u};
  auto C = Context::Create(4, 2);
  ASSERT_TRUE(C);
  CurrentContext Guard(*C);
  ASSERT_TRUE(Guard.Ok());
  Clear(0, 0, 0, 0);
  DrawTexture(Texels, 4, 2);
  EXPECT_EQ(ReadBack(*C), Texels);
}

TEST(GlContext, ReadBack_ArrivesBottomRowFirst) {
  auto C = Context::Create(6, 4);
  ASSERT_TRUE(C);
  CurrentContext Guard(*C);
  Clear(0, 0, 0, 0);
  // The upper half of the picture in pure green.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 2, 6, 2);
  Clear(0, 1, 0, 1);
  glDisable(GL_SCISSOR_TEST);
  const auto Pixels = ReadBack(*C);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 6; ++X) EXPECT_EQ(Pixels[Y * 6 + X], Y >= 2 ? 0xFF00FF00u : 0u) << X << "," << Y;
}

TEST(GlContext, ManyContexts_KeepTheirOwnPixelsAndNames) {
  auto A = Context::Create(3, 2);
  auto B = Context::Create(5, 1);
  ASSERT_TRUE(A && B);
  ASSERT_TRUE(A->MakeCurrent());
  Clear(1, 0, 0, 1);
  GLuint TexA = 0;
  glGenTextures(1, &TexA);
  glBindTexture(GL_TEXTURE_2D, TexA);
  ASSERT_TRUE(B->MakeCurrent());
  Clear(0, 0, 1, 1);
  // A name made in one context means nothing in another: contexts share nothing.
  EXPECT_FALSE(glIsTexture(TexA));
  EXPECT_EQ(ReadBack(*A), std::vector<uint32_t>(6, 0xFFFF0000u));
  EXPECT_EQ(ReadBack(*B), std::vector<uint32_t>(5, 0xFF0000FFu));

  // Freeing a context that is not current leaves the current one current.
  ASSERT_TRUE(B->MakeCurrent());
  A.reset();
  EXPECT_TRUE(B->IsCurrent());
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadBack(*B), std::vector<uint32_t>(5, 0xFF00FF00u));
}

TEST(GlContext, CurrentContext_PutsBackThePreviousContext) {
  auto A = Context::Create(1, 1);
  auto B = Context::Create(1, 1);
  ASSERT_TRUE(A && B);
  ASSERT_TRUE(A->MakeCurrent());
  {
    CurrentContext Guard(*B);
    EXPECT_TRUE(B->IsCurrent());
  }
  EXPECT_TRUE(A->IsCurrent());
}

TEST(GlContext, Resize_GivesNewStorageOfTheNewSize) {
  auto C = Context::Create(2, 2);
  ASSERT_TRUE(C);
  ASSERT_TRUE(C->Resize(7, 3));
  EXPECT_EQ(C->Width(), 7);
  EXPECT_EQ(C->Height(), 3);
  CurrentContext Guard(*C);
  Clear(0, 0, 1, 1);
  EXPECT_EQ(ReadBack(*C), std::vector<uint32_t>(21, 0xFF0000FFu));
  // Sides below 1 are taken as 1; a side beyond the driver keeps the old storage.
  ASSERT_TRUE(C->Resize(0, -4));
  EXPECT_EQ(C->Width() * C->Height(), 1);
  EXPECT_FALSE(C->Resize(1 << 20, 1));
  EXPECT_EQ(C->Width(), 1);
}

// Every pixel a colour of its own, so that a shifted, flipped or cut read-back shows.
std::vector<uint32_t> Numbered(int W, int H) {
  std::vector<uint32_t> Texels;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Texels.push_back(0xFF000000u | uint32_t(X) << 16 | uint32_t(Y) << 8 | 0x5A);
  return Texels;
}

// A batch renders at a small size, then larger, then small again: a size the storage holds keeps it, the
// framebuffer being its lower left part.
TEST(GlContext, Resize_KeepsStorageThatHoldsTheNewSize_DrawingAndReadingItsLowerLeftPart) {
  auto C = Context::Create(12, 9);
  ASSERT_TRUE(C);
  CurrentContext Guard(*C);
  Clear(1, 0, 0, 1);
  ASSERT_TRUE(C->Resize(5, 3));
  EXPECT_EQ(C->Width(), 5);
  EXPECT_EQ(C->Height(), 3);
  EXPECT_EQ(C->StorageWidth(), 12);
  EXPECT_EQ(C->StorageHeight(), 9);
  // The renderer sets its viewport to the size; the read-back is that part, bottom row first.
  glViewport(0, 0, 5, 3);
  const std::vector<uint32_t> Texels = Numbered(5, 3);
  DrawTexture(Texels, 5, 3);
  EXPECT_EQ(ReadBack(*C), Texels);
  // A clear reaches only the part in use: the rest of the storage keeps the red it had.
  Clear(0, 0, 1, 1);
  ASSERT_TRUE(C->Resize(12, 9));
  EXPECT_EQ(C->StorageWidth(), 12);
  const std::vector<uint32_t> Whole = ReadBack(*C);
  for (int Y = 0; Y < 9; ++Y)
    for (int X = 0; X < 12; ++X)
      EXPECT_EQ(Whole[std::size_t(Y) * 12 + X], X < 5 && Y < 3 ? 0xFF0000FFu : 0xFFFF0000u) << X << "," << Y;
  // Back at the whole size, a clear reaches the whole.
  Clear(0, 1, 0, 1);
  EXPECT_EQ(ReadBack(*C), std::vector<uint32_t>(12 * 9, 0xFF00FF00u));
}

// A batch's renders alternate a square probe and wide bands. One render outgrows its storage twice, each time made
// the size asked for; from the third time on, new storage holds the old size too, so the next probe keeps it, unless
// both together would take more than 4 Mi pixels.
TEST(GlContext, Resize_BeyondTheStorageThriceMakesStorageHoldingBothSizes_UnlessThatIsLarge) {
  auto C = Context::Create(8, 8);
  ASSERT_TRUE(C);
  ASSERT_TRUE(C->Resize(4, 4));
  struct TStep {
    int W, H, StorageW, StorageH;
  } const Steps[] = {
      {9, 2, 9, 2}, {3, 10, 3, 10}, {9, 2, 9, 10}, {8, 8, 9, 10},
      // A picture of 3000 a side: the bands and the probe share one storage.
      {3001, 349, 3001, 349}, {1024, 1024, 3001, 1024}, {3001, 349, 3001, 1024},
      // One of 8192: both together would take 8 Mi pixels.
      {8193, 128, 8193, 128}, {1024, 1024, 1024, 1024},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(std::to_string(S.W) + " x " + std::to_string(S.H));
    ASSERT_TRUE(C->Resize(S.W, S.H));
    EXPECT_EQ(C->Width(), S.W);
    EXPECT_EQ(C->Height(), S.H);
    EXPECT_EQ(C->StorageWidth(), S.StorageW);
    EXPECT_EQ(C->StorageHeight(), S.StorageH);
    CurrentContext Guard(*C);
    glViewport(0, 0, S.W, S.H);
    const std::vector<uint32_t> Texels = Numbered(S.W, S.H);
    DrawTexture(Texels, S.W, S.H);
    EXPECT_EQ(ReadBack(*C), Texels);
  }
}

TEST(GlContext, CompatibilityProfile_OffersWhatTheRendererCalls) {
  auto C = Context::Create(1, 1);
  ASSERT_TRUE(C);
  CurrentContext Guard(*C);
  EXPECT_TRUE(C->HasExtension("GL_ARB_texture_rectangle"));
  EXPECT_FALSE(C->HasExtension("GL_ARB_texture"));  // a prefix of real names is no name
  // Display lists are gone from core profiles.
  const GLuint List = glGenLists(1);
  EXPECT_NE(List, 0u);
  glDeleteLists(List, 1);
  GLint Stencil = 0, Alpha = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                        &Stencil);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                        &Alpha);
  EXPECT_EQ(Stencil, 8);
  EXPECT_EQ(Alpha, 8);
}

TEST(GlContext, Probe_ReportsTheDriversLimitWithinTheCap) {
  const int Size = plat::gl::ProbeMaxTextureSize();
  EXPECT_GT(Size, 2048);
  EXPECT_LE(Size, plat::gl::MaxRenderSide);
}

TEST(GlContextDeathTest, StartDriver_ContextsMadeWhileItStartsDrawAndTheLimitIsTheProbes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, whose driver is still loading on the starter's thread when this thread asks for a context.
  EXPECT_EXIT(
      {
        plat::gl::StartDriver();
        plat::gl::StartDriver();
        bool Ok = false;
        if (auto C = Context::Create(2, 1)) {
          CurrentContext Guard(*C);
          Clear(0, 1, 0, 1);
          Ok = Guard.Ok() && ReadBack(*C) == std::vector<uint32_t>(2, 0xFF00FF00u);
        }
        const int Limit = plat::gl::MaxTextureSize();
        Ok = Ok && Limit > 2048 && Limit == plat::gl::ProbeMaxTextureSize();
        std::exit(Ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GlContextDeathTest, WithoutEgl_NoContextAndNoProbe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process that finds no EGL driver.
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json", 1);
        plat::gl::StartDriver();
        const bool Ok = !plat::gl::Available() && !Context::Create(4, 4) && plat::gl::ProbeMaxTextureSize() == 0 &&
                        plat::gl::MaxTextureSize() == 0;
        std::exit(Ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
