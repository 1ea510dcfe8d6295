// The blur against a literal rendering of its arithmetic (four channel arrays, a circular stack and a division
// table), on random pixels, radii and sizes; the known small result; edges, channels, threads and huge radii.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Stream.h"
#include "foundation/Bitmap.h"
#include "support/CpuClock.h"
#include "support/ProcessThreads.h"
#include "visual/Blur.h"

namespace {

// Straight from the description: both passes with sum, in-sum and out-sum per channel, a stack of 2r + 1 pixels,
// the quotient from a table of 256 (r + 1)² entries (plain division where such a table would not fit a test).
void ReferenceBlur(uint32_t* Pix, int W, int H, int R) {
  if (R < 1 || W < 1 || H < 1) return;
  const int64_t Div = int64_t(R + 1) * (R + 1);
  std::vector<int> Table;
  if (R <= 135) {
    Table.resize(size_t(256 * Div));
    for (int64_t I = 0; I < 256 * Div; ++I) Table[size_t(I)] = int(I / Div);
  }
  auto Quotient = [&](int64_t S) { return Table.empty() ? int(S / Div) : Table[size_t(S)]; };
  std::vector<int> Ch[4];
  for (auto& C : Ch) C.resize(size_t(W) * H);
  std::vector<uint32_t> Stack(size_t(2 * R + 1));
  auto Byte = [](uint32_t P, int C) { return int((P >> (8 * C)) & 255); };
  auto Pass = [&](int Len, int Count, auto Read, auto Write) {
    for (int Line = 0; Line < Count; ++Line) {
      int64_t Sum[4] = {}, InSum[4] = {}, OutSum[4] = {};
      for (int I = -R; I <= R; ++I) {
        const uint32_t P = Read(Line, std::clamp(I, 0, Len - 1));
        Stack[size_t(I + R)] = P;
        for (int C = 0; C < 4; ++C) {
          Sum[C] += int64_t(Byte(P, C)) * (R + 1 - std::abs(I));
          (I > 0 ? InSum[C] : OutSum[C]) += Byte(P, C);
        }
      }
      int Sp = R;
      for (int X = 0; X < Len; ++X) {
        int Out[4];
        for (int C = 0; C < 4; ++C) Out[C] = Quotient(Sum[C]);
        Write(Line, X, Out);
        const int S = (Sp - R + 2 * R + 1) % (2 * R + 1);
        const uint32_t Incoming = Read(Line, std::min(X + R + 1, Len - 1));
        for (int C = 0; C < 4; ++C) {
          Sum[C] -= OutSum[C];
          OutSum[C] -= Byte(Stack[size_t(S)], C);
          InSum[C] += Byte(Incoming, C);
          Sum[C] += InSum[C];
        }
        Stack[size_t(S)] = Incoming;
        Sp = (Sp + 1) % (2 * R + 1);
        for (int C = 0; C < 4; ++C) {
          OutSum[C] += Byte(Stack[size_t(Sp)], C);
          InSum[C] -= Byte(Stack[size_t(Sp)], C);
        }
      }
    }
  };
  Pass(
      W, H, [&](int Y, int X) { return Pix[size_t(Y) * W + X]; },
      [&](int Y, int X, const int* Out) {
        for (int C = 0; C < 4; ++C) Ch[C][size_t(Y) * W + X] = Out[C];
      });
  auto Temp = [&](int X, int Y) {
    uint32_t P = 0;
    for (int C = 0; C < 4; ++C) P |= uint32_t(Ch[C][size_t(Y) * W + X]) << (8 * C);
    return P;
  };
  Pass(H, W, Temp, [&](int X, int Y, const int* Out) {
    uint32_t P = 0;
    for (int C = 0; C < 4; ++C) P |= uint32_t(Out[C]) << (8 * C);
    Pix[size_t(Y) * W + X] = P;
  });
}

// Premultiplied random pixels: no colour byte above the alpha byte.
void FillRandom(TvxBitmap& B, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  for (int64_t I = 0; I < int64_t(B.Width()) * B.Height(); ++I) {
    const uint32_t A = Rng() % 256;
    uint32_t P = A << 24;
    for (int C = 0; C < 3; ++C) P |= (A ? Rng() % (A + 1) : 0) << (8 * C);
    B.Bits()[I] = P;
  }
}

std::vector<uint32_t> Pixels(const TvxBitmap& B) {
  return std::vector<uint32_t>(B.Bits(), B.Bits() + size_t(B.Width()) * B.Height());
}

TEST(StackBlur, MatchesTheStackAlgorithmOnRandomPixels) {
  struct TCase {
    int W, H, R;
  } Cases[] = {
      {1, 1, 1},     {3, 3, 1},     {1, 17, 2},    {23, 1, 3},    {5, 4, 9},     {31, 29, 1},
      {31, 29, 2},   {40, 33, 3},   {64, 48, 7},   {17, 90, 20},  {90, 17, 33},  {50, 50, 64},
      {7, 300, 135}, {300, 7, 135}, {37, 41, 135}, {12, 9, 2047}, {9, 12, 2048}, {6, 5, 3000},
  };
  uint32_t Seed = 1;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " radius " << C.R);
    TvxBitmap B(C.W, C.H);
    FillRandom(B, Seed++);
    std::vector<uint32_t> Expected = Pixels(B);
    ReferenceBlur(Expected.data(), C.W, C.H, C.R);
    StackBlur(B, C.R);
    ASSERT_EQ(Pixels(B), Expected);
  }
}

