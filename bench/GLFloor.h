#pragma once
// The floor any GL frame here pays: a minimal EGL program with one context that clears, draws one textured quad of
// the card's texture and reads the frame back. The GL benchmarks time their frames beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchPhoto.h"
#include "gl/Context.h"
#include "gl/OpenGL.h"

namespace benchfloor {

constexpr int CardTexWidth = 1024, CardTexHeight = 683;

class TFloorQuad {
 public:
  TFloorQuad(int Width, int Height)
      : FContext(plat::gl::Context::Create(Width, Height)), FPixels(size_t(Width) * size_t(Height)) {
    if (!FContext) return;
    FCurrent = std::make_unique<plat::gl::CurrentContext>(*FContext);
    const plat::image::Picture Photo = benchphoto::Photo(CardTexWidth, CardTexHeight, 1);
    glGenTextures(1, &FTexture);
    glBindTexture(GL_TEXTURE_RECTANGLE, FTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, CardTexWidth, CardTexHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, Photo.Pixels.data());
    glEnable(GL_TEXTURE_RECTANGLE);
  }
  ~TFloorQuad() {
    if (FTexture) glDeleteTextures(1, &FTexture);
    FCurrent.reset();
  }
  TFloorQuad(const TFloorQuad&) = delete;
  TFloorQuad& operator=(const TFloorQuad&) = delete;

  bool Ok() const { return FContext != nullptr; }

  void Frame() {
    glClearColor(0.2f, 0.2f, 0.2f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-0.6f, -0.5f);
    glTexCoord2f(CardTexWidth, 0), glVertex2f(0.6f, -0.5f);
    glTexCoord2f(CardTexWidth, CardTexHeight), glVertex2f(0.6f, 0.5f);
    glTexCoord2f(0, CardTexHeight), glVertex2f(-0.6f, 0.5f);
    glEnd();
    FContext->ReadPixels(FPixels.data());
  }

 private:
  std::unique_ptr<plat::gl::Context> FContext;
  std::unique_ptr<plat::gl::CurrentContext> FCurrent;
  std::vector<uint32_t> FPixels;
  GLuint FTexture = 0;
};

// Times the floor's frames at Width x Height in runs of FramesPerRun: the best frame, in seconds (0 without GL).
inline double TimeFloorFrames(benchmark::State& State, int Width, int Height, int FramesPerRun) {
  TFloorQuad floor(Width, Height);
  if (!floor.Ok()) {
    State.SkipWithError("no GL context");
    return 0;
  }
  floor.Frame();
  double best = 1e9;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < FramesPerRun; ++f) floor.Frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(s);
    best = std::min(best, s / FramesPerRun);
  }
  State.counters["fps"] = 1 / best;
  return best;
}

}  // namespace benchfloor
