/*
 * Installs the modules the GL tests run on and compares rendered pixels with stored pictures.
 * MatchesGolden writes the actual picture first, then either replaces the golden one or decodes it
 * and counts the pixels whose PixelChannelDiff passes the tolerance. Pixel lists run top row first
 * and must hold Width x Height values.
 */
#include "OpenGLFixtures.h"

#include <algorithm>
#include <cstdlib>

#include "bitmaps/Bitmap.h"
#include "foundation/CanvasQuartz.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "opengl/OpenGLModule.h"
#include "support/TempDir.h"

void InstallVectorModules() {
  // A static local is initialised once, even when several tests or threads call this, so repeated
  // calls cost nothing.
  static const bool Done = [] {
    InstallQuartzCanvas();
    InstallQuartzFilter();
    return true;
  }();
  (void)Done;
}

int PixelChannelDiff(uint32_t A, uint32_t B) {
  int Max = 0;
  // The casts to int keep the differences signed. 0xFF102030 against 0xFF142010 differs by 0, 4, 0
  // and 32, so the result is 32.
  for (int S = 0; S < 32; S += 8) Max = std::max(Max, std::abs(int((A >> S) & 255) - int((B >> S) & 255)));
  return Max;
}

std::filesystem::path WriteTestPng(const std::string& Name, const std::vector<uint32_t>& Pixels, int Width,
                                   int Height) {
  const auto Path = testsupport::OutputDir("opengl") / (Name + ".png");
  plat::image::Picture P;
  P.Width = Width;
  P.Height = Height;
  P.Pixels.assign(Pixels.begin(), Pixels.end());
  plat::image::EncodeFile(P, plat::image::Format::Png, std::nullopt, Path.string());
  return Path;
}

void InstallOpenGLModules() {
  static const bool Done = [] {
    // The vector modules must be in place before the GL module starts; calling both installers
    // from a test does no harm.
    InstallVectorModules();
    InitOpenGLModule();
    return true;
  }();
  (void)Done;
}

std::vector<uint32_t> TopDownPixels(const TdxBitmap& B) {
  std::vector<uint32_t> Out;
  for (int Y = B.Height() - 1; Y >= 0; --Y) Out.insert(Out.end(), B.Scanline(Y), B.Scanline(Y) + B.Width());
  return Out;
}

::testing::AssertionResult MatchesGolden(const std::string& Name, const std::vector<uint32_t>& Pixels, int Width,
                                         int Height, int Tolerance) {
  // Written before any comparison, so the picture is there to look at even when the golden one is
  // missing.
  WriteTestPng(Name, Pixels, Width, Height);
  const auto Golden = testsupport::SourceDir() / "tests" / "golden" / "opengl" / (Name + ".png");
  // Only the exact value 1 switches to updating; the test then passes without comparing anything.
  if (const char* Update = std::getenv("LUMI_UPDATE_GOLDEN"); Update && std::string(Update) == "1") {
    std::filesystem::create_directories(Golden.parent_path());
    plat::image::Picture P;
    P.Width = Width;
    P.Height = Height;
    P.Pixels.assign(Pixels.begin(), Pixels.end());
    plat::image::EncodeFile(P, plat::image::Format::Png, std::nullopt, Golden.string());
    return ::testing::AssertionSuccess();
  }
  plat::image::Picture Expected;
  if (!plat::image::DecodeFile(Golden.string(), Expected))
    return ::testing::AssertionFailure() << "no golden image " << Golden;
  // Equal sizes are also what lets the loop below use one index for both pixel lists.
  if (Expected.Width != Width || Expected.Height != Height)
    return ::testing::AssertionFailure() << "golden size " << Expected.Width << "x" << Expected.Height;
  std::vector<uint32_t> Diff(Pixels.size());
  int Worst = 0, Bad = 0;
  for (size_t I = 0; I < Pixels.size(); ++I) {
    const int D = PixelChannelDiff(Pixels[I], Expected.Pixels[I]);
    Worst = std::max(Worst, D);
    Bad += D > Tolerance;
    // Differences are made eight times brighter to be visible: 4 becomes grey 32, and 32 or more
    // is capped at white.
    const uint32_t V = uint32_t(std::min(255, D * 8));
    Diff[I] = 0xFF000000u | V << 16 | V << 8 | V;
  }
  if (Bad == 0) return ::testing::AssertionSuccess();
  // The expected and diff pictures are written only on failure, so ones from an earlier run can
  // remain after a pass.
  WriteTestPng(Name + ".expected", std::vector<uint32_t>(Expected.Pixels.begin(), Expected.Pixels.end()), Width,
               Height);
  WriteTestPng(Name + ".diff", Diff, Width, Height);
  return ::testing::AssertionFailure() << Bad << " pixels differ by more than " << Tolerance << " (worst " << Worst
                                       << ")";
}