TEST(StackBlur, RadiusOneSpreadsACentreByteToSixtyThreeThirtyOneAndFifteen) {
  const uint32_t Expected[9] = {15, 31, 15, 31, 63, 31, 15, 31, 15};
  for (int Shift : {0, 8, 16, 24}) {
    SCOPED_TRACE(Shift);
    TvxBitmap B(3, 3);
    B.Bits()[4] = 255u << Shift;
    StackBlur(B, 1);
    for (int I = 0; I < 9; ++I) EXPECT_EQ(B.Bits()[I], Expected[I] << Shift) << "pixel " << I;
  }
}

TEST(StackBlur, UniformBitmapsStayTheSameUpToTheEdges) {
  for (uint32_t Colour : {0xFFFFFFFFu, 0x80402010u, 0xFF00FF00u, 0x01010101u})
    for (int R : {1, 4, 135, 2047, 2048, 40000})
      for (auto [W, H] : {std::pair{1, 1}, {7, 3}, {3, 70}, {45, 38}}) {
        SCOPED_TRACE(testing::Message() << std::hex << Colour << std::dec << " r " << R << " " << W << "x" << H);
        TvxBitmap B(W, H);
        std::fill(B.Bits(), B.Bits() + W * H, Colour);
        StackBlur(B, R);
        ASSERT_EQ(Pixels(B), std::vector<uint32_t>(size_t(W) * H, Colour));
      }
}

TEST(StackBlur, RadiusBelowOneOrNoPixelsChangesNothing) {
  TvxBitmap B(20, 10);
  FillRandom(B, 7);
  const std::vector<uint32_t> Before = Pixels(B);
  for (int R : {0, -1, -1000000}) {
    StackBlur(B, R);
    EXPECT_EQ(Pixels(B), Before) << R;
  }
  TMemoryStream Empty;
  TvxBitmap None(Empty);
  ASSERT_EQ(None.Bits(), nullptr);
  StackBlur(None, 5);
  EXPECT_EQ(None.Width(), 0);
}

TEST(StackBlur, ChannelsBlurApartFromEachOther) {
  // Red, green and blue blocks side by side: each channel of the result is the blur of that channel alone.
  const int W = 60, H = 20;
  TvxBitmap Mixed(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Mixed.Bits()[Y * W + X] = X < 20 ? 0xFFFF0000u : X < 40 ? 0xFF00FF00u : 0xFF0000FFu;
  StackBlur(Mixed, 6);
  for (int Shift : {0, 8, 16, 24}) {
    TvxBitmap Alone(W, H);
    for (int I = 0; I < W * H; ++I) Alone.Bits()[I] = 0;
    const uint32_t Mask = 255u << Shift;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const uint32_t P = X < 20 ? 0xFFFF0000u : X < 40 ? 0xFF00FF00u : 0xFF0000FFu;
        Alone.Bits()[Y * W + X] = P & Mask;
      }
    StackBlur(Alone, 6);
    for (int I = 0; I < W * H; ++I)
      ASSERT_EQ(Mixed.Bits()[I] & Mask, Alone.Bits()[I]) << "shift " << Shift << " at " << I;
  }
  // Between red and green the two share the row: red falls off as green rises, and blue stays 0 there.
  const uint32_t Edge = Mixed.Bits()[10 * W + 20];
  EXPECT_GT((Edge >> 16) & 255, 0u);
  EXPECT_GT((Edge >> 8) & 255, 0u);
  EXPECT_EQ(Edge & 255, 0u);
}

TEST(StackBlur, AnyThreadCountGivesTheSamePixels) {
  TvxBitmap Source(1531, 1103);
  FillRandom(Source, 99);
  for (int R : {3, 40}) {
    TvxBitmap One(1531, 1103), Many(1531, 1103), Auto(1531, 1103);
    for (TvxBitmap* B : {&One, &Many, &Auto}) std::memcpy(B->Bits(), Source.Bits(), 1531 * 1103 * 4);
    StackBlur(One, R, 1);
    StackBlur(Many, R, 5);
    StackBlur(Auto, R);
    EXPECT_EQ(Pixels(One), Pixels(Many)) << R;
    EXPECT_EQ(Pixels(One), Pixels(Auto)) << R;
    EXPECT_NE(Pixels(One), Pixels(Source));
  }
}

TEST(StackBlur, KeepsItsThreadsFromOneBlurToTheNext) {
  TvxBitmap Source(1200, 900);
  FillRandom(Source, 17);
  TvxBitmap B(1200, 900);
  std::memcpy(B.Bits(), Source.Bits(), 1200 * 900 * 4);
  StackBlur(B, 20, 4);
  // Three helpers wait beside this thread between blurs, and every later blur runs on those same threads.
  const std::set<std::string> Kept = testsupport::ThreadIds();
  EXPECT_GE(Kept.size(), 4u);
  for (int I = 0; I < 5; ++I) {
    std::memcpy(B.Bits(), Source.Bits(), 1200 * 900 * 4);
    StackBlur(B, 20 + I, 4);
    EXPECT_EQ(testsupport::ThreadIds(), Kept) << I;
  }
  std::vector<uint32_t> Expected = Pixels(Source);
  ReferenceBlur(Expected.data(), 1200, 900, 24);
  EXPECT_EQ(Pixels(B), Expected);
}

TEST(StackBlur, BlursOnSeveralThreadsAtOnceGiveEachItsOwnPixels) {
  // Only one blur has the kept threads at a time; the others run alone, and none may see another's work.
  constexpr int W = 700, H = 500;
  TvxBitmap Source(W, H);
  FillRandom(Source, 23);
  std::vector<std::vector<uint32_t>> Expected;
  for (int R : {3, 9, 27, 60}) {
    Expected.push_back(Pixels(Source));
    ReferenceBlur(Expected.back().data(), W, H, R);
  }
  std::vector<std::vector<uint32_t>> Got(Expected.size());
  std::vector<std::thread> Threads;
  for (size_t T = 0; T < Expected.size(); ++T)
    Threads.emplace_back([&, T] {
      TvxBitmap B(W, H);
      for (int Round = 0; Round < 3; ++Round) {
        std::memcpy(B.Bits(), Source.Bits(), W * H * 4);
        StackBlur(B, int32_t(std::array{3, 9, 27, 60}[T]), 3);
      }
      Got[T] = Pixels(B);
    });
  for (auto& T : Threads) T.join();
  for (size_t T = 0; T < Expected.size(); ++T) EXPECT_EQ(Got[T], Expected[T]) << T;
}

TEST(StackBlur, HugeRadiiOnASmallBitmapFinishAtOnce) {
  // A division table or a stack sized by the radius would take gigabytes here.
  TvxBitmap B(10, 10);
  FillRandom(B, 5);
  std::vector<uint32_t> Expected = Pixels(B);
  ReferenceBlur(Expected.data(), 10, 10, 5000);
  const auto Start = testsupport::ThreadCpuTime();
  StackBlur(B, 5000);
  EXPECT_EQ(Pixels(B), Expected);
  // Radii beyond the cap blur as the cap does.
  TvxBitmap Capped(10, 10), Absurd(10, 10);
  FillRandom(Capped, 6);
  FillRandom(Absurd, 6);
  StackBlur(Capped, MaxStackBlurRadius);
  StackBlur(Absurd, INT32_MAX);
  EXPECT_EQ(Pixels(Absurd), Pixels(Capped));
  // The thread's own work (a bitmap this small is blurred on it): a busy machine does not add to it.
  EXPECT_LT(testsupport::ThreadCpuTime() - Start, std::chrono::milliseconds(250) * testsupport::SanitizedSlowdown);
}

}  // namespace
